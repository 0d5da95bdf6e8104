// What the configure tool refuses to build a RustDesk file name from.
#include <gtest/gtest.h>

#include <string>

#include "configure/server_settings_check.h"

namespace drovanix::configure {
namespace {

const std::string serverKey = "5Qbwsde3unUcJBtrx9ZkvUmwFNoExHzpryHuPUdqlWM=";

RustDeskSettings withHost(std::string host) { return {std::move(host), serverKey, "", ""}; }
RustDeskSettings withKey(std::string key) { return {"rustdesk.example.com", std::move(key), "", ""}; }

TEST(ServerSettingsCheckTest, HostsAndKeysAsServersGiveThem) {
  for (const RustDeskSettings& settings :
       {withHost("rustdesk.example.com"), withHost("1.1.1.1"), withHost("id.example.com:21116"),
        withHost("[2001:db8::1]"), withHost("[2001:db8::1]:21116"),
        RustDeskSettings{"h.example", serverKey, "https://api.example.com:21114", "relay.example"},
        RustDeskSettings{"h.example", serverKey, "http://10.0.0.5", ""},
        withKey("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="),
        withKey("+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/8=")}) {
    EXPECT_FALSE(checkServerSettings(settings)) << settings.host << " " << settings.key;
  }
}

const std::string keyHelp =
    " is not the base64 text of a 32-byte public key (44 characters ending in \"=\"); it is in "
    "the file id_ed25519.pub in the RustDesk server's data directory, and hbbs prints it when "
    "it starts";
const std::string hostAlone = "; give the host name or address alone (HOST, HOST:PORT or [IPv6]:PORT)";

struct RefusedCase {
  const char* name;
  RustDeskSettings settings;
  std::string error;
};

class ServerSettingsRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ServerSettingsRefusedTest, SaysWhatIsWrong) {
  EXPECT_EQ(checkServerSettings(GetParam().settings).text(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerSettingsRefusedTest,
    ::testing::Values(
        RefusedCase{"EmptyHost", withHost(""), "the RustDesk server host is empty"},
        RefusedCase{"HostWithScheme", withHost("https://rustdesk.example.com"),
                    "the RustDesk server host \"https://rustdesk.example.com\" has a scheme" +
                        hostAlone},
        RefusedCase{"HostWithPath", withHost("rustdesk.example.com/id"),
                    "the RustDesk server host \"rustdesk.example.com/id\" has a path" + hostAlone},
        RefusedCase{"HostWithBackslash", withHost("rustdesk\\id"),
                    "the RustDesk server host \"rustdesk\\id\" has a path" + hostAlone},
        RefusedCase{"HostWithSpace", withHost("rustdesk.example.com "),
                    "the RustDesk server host \"rustdesk.example.com \" holds a space or control "
                    "character"},
        RefusedCase{"ShortKey", withKey("cHVibGlj"), "the RustDesk server key \"cHVibGlj\"" + keyHelp},
        RefusedCase{"KeyOf33Bytes", withKey("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
                    "the RustDesk server key \"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"" +
                        keyHelp},
        RefusedCase{"KeyWithoutPadding",
                    withKey("5Qbwsde3unUcJBtrx9ZkvUmwFNoExHzpryHuPUdqlWM"),
                    "the RustDesk server key \"5Qbwsde3unUcJBtrx9ZkvUmwFNoExHzpryHuPUdqlWM\"" +
                        keyHelp},
        RefusedCase{"KeyWithAWrongCharacter",
                    withKey("5Qbwsde3unUcJBtrx9ZkvUmwFNoExHzpryHuPUdql*M="),
                    "the RustDesk server key \"5Qbwsde3unUcJBtrx9ZkvUmwFNoExHzpryHuPUdql*M=\"" +
                        keyHelp},
        // 48 characters: four line breaks, as a key copied from a wrapped
        // text would hold them.
        RefusedCase{"KeyWithLineBreaks",
                    withKey("5Qbwsde3unUc\nJBtrx9ZkvUmw\nFNoExHzpryHu\nPUdqlW\nM="),
                    "the RustDesk server key \"5Qbwsde3unUc\nJBtrx9ZkvUmw\nFNoExHzpryHu\nPUdqlW\nM=\"" +
                        keyHelp},
        RefusedCase{"KeyInTheUrlSafeAlphabet",
                    withKey("-_bwsde3unUcJBtrx9ZkvUmwFNoExHzpryHuPUdqlWM="),
                    "the RustDesk server key \"-_bwsde3unUcJBtrx9ZkvUmwFNoExHzpryHuPUdqlWM=\"" +
                        keyHelp},
        RefusedCase{"KeyWithPaddingInside",
                    withKey("5Qbwsde3unUcJBtrx9ZkvUmwFNoE=zpryHuPUdqlWM="),
                    "the RustDesk server key \"5Qbwsde3unUcJBtrx9ZkvUmwFNoE=zpryHuPUdqlWM=\"" +
                        keyHelp},
        RefusedCase{"ApiWithoutScheme",
                    RustDeskSettings{"h.example", serverKey, "api.example.com", ""},
                    "the RustDesk API address \"api.example.com\" is not an http or https URL "
                    "with a host"},
        RefusedCase{"RelayWithScheme",
                    RustDeskSettings{"h.example", serverKey, "", "rs://relay.example"},
                    "the relay host \"rs://relay.example\" has a scheme" + hostAlone}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace drovanix::configure
