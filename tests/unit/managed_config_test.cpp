#include "core/managed_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace drovanix {
namespace {

constexpr const char* urlInvalid = "managed installation API URL is invalid";
constexpr const char* tokenInvalid = "managed installation token is invalid";
constexpr const char* incomplete = "managed RustDesk configuration is incomplete";
constexpr const char* filenameInvalid = "configured RustDesk filename is invalid";
constexpr const char* passes = "";

LauncherConfig validConfig() {
  LauncherConfig config;
  config.mode = "managed";
  config.filename = "rustdesk-licensed-host=id.example.com.exe";
  config.api = "https://api.example.com/enroll";
  config.token = std::string(48, 't');
  config.idServer = "id.example.com";
  config.publicKey = "public-key";
  config.relayServer = "relay.example.com";
  return config;
}

struct ValidationCase {
  const char* name;
  std::function<void(LauncherConfig&)> change;
  const char* expected;  // empty: the configuration passes
};

class ManagedConfigTest : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(ManagedConfigTest, ReportsFirstFailingTest) {
  LauncherConfig config = validConfig();
  GetParam().change(config);
  const Error error = validateManagedConfig(config);
  EXPECT_EQ(error.text(), GetParam().expected);
  EXPECT_EQ(error.failed(), *GetParam().expected != '\0');
}

auto api(const std::string& value) {
  return [value](LauncherConfig& config) { config.api = value; };
}
auto token(const std::string& value) {
  return [value](LauncherConfig& config) { config.token = value; };
}
auto filename(const std::string& value) {
  return [value](LauncherConfig& config) { config.filename = value; };
}

INSTANTIATE_TEST_SUITE_P(
    Address, ManagedConfigTest,
    ::testing::Values(
        ValidationCase{"HttpsPasses", api("https://api.example.com"), passes},
        ValidationCase{"HttpsInCapitalsPasses", api("HTTPS://api.example.com/x"), passes},
        ValidationCase{"HttpsWithPathAndUserPasses", api("https://user:secret@api.example.com:8443/a/b"),
                       passes},
        ValidationCase{"BareQuestionMarkPasses", api("https://api.example.com/enroll?"), passes},
        ValidationCase{"BareNumberSignPasses", api("https://api.example.com/enroll#"), passes},
        ValidationCase{"QueryFails", api("https://api.example.com/enroll?x=1"), urlInvalid},
        ValidationCase{"FragmentFails", api("https://api.example.com/enroll#top"), urlInvalid},
        ValidationCase{"FragmentDecodingToTextFails", api("https://api.example.com/#%41"), urlInvalid},
        ValidationCase{"HttpLocalhostWithPortPasses", api("http://localhost:8080/api"), passes},
        ValidationCase{"HttpLocalhostEmptyPortPasses", api("http://localhost:/"), passes},
        ValidationCase{"HttpIpv4LoopbackPasses", api("http://127.0.0.1/api"), passes},
        ValidationCase{"HttpIpv6LoopbackWithPortPasses", api("http://[::1]:8080/"), passes},
        ValidationCase{"HttpIpv6LoopbackPasses", api("http://[::1]/"), passes},
        ValidationCase{"HttpWithUserToLoopbackPasses", api("http://me@localhost/"), passes},
        ValidationCase{"HttpCapitalSchemeToLoopbackPasses", api("HTTP://localhost/"), passes},
        ValidationCase{"HttpLocalhostCapitalsFails", api("http://LOCALHOST/"), urlInvalid},
        ValidationCase{"HttpLocalhostTrailingDotFails", api("http://localhost./"), urlInvalid},
        ValidationCase{"HttpOtherLoopbackFails", api("http://127.0.0.2/"), urlInvalid},
        ValidationCase{"HttpLongIpv6LoopbackFails", api("http://[0:0:0:0:0:0:0:1]/"), urlInvalid},
        ValidationCase{"HttpPublicHostFails", api("http://api.example.com/"), urlInvalid},
        ValidationCase{"HttpLoopbackAsUserInfoFails", api("http://localhost@api.example.com/"),
                       urlInvalid},
        ValidationCase{"HttpLoopbackPrefixFails", api("http://localhost.example.com/"), urlInvalid},
        ValidationCase{"FtpFails", api("ftp://api.example.com/"), urlInvalid},
        ValidationCase{"WsFails", api("ws://localhost/"), urlInvalid},
        ValidationCase{"NoSchemeFails", api("api.example.com/enroll"), urlInvalid},
        ValidationCase{"EmptyFails", api(""), urlInvalid},
        ValidationCase{"NoHostFails", api("https:///enroll"), urlInvalid},
        ValidationCase{"OpaqueFails", api("https:api.example.com"), urlInvalid},
        ValidationCase{"ControlCharacterFails", api("https://api.example.com/\n"), urlInvalid},
        ValidationCase{"BadEscapeFails", api("https://api.example.com/%zz"), urlInvalid},
        ValidationCase{"PortNotDigitsFails", api("https://api.example.com:44x/"), urlInvalid},
        ValidationCase{"UnclosedBracketFails", api("http://[::1:8080/"), urlInvalid}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

INSTANTIATE_TEST_SUITE_P(
    OtherFields, ManagedConfigTest,
    ::testing::Values(
        ValidationCase{"Token31BytesFails", token(std::string(31, 'a')), tokenInvalid},
        ValidationCase{"Token32BytesPasses", token(std::string(32, 'a')), passes},
        ValidationCase{"Token128BytesPasses", token(std::string(128, 'a')), passes},
        ValidationCase{"Token129BytesFails", token(std::string(129, 'a')), tokenInvalid},
        // 20 characters of two bytes each: the length counts bytes.
        ValidationCase{"Token20TwoByteCharactersPasses",
                       [](LauncherConfig& config) {
                         config.token.clear();
                         for (int i = 0; i < 20; ++i) config.token += "\xC3\xA9";
                       },
                       passes},
        ValidationCase{"Token70TwoByteCharactersFails",
                       [](LauncherConfig& config) {
                         config.token.clear();
                         for (int i = 0; i < 70; ++i) config.token += "\xC3\xA9";
                       },
                       tokenInvalid},
        ValidationCase{"AddressReportedBeforeToken",
                       [](LauncherConfig& config) {
                         config.api = "ftp://x";
                         config.token = "short";
                       },
                       urlInvalid},
        ValidationCase{"EmptyIdServerFails", [](LauncherConfig& config) { config.idServer.clear(); },
                       incomplete},
        ValidationCase{"EmptyPublicKeyFails", [](LauncherConfig& config) { config.publicKey.clear(); },
                       incomplete},
        ValidationCase{"TokenReportedBeforeServers",
                       [](LauncherConfig& config) {
                         config.token = "short";
                         config.idServer.clear();
                       },
                       tokenInvalid},
        ValidationCase{"UnusedFieldsMayBeEmpty",
                       [](LauncherConfig& config) {
                         config.mode.clear();
                         config.relayServer.clear();
                         config.deviceId.clear();
                         config.keyFingerprint.clear();
                       },
                       passes},
        ValidationCase{"FilenameInCapitalsPasses", filename("RUSTDESK-LICENSED-HOST=X.EXE"), passes},
        ValidationCase{"QuickSupportFilenameFails", filename("rustdesk-qs-licensed-host=x.exe"),
                       filenameInvalid},
        ValidationCase{"FilenameWithDirectoryFails", filename("dir\\rustdesk-licensed-x.exe"),
                       filenameInvalid},
        ValidationCase{"ServersReportedBeforeFilename",
                       [](LauncherConfig& config) {
                         config.publicKey.clear();
                         config.filename = "x.exe";
                       },
                       incomplete}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace drovanix
