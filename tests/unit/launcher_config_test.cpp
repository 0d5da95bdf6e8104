#include "core/launcher_config.h"

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

namespace drovanix {
namespace {

// Failures name the case instead of dumping its bytes.
template <class Case>
  requires std::same_as<decltype(Case::name), const char*>
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

LauncherConfig fullConfig() {
  return LauncherConfig{"managed", "rustdesk-licensed-x.exe", "https://api.example.com", "token-value",
                        "id.example.com", "public-key", "relay.example.com", "device-1", "fingerprint"};
}

TEST(LauncherConfigEncodeTest, EmptyRecordHasEveryMemberInFieldOrder) {
  EXPECT_EQ(encodeLauncherConfig(LauncherConfig()),
            R"({"mode":"","filename":"","api":"","token":"","idServer":"","publicKey":"",)"
            R"("relayServer":"","deviceId":"","keyFingerprint":""})");
}

TEST(LauncherConfigEncodeTest, EachFieldUnderItsOwnName) {
  EXPECT_EQ(encodeLauncherConfig(fullConfig()),
            R"({"mode":"managed","filename":"rustdesk-licensed-x.exe","api":"https://api.example.com",)"
            R"("token":"token-value","idServer":"id.example.com","publicKey":"public-key",)"
            R"("relayServer":"relay.example.com","deviceId":"device-1","keyFingerprint":"fingerprint"})");
}

TEST(LauncherConfigRoundTripTest, WrittenRecordReadsBackEqual) {
  LauncherConfig config = fullConfig();
  config.token = "<script>&amp;</script>";
  config.idServer = "line\xE2\x80\xA8paragraph\xE2\x80\xA9";
  config.publicKey = "quote\" backslash\\ tab\t nul" + std::string(1, '\0');
  config.relayServer = "\xC3\xA9\xF0\x9F\x98\x80";
  config.filename = R"(C:\ProgramData\DrovanixDesk\Enrollment\rustdesk.msi)";
  const Result<LauncherConfig> decoded = decodeLauncherConfig(encodeLauncherConfig(config));
  ASSERT_TRUE(decoded.ok()) << decoded.error().text();
  EXPECT_EQ(decoded.value(), config);
}

struct DecodeCase {
  const char* name;
  std::string json;
  LauncherConfig expected;
};

class LauncherConfigDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(LauncherConfigDecodeTest, FillsAFreshRecord) {
  const Result<LauncherConfig> decoded = decodeLauncherConfig(GetParam().json);
  ASSERT_TRUE(decoded.ok()) << decoded.error().text();
  EXPECT_EQ(decoded.value(), GetParam().expected);
}

LauncherConfig onlyMode(std::string mode) {
  LauncherConfig config;
  config.mode = std::move(mode);
  return config;
}

LauncherConfig modeAndToken(std::string mode, std::string token) {
  LauncherConfig config = onlyMode(std::move(mode));
  config.token = std::move(token);
  return config;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LauncherConfigDecodeTest,
    ::testing::Values(
        DecodeCase{"AllNineMembers",
                   R"({"mode":"managed","filename":"rustdesk-licensed-x.exe","api":"https://api.example.com",)"
                   R"("token":"token-value","idServer":"id.example.com","publicKey":"public-key",)"
                   R"("relayServer":"relay.example.com","deviceId":"device-1","keyFingerprint":"fingerprint"})",
                   fullConfig()},
        DecodeCase{"AbsentMembersStayEmpty", R"({"mode":"credentials"})", onlyMode("credentials")},
        DecodeCase{"EmptyObject", "{}", LauncherConfig()},
        DecodeCase{"TopLevelNull", "null", LauncherConfig()},
        DecodeCase{"AllCapitals",
                   R"({"MODE":"managed","FILENAME":"rustdesk-licensed-x.exe","API":"https://api.example.com",)"
                   R"("TOKEN":"token-value","IDSERVER":"id.example.com","PUBLICKEY":"public-key",)"
                   R"("RELAYSERVER":"relay.example.com","DEVICEID":"device-1","KEYFINGERPRINT":"fingerprint"})",
                   fullConfig()},
        DecodeCase{"LeadingCapital",
                   R"({"Mode":"managed","Filename":"rustdesk-licensed-x.exe","Api":"https://api.example.com",)"
                   R"("Token":"token-value","IdServer":"id.example.com","PublicKey":"public-key",)"
                   R"("RelayServer":"relay.example.com","DeviceId":"device-1","KeyFingerprint":"fingerprint"})",
                   fullConfig()},
        DecodeCase{"ModeValueKeepsItsCase", R"({"mode":"Managed"})", onlyMode("Managed")},
        DecodeCase{"UnderscoreOrDashIsAnotherMember",
                   R"({"mode":"managed","id_server":"a","id-server":"b","_token":"c","key_fingerprint":"d"})",
                   onlyMode("managed")},
        DecodeCase{"UnknownMembersIgnored", R"({"mode":"managed","extra":{"token":"x"},"list":[1,"y"],"n":3})",
                   onlyMode("managed")},
        DecodeCase{"LastOccurrenceWins", R"({"mode":"managed","token":"first","Token":"second"})",
                   modeAndToken("managed", "second")},
        DecodeCase{"NullKeepsEarlierValue", R"({"mode":"managed","token":"first","token":null})",
                   modeAndToken("managed", "first")},
        DecodeCase{"KelvinSignInName", "{\"mode\":\"managed\",\"\xE2\x84\xAA" "eyFingerprint\":\"k\"}",
                   [] {
                     LauncherConfig config = onlyMode("managed");
                     config.keyFingerprint = "k";
                     return config;
                   }()}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

class LauncherConfigRejectTest : public ::testing::TestWithParam<std::string> {};

TEST_P(LauncherConfigRejectTest, Fails) {
  const Result<LauncherConfig> decoded = decodeLauncherConfig(GetParam());
  ASSERT_FALSE(decoded.ok());
  EXPECT_FALSE(decoded.error().text().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherConfigRejectTest,
                         ::testing::Values("", "\xEF\xBB\xBF{\"mode\":\"managed\"}",
                                           R"({"mode":"managed","token":12345678901234567890123456789012})",
                                           R"({"mode":"managed","api":true})", R"({"mode":["managed"]})",
                                           R"({"mode":"managed"} x)", R"({"mode":"managed"}})",
                                           R"([{"mode":"managed"}])", R"("managed")"));

}  // namespace
}  // namespace drovanix
