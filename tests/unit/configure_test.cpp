#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "configure/configuration.h"
#include "configure/files.h"
#include "configure/launcher_image.h"
#include "configure/options.h"
#include "configure/show.h"
#include "configure/tool.h"
#include "core/trailer.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/scratch_directory.h"
#include "tests/unit/test_images.h"

namespace drovanix::configure {
namespace {

namespace fs = std::filesystem;
using testing::get32;
using testing::put32;
using testing::quickSupportConfig;
using testing::readAsLauncher;
using testing::securityEntry;

const Bytes& launcherImage = testing::smallLauncherImage();

const std::string quickName = "rustdesk-qs-licensed-c2V0dGluZ3M.exe";
const std::string token = "0123456789abcdef0123456789abcdef01234567";

LauncherConfig managed() {
  LauncherConfig config;
  config.mode = modeManaged;
  config.filename = "RustDesk-Licensed-host=id.example.exe";
  config.api = "https://enroll.example/api";
  config.token = token;
  config.idServer = "id.example";
  config.publicKey = "cHVibGlj";
  config.relayServer = "relay.example";
  return config;
}

LauncherConfig credentials() {
  LauncherConfig config;
  config.mode = modeCredentials;
  config.api = "https://creds.example/";
  config.token = token;
  config.deviceId = "device-7";
  config.keyFingerprint = std::string(64, 'e');
  return config;
}

// A private directory on the host for the files the tool reads and writes.
class ConfigureFilesTest : public testing::ScratchDirectoryTest {
 protected:
  void SetUp() override {
    ScratchDirectoryTest::SetUp();
    writeBytes("launcher.exe", launcherImage);
  }

  WriteRequest request(LauncherConfig config, const std::string& input = "launcher.exe") const {
    WriteRequest out;
    out.input = path(input);
    out.output = path("copy.exe");
    out.config = std::move(config);
    return out;
  }

