// drovanix-configure --after-signing, for a launcher configured first and
// signed afterwards, on a small PE image built here and "signed" the way
// signing tools lay the certificate table out.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "configure/files.h"
#include "configure/options.h"
#include "configure/tool.h"
#include "core/launcher_config.h"
#include "core/trailer.h"
#include "tests/unit/scratch_directory.h"
#include "tests/unit/test_images.h"

namespace drovanix::configure {
namespace {

namespace fs = std::filesystem;
using testing::get32;
using testing::put32;
using testing::readAsLauncher;
using testing::securityEntry;
using testing::signedImage;

// Shared by every test and by the parameter table, so each case differs only in what is appended
// to the same image.
const Bytes& launcherImage = testing::smallLauncherImage();

// A managed configuration that passes validation. Tests compare read-back values against a fresh
// call, so every call must return an equal value.
LauncherConfig managed() {
  LauncherConfig config;
  config.mode = modeManaged;
  config.filename = "rustdesk-licensed-host=id.example.exe";
  config.api = "https://enroll.example/api";
  config.token = "0123456789abcdef0123456789abcdef01234567";
  config.idServer = "id.example";
  config.publicKey = "cHVibGlj";
  return config;
}

class AfterSigningTest : public testing::ScratchDirectoryTest {
 protected:
  // Clears both streams so each call's output is checked on its own. It then runs the tool with
  // only --after-signing and the two paths, resolved inside the scratch directory.
  int run(const std::string& input, const std::string& output) {
    out_.str("");
    err_.str("");
    const std::vector<std::string> arguments = {"--after-signing", "--input", path(input),
                                                "--output", path(output)};
    return runConfigureTool(arguments, out_, err_);
  }

