#include "core/trailer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/pe_image.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/test_images.h"

namespace drovanix {
namespace {

using testing::FakePlatform;
using testing::littleEndian32;
using testing::quickSupportConfig;
using testing::readAsLauncher;
using testing::v1Trailer;
using testing::v2Trailer;

// Stands in for the executable image in front of a trailer.
const Bytes image = Bytes("MZ\x90\x00", 4) + " executable image bytes" + Bytes(200, '\x01');

const std::string quickName = "rustdesk-qs-licensed-c2V0dGluZ3M.exe";

// A magic behind a length field that the payload in front does not match.
Bytes v2WithLength(std::uint32_t length) { return littleEndian32(length) + Bytes(trailerMagicV2); }

LauncherConfig managed() {
  LauncherConfig config;
  config.mode = modeManaged;
  return config;
}

TEST(TrailerEncodeTest, PayloadThenLittleEndianLengthThenMagic) {
  Bytes payload(0x1234, 'x');
  EXPECT_EQ(encodeTrailer(payload, trailerMagicV2),
            payload + Bytes("\x34\x12\x00\x00", 4) + "DROVANIX_CONFIG_V2");
  EXPECT_EQ(encodeTrailer("a", trailerMagicV1), Bytes("a\x01\x00\x00\x00", 5) + "DROVANIX_CONFIG_V1");
}

// ------------------------------------------------- configurations read

struct ReadCase {
  std::string name;
  Bytes executable;
  LauncherConfig expected;
};

class TrailerReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TrailerReadTest, YieldsTheRecord) {
  FakePlatform fake;
  Result<LauncherConfig> config = readAsLauncher(fake, GetParam().executable);
  ASSERT_TRUE(config.ok()) << config.error().text();
  EXPECT_EQ(config.value(), GetParam().expected);
}

LauncherConfig fullManaged() {
  LauncherConfig config;
  config.mode = "managed";
  config.filename = "rustdesk-licensed-x.exe";
  config.api = "https://api.example";
  config.token = "tok";
  config.idServer = "id.example";
  config.publicKey = "key=";
  config.relayServer = "relay.example";
  config.deviceId = "dev-1";
  config.keyFingerprint = "ab";
  return config;
}

LauncherConfig credentials() {
  LauncherConfig config;
  config.mode = modeCredentials;
  config.token = "t";
  return config;
}

LauncherConfig withApi(LauncherConfig config, std::string api) {
  config.api = std::move(api);
  return config;
}

// The largest payload there is: a managed record padded with JSON white space.
const Bytes largestJson = [] {
  Bytes json = R"({"mode":"managed"})";
  json.resize(maxTrailerPayload, ' ');
  return json;
}();

INSTANTIATE_TEST_SUITE_P(
    Cases, TrailerReadTest,
    ::testing::Values(
        ReadCase{"V1Name", image + v1Trailer(quickName), quickSupportConfig(quickName)},
        ReadCase{"V1NameInCapitalsKeptAsWritten", image + v1Trailer("RUSTDESK-QS-LICENSED-ABC.EXE"),
                 quickSupportConfig("RUSTDESK-QS-LICENSED-ABC.EXE")},
        ReadCase{"V1TwoHundredByteName",
                 image + v1Trailer("rustdesk-qs-licensed-" + std::string(175, 'A') + ".exe"),
                 quickSupportConfig("rustdesk-qs-licensed-" + std::string(175, 'A') + ".exe")},
        ReadCase{"V2AllNineFields",
                 image + v2Trailer(R"({"mode":"managed","filename":"rustdesk-licensed-x.exe",)"
                                   R"("api":"https://api.example","token":"tok","idServer":"id.example",)"
                                   R"("publicKey":"key=","relayServer":"relay.example","deviceId":"dev-1",)"
                                   R"("keyFingerprint":"ab"})"),
                 fullManaged()},
        ReadCase{"V2Credentials", image + v2Trailer(R"({"mode":"credentials","token":"t"})"),
                 credentials()},
        ReadCase{"V2NonsenseFieldsLeftToTheMode",
                 image + v2Trailer(R"({"mode":"managed","api":"not a url","filename":"..\\x"})"),
                 [] {
                   LauncherConfig config = withApi(managed(), "not a url");
                   config.filename = "..\\x";
                   return config;
                 }()},
        ReadCase{"V2MemberNamesInCapitals",
                 image + v2Trailer(R"({"MODE":"managed","API":"a","IDSERVER":"i","KeyFingerprint":"k"})"),
                 [] {
                   LauncherConfig config = withApi(managed(), "a");
                   config.idServer = "i";
                   config.keyFingerprint = "k";
                   return config;
                 }()},
        ReadCase{"V2NamesWithDashOrUnderscoreAndUnknownMembersIgnored",
                 image + v2Trailer(R"({"mode":"managed","id_server":"x","id-server":"y","extra":[1,{}]})"),
                 managed()},
        ReadCase{"V2LastOccurrenceWins",
                 image + v2Trailer(R"({"mode":"managed","api":"first","api":"second"})"),
                 withApi(managed(), "second")},
        ReadCase{"V2NullLeavesFieldEmpty", image + v2Trailer(R"({"mode":"managed","token":null})"),
                 managed()},
        ReadCase{"V2LargestPayload", image + v2Trailer(largestJson), managed()},
        ReadCase{"V2FillsTheWholeFile", v2Trailer(largestJson), managed()},
        ReadCase{"V1AppendedAfterV2Wins",
                 image + v2Trailer(R"({"mode":"managed"})") + v1Trailer(quickName), quickSupportConfig(quickName)},
        ReadCase{"V2AppendedAfterV1Wins",
                 image + v1Trailer(quickName) + v2Trailer(R"({"mode":"managed"})"), managed()}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// ------------------------------------------------------ refused trailers

struct RefuseCase {
  std::string name;
  Bytes executable;
  std::string error;
};

class TrailerRefuseTest : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(TrailerRefuseTest, FailsWithTheFixedText) {
  FakePlatform fake;
  Result<LauncherConfig> config = readAsLauncher(fake, GetParam().executable);
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error().text(), GetParam().error);
}

const std::string missing = "launcher configuration is missing";
const std::string badLength = "launcher configuration length is invalid";
const std::string badV2 = "managed launcher configuration is invalid";
const std::string badName = "configured RustDesk filename is invalid";

INSTANTIATE_TEST_SUITE_P(
    Cases, TrailerRefuseTest,
    ::testing::Values(
        RefuseCase{"EmptyFile", "", missing},
        RefuseCase{"NoTrailer", image, missing},
        // 21 bytes that end in a magic are still too short for a trailer.
        RefuseCase{"ShorterThanTheFixedPart", Bytes("\x01\x00\x00", 3) + "DROVANIX_CONFIG_V1",
                   missing},
        RefuseCase{"OtherMagic", image + encodeTrailer("x", "DROVANIX_CONFIG_V3"), missing},
        RefuseCase{"LowerCaseMagic", image + encodeTrailer(quickName, "drovanix_config_v1"),
                   missing},
        RefuseCase{"V2LengthZero", image + v2WithLength(0), badLength},
        RefuseCase{"V2Length16385", image + Bytes(20000, ' ') + v2WithLength(16385), badLength},
        RefuseCase{"V2LengthHighBitSet", image + v2WithLength(0x80000010), badLength},
        RefuseCase{"V2LengthOneMoreThanTheFile",
                   Bytes(R"({"mode":"managed"})") + v2WithLength(19), badLength},
        RefuseCase{"V1LengthZero", image + littleEndian32(0) + Bytes(trailerMagicV1), badLength},
        RefuseCase{"BadV2LengthHidesAValidV1InFrontOfIt",
                   image + v1Trailer(quickName) + v2WithLength(0), badLength},
        RefuseCase{"V2ModeQuickSupport", image + v2Trailer(R"({"mode":"quick-support"})"), badV2},
        RefuseCase{"V2ModeCaseDiffers", image + v2Trailer(R"({"mode":"Managed"})"), badV2},
        RefuseCase{"V2ModeInCapitals", image + v2Trailer(R"({"mode":"CREDENTIALS"})"), badV2},
        RefuseCase{"V2ModeEmpty", image + v2Trailer(R"({"mode":""})"), badV2},
        RefuseCase{"V2ModeMissing", image + v2Trailer(R"({"api":"https://a"})"), badV2},
        RefuseCase{"V2ModeWithSpace", image + v2Trailer(R"({"mode":"managed "})"), badV2},
        RefuseCase{"V2TopLevelNull", image + v2Trailer("null"), badV2},
        RefuseCase{"V2TopLevelArray", image + v2Trailer(R"([{"mode":"managed"}])"), badV2},
        RefuseCase{"V2NumberForToken", image + v2Trailer(R"({"mode":"managed","token":5})"), badV2},
        RefuseCase{"V2TextAfterTheObject", image + v2Trailer(R"({"mode":"managed"}x)"), badV2},
        RefuseCase{"V2NotJson", image + v2Trailer(quickName), badV2},
        RefuseCase{"V1ManagedPrefix", image + v1Trailer("rustdesk-licensed-abc.exe"), badName},
        RefuseCase{"V1FolderPart", image + v1Trailer("tools\\" + quickName), badName},
        RefuseCase{"V1FollowedByNul", image + v1Trailer(quickName + Bytes(1, '\0')), badName},
        RefuseCase{"V1FollowedBySpace", image + v1Trailer(quickName + " "), badName},
        RefuseCase{"V1FollowedByLineFeed", image + v1Trailer(quickName + "\n"), badName}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// ------------------------------------------------------------ file access

// The headers take one window, the file's first 64 KiB; each configuration
// one window that reaches no further back than the largest configuration.
struct AccessCase {
  std::string name;
  Bytes executable;
  int reads;
  std::size_t largestRead;
};

void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.name; }

class TrailerReadAccessTest : public ::testing::TestWithParam<AccessCase> {};

TEST_P(TrailerReadAccessTest, ReadsSmallWindowsNeverTheWholeFile) {
  FakePlatform fake;
  static_cast<void>(readAsLauncher(fake, GetParam().executable));
  EXPECT_EQ(fake.files.readCalls, GetParam().reads);
  EXPECT_EQ(fake.files.largestRead, GetParam().largestRead);
}

const Bytes bigLauncher = testing::smallLauncherImage() + Bytes(1 << 20, 'I');

INSTANTIATE_TEST_SUITE_P(
    Cases, TrailerReadAccessTest,
    ::testing::Values(
        AccessCase{"Unsigned", bigLauncher + v1Trailer(quickName), 2, peHeadersReach},
        AccessCase{"NotAnImage", Bytes(1 << 20, 'I') + v2Trailer(largestJson), 2, peHeadersReach},
        // The signed-in configuration's window also takes in the padding.
        AccessCase{"Signed", testing::signedImage(bigLauncher + v1Trailer(quickName)), 3,
                   peHeadersReach},
        AccessCase{"SmallerThanTheWindows", image + v1Trailer(quickName), 2,
                   image.size() + v1Trailer(quickName).size()}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(TrailerReadAccessTest, OpensTheRunningExecutable) {
  FakePlatform fake;
  fake.files.executable = "C:\\Program Files\\Support\\launcher copy.exe";
  ASSERT_TRUE(readAsLauncher(fake, image + v1Trailer(quickName)).ok());
  EXPECT_EQ(testing::eventsOf(fake.events, {"open"}),
            testing::EventLog{"open C:\\Program Files\\Support\\launcher copy.exe"});
}

TEST(TrailerAtEndTest, ReportsEachFormOnItsOwn) {
  const Bytes executable = image + v1Trailer(quickName);

  ByteView asV2;
  ASSERT_FALSE(trailerAtEnd(executable, trailerMagicV2, asV2));
  EXPECT_TRUE(asV2.empty());

  ByteView asV1;
  ASSERT_FALSE(trailerAtEnd(executable, trailerMagicV1, asV1));
  EXPECT_EQ(asV1, v1Trailer(quickName));
}

// ------------------------------------------------------- platform failures

struct FailureCase {
  std::string name;
  std::string operation;
  int failingCall;  // which call of that operation fails, counted from 1
  std::string error;
};

class TrailerPlatformFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(TrailerPlatformFailureTest, WrapsThePlatformError) {
  FakePlatform fake;
  const FailureCase& c = GetParam();
  int calls = 0;
  fake.files.fault = [&](const std::string& operation, const std::string&) {
    if (operation == c.operation && ++calls == c.failingCall) return Error("disk trouble");
    return Error();
  };
  Result<LauncherConfig> config =
      readAsLauncher(fake, testing::smallLauncherImage() + v1Trailer(quickName));
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error().text(), c.error);
}

// The executable is an unsigned PE image: its headers' window, then the
// configuration's at the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrailerPlatformFailureTest,
    ::testing::Values(
        FailureCase{"ExecutablePath", "executable", 1, "find launcher executable: disk trouble"},
        FailureCase{"Open", "open", 1, "open launcher executable: disk trouble"},
        FailureCase{"Size", "size", 1, "inspect launcher executable: disk trouble"},
        FailureCase{"SeekToHeaders", "seek", 1, "seek to launcher configuration: disk trouble"},
        FailureCase{"ReadHeaders", "read", 1, "read launcher configuration: disk trouble"},
        FailureCase{"SeekToConfiguration", "seek", 2, "seek to launcher configuration: disk trouble"},
        FailureCase{"ReadConfiguration", "read", 2, "read launcher configuration: disk trouble"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(TrailerPlatformFailureTest, MissingExecutableKeepsTheSystemMessage) {
  FakePlatform fake;
  Result<LauncherConfig> config = testing::readOwnConfig(fake);
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error().text(),
            "open launcher executable: open C:\\Apps\\drovanix-quick-support.exe: "
            "The system cannot find the file specified.");
  EXPECT_TRUE(config.error().is(ErrorKind::notFound));
}

}  // namespace
}  // namespace drovanix