  WriteRequest requestFromJson(const Bytes& json) const {
    writeBytes("config.json", json);
    WriteRequest out = request({});
    out.configFile = path("config.json");
    return out;
  }
};

// ------------------------------------------------- copies the launcher reads

struct RoundTripCase {
  std::string name;
  LauncherConfig config;
  std::string_view magic;
};

class ConfigureRoundTripTest : public ConfigureFilesTest,
                               public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(ConfigureRoundTripTest, LauncherReadsBackTheConfiguration) {
  const RoundTripCase& c = GetParam();
  Error error = writeConfiguredCopy(request(c.config));
  ASSERT_FALSE(error) << error.text();

  const Bytes copy = readBytes("copy.exe");
  EXPECT_EQ(copy.substr(0, launcherImage.size()), launcherImage);
  EXPECT_TRUE(copy.ends_with(c.magic));
  Result<LauncherConfig> read = readAsLauncher(copy);
  ASSERT_TRUE(read.ok()) << read.error().text();
  EXPECT_EQ(read.value(), c.config);
  EXPECT_EQ(readBytes("launcher.exe"), launcherImage);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigureRoundTripTest,
    ::testing::Values(
        RoundTripCase{"QuickSupport", quickSupportConfig(quickName), trailerMagicV1},
        RoundTripCase{"QuickSupportInCapitals", quickSupportConfig("RUSTDESK-QS-LICENSED-X.EXE"),
                      trailerMagicV1},
        RoundTripCase{"QuickSupportLargestName",
                      quickSupportConfig("rustdesk-qs-licensed-" + std::string(16359, 'a') + ".exe"),
                      trailerMagicV1},
        RoundTripCase{"Managed", managed(), trailerMagicV2},
        RoundTripCase{"ManagedWithoutRelay",
                      [] {
                        LauncherConfig config = managed();
                        config.relayServer.clear();
                        return config;
                      }(),
                      trailerMagicV2},
        RoundTripCase{"ManagedWithCharactersJsonEscapes",
                      [] {
                        LauncherConfig config = managed();
                        config.token = token + "<\"\\&>\n";
                        return config;
                      }(),
                      trailerMagicV2},
        RoundTripCase{"Credentials", credentials(), trailerMagicV2}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(ConfigureFilesTest, JsonFileIsWrittenAsTheRecordTheLauncherReads) {
  const Bytes json = "{\n  \"MODE\": \"credentials\",\n  \"api\": \"https://creds.example/\",\n"
                     "  \"token\": \"" + token + "\", \"deviceId\": \"device-7\",\n"
                     "  \"keyFingerprint\": \"" + std::string(64, 'e') + "\",\n"
                     "  \"comment\": \"not a field\"\n}\n";
  Error error = writeConfiguredCopy(requestFromJson(json));
  ASSERT_FALSE(error) << error.text();
  const Bytes copy = readBytes("copy.exe");
  Result<LauncherConfig> read = readAsLauncher(copy);
  ASSERT_TRUE(read.ok()) << read.error().text();
  EXPECT_EQ(read.value(), credentials());
  // Compact, in field order: nothing of the file's layout or unknown members.
  EXPECT_EQ(copy, launcherImage + encodeTrailer(encodeLauncherConfig(credentials()), trailerMagicV2));
}

// ------------------------------------------------------ refused configurations

struct RefusedCase {
  std::string name;
  LauncherConfig config;
  std::string error;
};

class ConfigureRefusedTest : public ConfigureFilesTest,
                             public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ConfigureRefusedTest, NothingIsWritten) {
  Error error = writeConfiguredCopy(request(GetParam().config));
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text(), GetParam().error);
  EXPECT_EQ(entries(), std::vector<std::string>{"launcher.exe"});
}

LauncherConfig with(LauncherConfig config, std::string LauncherConfig::*field, std::string value) {
  config.*field = std::move(value);
  return config;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigureRefusedTest,
    ::testing::Values(
        RefusedCase{"QuickSupportManagedPrefix", quickSupportConfig("rustdesk-licensed-x.exe"),
                    "configuration is invalid: configured RustDesk filename is invalid"},
        RefusedCase{"QuickSupportFolder", quickSupportConfig("..\\" + quickName),
                    "configuration is invalid: configured RustDesk filename is invalid"},
        RefusedCase{"ManagedQuickSupportName",
                    with(managed(), &LauncherConfig::filename, quickName),
                    "configuration is invalid: configured RustDesk filename is invalid"},
        RefusedCase{"ManagedShortToken", with(managed(), &LauncherConfig::token, "short"),
                    "configuration is invalid: managed installation token is invalid"},
        RefusedCase{"ManagedPlainHttp",
                    with(managed(), &LauncherConfig::api, "http://enroll.example"),
                    "configuration is invalid: managed installation API URL is invalid"},
        RefusedCase{"CredentialsUpperCaseFingerprint",
                    with(credentials(), &LauncherConfig::keyFingerprint, std::string(64, 'E')),
                    "configuration is invalid: credential helper configuration is invalid"},
        RefusedCase{"ModeInOtherCase", with(managed(), &LauncherConfig::mode, "Managed"),
                    "configuration is invalid: configuration mode must be \"managed\" or "
                    "\"credentials\""},
        RefusedCase{"QuickSupportNameOneByteTooLong",
                    quickSupportConfig("rustdesk-qs-licensed-" + std::string(16360, 'a') + ".exe"),
                    "configuration takes 16385 bytes, more than the 16384 a launcher can carry"},
        // The relay server is not checked by managed mode, so only the size
        // stops this one.
        RefusedCase{"ManagedRecordTooLarge",
                    with(managed(), &LauncherConfig::relayServer, std::string(16384, 'r')),
                    "configuration takes 16637 bytes, more than the 16384 a launcher can carry"}),
    [](const auto& testCase) { return testCase.param.name; });

struct RefusedJsonCase {
  std::string name;
  Bytes json;
  std::string error;
};

class ConfigureRefusedJsonTest : public ConfigureFilesTest,
                                 public ::testing::WithParamInterface<RefusedJsonCase> {};

TEST_P(ConfigureRefusedJsonTest, NothingIsWritten) {
  Error error = writeConfiguredCopy(requestFromJson(GetParam().json));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error.text().starts_with(GetParam().error)) << error.text();
  EXPECT_EQ(entries(), (std::vector<std::string>{"config.json", "launcher.exe"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigureRefusedJsonTest,
    ::testing::Values(
        RefusedJsonCase{"QuickSupportHasNoV2Form",
                        R"({"mode":"quick-support","filename":"rustdesk-qs-licensed-a.exe"})",
                        "configuration mode must be \"managed\" or \"credentials\""},
        RefusedJsonCase{"NoMode", R"({"api":"https://a"})",
                        "configuration mode must be \"managed\" or \"credentials\""},
        RefusedJsonCase{"SyntaxError", R"({"mode":"managed",})",
                        "configuration is not valid JSON for a launcher: "},
        RefusedJsonCase{"NumberForToken", R"({"mode":"managed","token":12})",
                        "configuration is not valid JSON for a launcher: "},
        RefusedJsonCase{"ByteOrderMark", "\xEF\xBB\xBF{\"mode\":\"managed\"}",
                        "configuration is not valid JSON for a launcher: "},
        RefusedJsonCase{"FailsManagedValidation", R"({"mode":"managed","token":"x"})",
                        "configuration is invalid: managed installation API URL is invalid"}),
    [](const auto& testCase) { return testCase.param.name; });

// ------------------------------------------------------- input and output

TEST_F(ConfigureFilesTest, ReconfiguringReplacesTheTrailer) {
  ASSERT_FALSE(writeConfiguredCopy(request(quickSupportConfig(quickName))));
  fs::rename(directory_ / "copy.exe", directory_ / "configured.exe");

  ASSERT_FALSE(writeConfiguredCopy(request(managed(), "configured.exe")));
  Result<Bytes> trailer = trailerFor(managed());
  ASSERT_TRUE(trailer.ok());
  EXPECT_EQ(readBytes("copy.exe"), launcherImage + trailer.value());
}

TEST_F(ConfigureFilesTest, StackedTrailersAreAllRemoved) {
  writeBytes("stacked.exe", launcherImage + encodeTrailer(encodeLauncherConfig(managed()), trailerMagicV2) +
                                encodeTrailer(quickName, trailerMagicV1));
  ASSERT_FALSE(writeConfiguredCopy(request(credentials(), "stacked.exe")));
  Result<Bytes> trailer = trailerFor(credentials());
  ASSERT_TRUE(trailer.ok());
  EXPECT_EQ(readBytes("copy.exe"), launcherImage + trailer.value());
}

TEST_F(ConfigureFilesTest, DamagedTrailerIsRefused) {
  Bytes damaged = launcherImage + Bytes("\0\0\0\0", 4) + Bytes(trailerMagicV2);
  writeBytes("damaged.exe", damaged);
  Error error = writeConfiguredCopy(request(quickSupportConfig(quickName), "damaged.exe"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text(), "configure " + path("damaged.exe") +
                              ": the launcher's configuration trailer is damaged: launcher "
                              "configuration length is invalid");
  EXPECT_FALSE(fs::exists(directory_ / "copy.exe"));
}

TEST_F(ConfigureFilesTest, InputThatIsNoExecutableIsRefused) {
  writeBytes("notes.txt", "just text");
  Error error = writeConfiguredCopy(request(quickSupportConfig(quickName), "notes.txt"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text(),
            "configure " + path("notes.txt") + ": executable is too short for a DOS header");
  EXPECT_FALSE(fs::exists(directory_ / "copy.exe"));
}

TEST_F(ConfigureFilesTest, SignedLauncherGetsItsTrailerInsideTheCertificateTable) {
  const Bytes original = testing::signedImage(launcherImage);
  writeBytes("signed.exe", original);
  ASSERT_FALSE(writeConfiguredCopy(request(managed(), "signed.exe")));
  ASSERT_FALSE(writeConfiguredCopy(request(credentials(), "signed.exe")));

  const Bytes copy = readBytes("copy.exe");
  // Outside the signed bytes, the launcher does not act on it.
  Result<LauncherConfig> read = readAsLauncher(copy);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().text(), "launcher configuration is not covered by the launcher's signature");
  // The certificate table, which the signature does not cover, now runs to
  // the end of the file and so holds the trailer.
  EXPECT_EQ(get32(copy, securityEntry), launcherImage.size());
  EXPECT_EQ(get32(copy, securityEntry) + get32(copy, securityEntry + 4), copy.size());
  // In front of the table only the table's size has changed.
  Bytes expected = original.substr(0, launcherImage.size());
  put32(expected, securityEntry + 4, get32(copy, securityEntry + 4));
  EXPECT_EQ(copy.substr(0, launcherImage.size()), expected);
}

TEST_F(ConfigureFilesTest, OutputNamingTheInputIsRefusedHoweverSpelled) {
  fs::create_directories(directory_ / "sub");
  fs::create_hard_link(directory_ / "launcher.exe", directory_ / "sub" / "link.exe");
  const std::vector<std::string> spellings = {
      path("launcher.exe"), (directory_ / "sub" / ".." / "launcher.exe").string(),
      (directory_ / "." / "launcher.exe").string(), path("sub/link.exe")};
  for (const std::string& output : spellings) {
    SCOPED_TRACE(output);
    WriteRequest same = request(quickSupportConfig(quickName));
    same.output = output;
    Error error = writeConfiguredCopy(same);
    ASSERT_TRUE(error);
    EXPECT_EQ(error.text(), "--output names the input file; write the copy to another file");
  }
  EXPECT_EQ(readBytes("launcher.exe"), launcherImage);
  EXPECT_EQ(entries(), (std::vector<std::string>{"launcher.exe", "sub"}));
}

TEST_F(ConfigureFilesTest, ExistingOutputIsReplacedWithNothingLeftBeside) {
  writeBytes("copy.exe", Bytes(100000, 'o'));
  ASSERT_FALSE(writeConfiguredCopy(request(quickSupportConfig(quickName))));
  EXPECT_EQ(readBytes("copy.exe"), launcherImage + encodeTrailer(quickName, trailerMagicV1));
  EXPECT_EQ(entries(), (std::vector<std::string>{"copy.exe", "launcher.exe"}));
}

TEST_F(ConfigureFilesTest, FailedWriteLeavesTheOldOutputAndNoTemporaryFile) {
  // A directory in the output's place cannot be replaced by a file.
  fs::create_directories(directory_ / "copy.exe" / "inside");
  Error error = writeConfiguredCopy(request(quickSupportConfig(quickName)));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error.text().starts_with("rename " + path("copy.exe") + ": ")) << error.text();
  EXPECT_TRUE(fs::is_directory(directory_ / "copy.exe" / "inside"));
  EXPECT_EQ(entries(), (std::vector<std::string>{"copy.exe", "launcher.exe"}));
}

TEST_F(ConfigureFilesTest, MissingInputIsReported) {
  Error error = writeConfiguredCopy(request(quickSupportConfig(quickName), "absent.exe"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text(), "open " + path("absent.exe") + ": cannot open the file for reading");
  EXPECT_FALSE(fs::exists(directory_ / "copy.exe"));
}

// ------------------------------------------------------------------- show

TEST(MaskSecretTest, ShowsOnlyTheLength) {
  EXPECT_EQ(maskSecret(""), "(empty)");
  EXPECT_EQ(maskSecret(token), "******** (40 bytes)");
  EXPECT_EQ(maskSecret("\xC3\xA9t\xC3\xA9"), "******** (5 bytes)");
}

TEST(DescribeConfigurationTest, ManagedRecordWithTheTokenMasked) {
  Result<Bytes> trailer = trailerFor(managed());
  ASSERT_TRUE(trailer.ok());
  Result<ConfigurationReport> report = describeConfiguration(launcherImage + trailer.value());
  ASSERT_TRUE(report.ok()) << report.error().text();
  EXPECT_EQ(report.value().text,
            "trailer: V2, " + std::to_string(trailer.value().size() - trailerFixedSize) +
                " payload bytes\n"
                "mode: \"managed\"\n"
                "filename: \"RustDesk-Licensed-host=id.example.exe\"\n"
                "api: \"https://enroll.example/api\"\n"
                "token: ******** (40 bytes)\n"
                "idServer: \"id.example\"\n"
                "publicKey: \"cHVibGlj\"\n"
                "relayServer: \"relay.example\"\n"
                "deviceId: \"\"\n"
                "keyFingerprint: \"\"\n");
  EXPECT_FALSE(report.value().check);
  EXPECT_EQ(report.value().text.find(token), std::string::npos);
}

TEST(DescribeConfigurationTest, QuickSupportNameKeepsItsTrailingSpaceVisible) {
  Result<ConfigurationReport> report =
      describeConfiguration(launcherImage + encodeTrailer(quickName + " ", trailerMagicV1));
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report.value().text, "trailer: V1, " + std::to_string(quickName.size() + 1) +
                                     " payload bytes\nmode: \"quick-support\"\nfilename: \"" +
                                     quickName + " \"\n");
  ASSERT_TRUE(report.value().check);
  EXPECT_EQ(report.value().check.text(), "configured RustDesk filename is invalid");
}

TEST(DescribeConfigurationTest, ChecksAsTheLauncherWould) {
  struct Case {
    Bytes trailer;
    std::string check;
  };
  LauncherConfig badToken = managed();
  badToken.token = "short";
  LauncherConfig quickInV2 = quickSupportConfig(quickName);
  for (const Case& c :
       {Case{encodeTrailer(encodeLauncherConfig(badToken), trailerMagicV2),
             "managed installation token is invalid"},
        Case{encodeTrailer(encodeLauncherConfig(quickInV2), trailerMagicV2),
             "managed launcher configuration is invalid"}}) {
    SCOPED_TRACE(c.check);
    Result<ConfigurationReport> report = describeConfiguration(launcherImage + c.trailer);
    ASSERT_TRUE(report.ok());
    ASSERT_TRUE(report.value().check);
    EXPECT_EQ(report.value().check.text(), c.check);
  }
}

TEST(DescribeConfigurationTest, UnreadableTrailersFail) {
  struct Case {
    Bytes launcher;
    std::string error;
  };
  for (const Case& c :
       {Case{launcherImage, "launcher configuration is missing"},
        Case{launcherImage + Bytes("\0\0\0\0", 4) + Bytes(trailerMagicV1),
             "launcher configuration length is invalid"},
        Case{launcherImage + encodeTrailer("{", trailerMagicV2),
             "managed launcher configuration is invalid"}}) {
    SCOPED_TRACE(c.error);
    Result<ConfigurationReport> report = describeConfiguration(c.launcher);
    ASSERT_FALSE(report.ok());
    EXPECT_TRUE(report.error().text().starts_with(c.error)) << report.error().text();
  }
}

// ------------------------------------------------------------ command line

TEST(ParseArgumentsTest, QuickSupportFromTheFileNameAlone) {
  const std::vector<std::string> arguments = {"--input", "in.exe", "--output=out.exe",
                                              "--filename", quickName};
  Result<Command> command = parseArguments(arguments);
  ASSERT_TRUE(command.ok()) << command.error().text();
  EXPECT_EQ(command.value().action, Action::write);
  EXPECT_EQ(command.value().write.input, "in.exe");
  EXPECT_EQ(command.value().write.output, "out.exe");
  EXPECT_FALSE(command.value().write.configFile);
  EXPECT_EQ(command.value().write.config, quickSupportConfig(quickName));
}

TEST(ParseArgumentsTest, EachFieldOptionFillsItsField) {
  const std::vector<std::string> managedArguments = {
      "--mode", "managed", "--input", "in.exe", "--output", "out.exe", "--api",
      managed().api, "--token", token, "--id-server", "id.example", "--public-key",
      "cHVibGlj", "--relay-server=relay.example", "--filename", managed().filename};
  Result<Command> command = parseArguments(managedArguments);
  ASSERT_TRUE(command.ok()) << command.error().text();
  EXPECT_EQ(command.value().write.config, managed());

  const std::vector<std::string> credentialsArguments = {
      "--input", "in.exe", "--output", "out.exe", "--mode=credentials", "--api", credentials().api,
      "--token", token, "--device-id", "device-7", "--key-fingerprint", std::string(64, 'e')};
  command = parseArguments(credentialsArguments);
  ASSERT_TRUE(command.ok()) << command.error().text();
  EXPECT_EQ(command.value().write.config, credentials());
}

TEST(ParseArgumentsTest, ValueMayLookLikeAnOption) {
  const std::vector<std::string> arguments = {"--input", "--odd name.exe", "--output", "o.exe",
                                              "--filename", quickName};
  Result<Command> command = parseArguments(arguments);
  ASSERT_TRUE(command.ok()) << command.error().text();
  EXPECT_EQ(command.value().write.input, "--odd name.exe");
}

struct UsageCase {
  std::string name;
  std::vector<std::string> arguments;
  std::string error;
};

class ParseArgumentsUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ParseArgumentsUsageTest, IsAUsageError) {
  Result<Command> command = parseArguments(GetParam().arguments);
  ASSERT_FALSE(command.ok());
  EXPECT_EQ(command.error().text(), GetParam().error);
}

const std::vector<std::string> io = {"--input", "i.exe", "--output", "o.exe"};

std::vector<std::string> ioAnd(std::vector<std::string> more) {
  more.insert(more.begin(), io.begin(), io.end());
  return more;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseArgumentsUsageTest,
    ::testing::Values(
        UsageCase{"Nothing", {}, "nothing to do"},
        UsageCase{"UnknownOption", ioAnd({"--name", "x"}), "unknown option --name"},
        UsageCase{"Positional", ioAnd({"x.exe"}), "unexpected argument \"x.exe\""},
        UsageCase{"SingleDash", ioAnd({"-filename", "x"}), "unexpected argument \"-filename\""},
        UsageCase{"MissingValue", ioAnd({"--filename"}), "--filename needs a value"},
        UsageCase{"Repeated", ioAnd({"--filename", "a", "--filename=b"}),
                  "--filename is given more than once"},
        UsageCase{"NoOutput", {"--input", "i.exe", "--filename", "x"},
                  "--input LAUNCHER and --output COPY are both required"},
        UsageCase{"NoConfiguration", io,
                  "give --filename NAME, --config FILE or --mode MODE with its fields"},
        UsageCase{"FieldWithoutMode", ioAnd({"--filename", "x", "--token", "t"}),
                  "--token needs --mode"},
        UsageCase{"QuickSupportMode", ioAnd({"--mode", "quick-support", "--filename", "x"}),
                  "--mode must be \"managed\" or \"credentials\""},
        UsageCase{"ModeInCapitals", ioAnd({"--mode", "MANAGED"}),
                  "--mode must be \"managed\" or \"credentials\""},
        UsageCase{"ManagedWithDeviceId", ioAnd({"--mode", "managed", "--device-id", "d"}),
                  "--device-id is not used in managed mode"},
        UsageCase{"CredentialsWithFilename",
                  ioAnd({"--mode", "credentials", "--filename", quickName}),
                  "--filename is not used in credentials mode"},
        UsageCase{"ConfigWithMode", ioAnd({"--config", "c.json", "--mode", "managed"}),
                  "--config cannot be combined with --mode or field options"},
        UsageCase{"ConfigWithField", ioAnd({"--config", "c.json", "--filename", "x"}),
                  "--config cannot be combined with --mode or field options"},
        UsageCase{"ShowWithOthers", {"--show", "a.exe", "--input", "b.exe"},
                  "--show takes no other option"}),
    [](const auto& testCase) { return testCase.param.name; });

class ConfigureToolTest : public ConfigureFilesTest {
 protected:
  int run(std::vector<std::string> arguments) {
    out_.str("");
    err_.str("");
    return runConfigureTool(arguments, out_, err_);
  }
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(ConfigureToolTest, ExitStatusTellsUsageFromFailure) {
  EXPECT_EQ(run({"--help"}), exitSuccess);
  EXPECT_TRUE(out_.str().starts_with("Usage:"));

  EXPECT_EQ(run({"--bogus"}), exitUsage);
  EXPECT_EQ(err_.str(), "drovanix-configure: unknown option --bogus\n"
                        "Run \"drovanix-configure --help\" for how to use it.\n");

  EXPECT_EQ(run({}), exitUsage);
  EXPECT_NE(err_.str().find("Usage:"), std::string::npos);

  EXPECT_EQ(run({"--input", path("launcher.exe"), "--output", path("copy.exe"), "--filename",
                 "rustdesk-licensed-x.exe"}),
            exitFailure);
  EXPECT_EQ(err_.str(),
            "drovanix-configure: configuration is invalid: configured RustDesk filename is "
            "invalid\n");
  EXPECT_FALSE(fs::exists(directory_ / "copy.exe"));
}

TEST_F(ConfigureToolTest, WritesThenShowsACopy) {
  EXPECT_EQ(run({"--input", path("launcher.exe"), "--output", path("copy.exe"), "--filename",
                 quickName}),
            exitSuccess);
  EXPECT_EQ(out_.str(), "wrote " + path("copy.exe") + "\n");
  EXPECT_EQ(err_.str(), "");

  EXPECT_EQ(run({"--show", path("copy.exe")}), exitSuccess);
  EXPECT_TRUE(out_.str().ends_with("filename: \"" + quickName + "\"\ncheck: passed\n"))
      << out_.str();
}

TEST_F(ConfigureToolTest, ShowFailsForALauncherThatWouldRefuseItsConfiguration) {
  writeBytes("refused.exe", launcherImage + encodeTrailer("rustdesk.exe", trailerMagicV1));
  EXPECT_EQ(run({"--show", path("refused.exe")}), exitFailure);
  EXPECT_TRUE(out_.str().ends_with("check: failed: configured RustDesk filename is invalid\n"));

  EXPECT_EQ(run({"--show", path("launcher.exe")}), exitFailure);
  EXPECT_EQ(err_.str(),
            "drovanix-configure: " + path("launcher.exe") + ": launcher configuration is missing\n");
}

}  // namespace
}  // namespace drovanix::configure