  // out_ receives the success line and err_ the prefixed error.
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(AfterSigningTest, TheSignedInConfigurationBecomesTheOneTheLauncherReadsOnce) {
  // The trailer is signed together with the image, so it lies directly in front of the certificate
  // table that signedImage adds.
  const Bytes configured = launcherImage + encodeTrailer(encodeLauncherConfig(managed()), trailerMagicV2);
  const Bytes signedLauncher = signedImage(configured);
  writeBytes("signed.exe", signedLauncher);
  // Checks the premise first: the launcher already finds the configuration in the signed file.
  Result<LauncherConfig> signedIn = readAsLauncher(signedLauncher);
  ASSERT_TRUE(signedIn.ok()) << signedIn.error().text();
  EXPECT_EQ(signedIn.value(), managed()) << "the launcher reads the signed-in configuration itself";

  EXPECT_EQ(run("signed.exe", "placed.exe"), exitSuccess);
  EXPECT_EQ(out_.str(), "wrote " + path("placed.exe") + "\n");
  EXPECT_EQ(err_.str(), "");
  const Bytes placed = readBytes("placed.exe");
  Result<LauncherConfig> read = readAsLauncher(placed);
  ASSERT_TRUE(read.ok()) << read.error().text();
  EXPECT_EQ(read.value(), managed());
  // In front of the table, configuration included, only the table's size
  // has changed: the table now runs to the end of the file.
  const std::size_t table = get32(signedLauncher, securityEntry);
  EXPECT_EQ(table + get32(placed, securityEntry + 4), placed.size());
  // The expected prefix is the signed file up to the table with only the size field replaced, so
  // any other change before the table fails the comparison.
  Bytes expected = signedLauncher.substr(0, table);
  put32(expected, securityEntry + 4, get32(placed, securityEntry + 4));
  EXPECT_EQ(placed.substr(0, table), expected);
  // The input file is read back to show it is unchanged.
  EXPECT_EQ(readBytes("signed.exe"), signedLauncher);

  // Feeding the copy back in is refused, because its table now ends with a trailer, and no output
  // file appears.
  EXPECT_EQ(run("placed.exe", "again.exe"), exitFailure);
  EXPECT_EQ(err_.str(), "drovanix-configure: place the signed-in configuration of " +
                            path("placed.exe") +
                            ": certificate table already ends with a configuration trailer\n");
  EXPECT_FALSE(fs::exists(directory_ / "again.exe"));
}

// One refused input: the test name, the bytes signed, and the error text expected after the common
// prefix.
struct Refusal {
  std::string name;
  Bytes signedBytes;  // what was signed
  std::string error;
};

class AfterSigningRefusedTest : public AfterSigningTest,
                                public ::testing::WithParamInterface<Refusal> {};

// Calls writeAfterSigningCopy directly; its Error is true on failure and lacks the tool-name
// prefix that err_ shows.
TEST_P(AfterSigningRefusedTest, NothingIsWritten) {
  writeBytes("signed.exe", signedImage(GetParam().signedBytes));
  Error error = writeAfterSigningCopy({path("signed.exe"), path("copy.exe")});
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text(),
            "place the signed-in configuration of " + path("signed.exe") + ": " + GetParam().error);
  // Only the input is left in the directory, so no partial copy remains.
  EXPECT_EQ(entries(), std::vector<std::string>{"signed.exe"});
}

// Replaces the API URL with a plain http one, which managed-mode validation refuses.
LauncherConfig withPlainHttp(LauncherConfig config) {
  config.api = "http://enroll.example";
  return config;
}

// The signed-in configuration is held to the rules of one given on the
// command line: the launcher would refuse it all the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, AfterSigningRefusedTest,
    ::testing::Values(
        Refusal{"NoConfigurationSignedIn", launcherImage,
                "no configuration trailer lies in front of the certificate table"},
        Refusal{"NameTheLauncherWouldRefuse",
                launcherImage + encodeTrailer("rustdesk.exe", trailerMagicV1),
                "the signed-in configuration is invalid: configured RustDesk filename is invalid"},
        Refusal{"RecordFailingItsModesValidation",
                launcherImage +
                    encodeTrailer(encodeLauncherConfig(withPlainHttp(managed())), trailerMagicV2),
                "the signed-in configuration is invalid: managed installation API URL is invalid"},
        Refusal{"PayloadThatIsNoRecord", launcherImage + encodeTrailer("{\"mode\":", trailerMagicV2),
                "the signed-in configuration is unreadable: managed launcher configuration is "
                "invalid: unexpected end of json input"}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(AfterSigningTest, OutputNamingTheInputIsRefused) {
  const Bytes signedLauncher =
      signedImage(launcherImage + encodeTrailer("rustdesk-qs-licensed-x.exe", trailerMagicV1));
  writeBytes("signed.exe", signedLauncher);
  // The output differs from the input only by a "." segment, so the refusal must come from the
  // file named, not the text; the input stays unchanged.
  Error error =
      writeAfterSigningCopy({path("signed.exe"), (directory_ / "." / "signed.exe").string()});
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text(), "--output names the input file; write the copy to another file");
  EXPECT_EQ(readBytes("signed.exe"), signedLauncher);
}

TEST(AfterSigningArgumentsTest, NameOnlyTheTwoFiles) {
  // Options may come in any order, and --output may be joined to its value with "=".
  const std::vector<std::string> arguments = {"--output=o.exe", "--after-signing", "--input",
                                              "i.exe"};
  Result<Command> command = parseArguments(arguments);
  ASSERT_TRUE(command.ok()) << command.error().text();
  EXPECT_EQ(command.value().action, Action::afterSigning);
  EXPECT_EQ(command.value().afterSigning.input, "i.exe");
  EXPECT_EQ(command.value().afterSigning.output, "o.exe");

  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const std::vector<std::string> io = {"--input", "i.exe", "--output", "o.exe"};
  // Prepends both file options so each case fails on its extra options alone; the missing-output
  // case is written out without it.
  const auto ioAnd = [&](std::vector<std::string> more) {
    more.insert(more.begin(), io.begin(), io.end());
    return more;
  };
  for (const Case& c : {
           Case{ioAnd({"--after-signing=yes"}), "--after-signing takes no value"},
           Case{{"--after-signing", "--input", "i.exe"},
                "--input LAUNCHER and --output COPY are both required"},
           Case{ioAnd({"--after-signing", "--filename", "x"}),
                "--after-signing takes no option but --input and --output"},
           Case{ioAnd({"--after-signing", "--config", "c.json"}),
                "--after-signing takes no option but --input and --output"},
           Case{ioAnd({"--after-signing", "--after-signing"}),
                "--after-signing is given more than once"},
       }) {
    // Labels any failure with the expected error, since the cases have no names.
    SCOPED_TRACE(c.error);
    Result<Command> refused = parseArguments(c.arguments);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), c.error);
  }
}

}  // namespace
}  // namespace drovanix::configure
