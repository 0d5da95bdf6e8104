// drovanix-configure --after-signing, for a launcher configured first and
// signed afterwards, on a small PE image built here and "signed" the way
// signing tools lay the certificate table out.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "configure/files.h"
#include "configure/options.h"
#include "configure/tool.h"
#include "core/launcher_config.h"
#include "core/trailer.h"
#include "tests/unit/test_images.h"

namespace drovanix::configure {
namespace {

namespace fs = std::filesystem;
using testing::get32;
using testing::put32;
using testing::readAsLauncher;

// A PE32+ executable with one section of 0x200 bytes; the security
// directory entry (offset, size) lies at 0x128.
const Bytes launcherImage = [] {
  Bytes image(0x400, '\0');
  image.replace(0, 2, "MZ");
  put32(image, 0x3C, 0x80);
  image.replace(0x80, 4, Bytes("PE\0\0", 4));
  put32(image, 0x84, 0x00018664);  // x64, one section
  put32(image, 0x94, 240);         // size of the optional header
  put32(image, 0x98, 0x20B);       // PE32+
  put32(image, 0x98 + 108, 16);    // data directory entries
  image.replace(0x188, 5, ".text");
  put32(image, 0x188 + 16, 0x200);  // raw size
  put32(image, 0x188 + 20, 0x200);  // raw offset
  for (std::size_t i = 0x200; i < image.size(); ++i) image[i] = static_cast<char>(i * 5);
  return image;
}();
constexpr std::size_t securityEntry = 0x98 + 112 + 4 * 8;

// `image` signed: zero padding to 8 bytes, then a certificate table with one
// entry holding a DER SEQUENCE (the placement only reads its length).
Bytes signedImage(Bytes image) {
  image.append((8 - image.size() % 8) % 8, '\0');
  Bytes entry(8, '\0');
  entry += Bytes("\x30\x81\x40", 3) + Bytes(0x40, '\x5A');
  entry.append((8 - entry.size() % 8) % 8, '\0');
  put32(entry, 0, static_cast<std::uint32_t>(entry.size()));
  put32(entry, 4, 0x00020200);  // revision 2.0, PKCS#7 signed data
  put32(image, securityEntry, static_cast<std::uint32_t>(image.size()));
  put32(image, securityEntry + 4, static_cast<std::uint32_t>(entry.size()));
  return image + entry;
}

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

class AfterSigningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    directory_ = fs::temp_directory_path() / ("drovanix-after-signing-test-" + std::to_string(random()));
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string path(const std::string& name) const { return (directory_ / name).string(); }

  void writeBytes(const std::string& name, const Bytes& content) const {
    std::ofstream(directory_ / name, std::ios::binary) << content;
  }

  Bytes readBytes(const std::string& name) const {
    Result<Bytes> content = readWholeFile(path(name));
    EXPECT_TRUE(content.ok()) << content.error().text();
    return content.ok() ? content.value() : Bytes();
  }

  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  int run(const std::string& input, const std::string& output) {
    out_.str("");
    err_.str("");
    const std::vector<std::string> arguments = {"--after-signing", "--input", path(input),
                                                "--output", path(output)};
    return runConfigureTool(arguments, out_, err_);
  }

  fs::path directory_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(AfterSigningTest, TheSignedInConfigurationBecomesTheOneTheLauncherReadsOnce) {
  const Bytes configured = launcherImage + encodeTrailer(encodeLauncherConfig(managed()), trailerMagicV2);
  const Bytes signedLauncher = signedImage(configured);
  writeBytes("signed.exe", signedLauncher);
  ASSERT_FALSE(readAsLauncher(signedLauncher).ok()) << "signing hides the configuration";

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
  Bytes expected = signedLauncher.substr(0, table);
  put32(expected, securityEntry + 4, get32(placed, securityEntry + 4));
  EXPECT_EQ(placed.substr(0, table), expected);
  EXPECT_EQ(readBytes("signed.exe"), signedLauncher);

  EXPECT_EQ(run("placed.exe", "again.exe"), exitFailure);
  EXPECT_EQ(err_.str(), "drovanix-configure: place the signed-in configuration of " +
                            path("placed.exe") +
                            ": certificate table already ends with a configuration trailer\n");
  EXPECT_FALSE(fs::exists(directory_ / "again.exe"));
}

struct Refusal {
  std::string name;
  Bytes signedBytes;  // what was signed
  std::string error;
};

class AfterSigningRefusedTest : public AfterSigningTest,
                                public ::testing::WithParamInterface<Refusal> {};

TEST_P(AfterSigningRefusedTest, NothingIsWritten) {
  writeBytes("signed.exe", signedImage(GetParam().signedBytes));
  Error error = writeAfterSigningCopy({path("signed.exe"), path("copy.exe")});
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text(),
            "place the signed-in configuration of " + path("signed.exe") + ": " + GetParam().error);
  EXPECT_EQ(entries(), std::vector<std::string>{"signed.exe"});
}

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
  Error error =
      writeAfterSigningCopy({path("signed.exe"), (directory_ / "." / "signed.exe").string()});
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text(), "--output names the input file; write the copy to another file");
  EXPECT_EQ(readBytes("signed.exe"), signedLauncher);
}

TEST(AfterSigningArgumentsTest, NameOnlyTheTwoFiles) {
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
    SCOPED_TRACE(c.error);
    Result<Command> refused = parseArguments(c.arguments);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), c.error);
  }
}

}  // namespace
}  // namespace drovanix::configure
