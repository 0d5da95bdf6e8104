// The settings string of RustDesk file names: built by the configure tool,
// read back by --show.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "configure/rustdesk_settings.h"
#include "core/base64url.h"

namespace drovanix::configure {
namespace {

const std::string serverKey = "5Qbwsde3unUcJBtrx9ZkvUmwFNoExHzpryHuPUdqlWM=";

// The string RustDesk itself reads as host 1.1.1.1 and the key above.
constexpr const char* knownSettingsString =
    "0nI900VsFHZVBVdIlncwpHS4V0bOZ0dtVldrpVO4JHdCp0YV5WdzUGZzdnYRVjI6ISeltmIsISMuEjLx4SMiojI0N3b"
    "oJye";

TEST(SettingsStringTest, KnownVector) {
  EXPECT_EQ(encodeSettingsString({"1.1.1.1", serverKey, "", ""}), knownSettingsString);
  EXPECT_EQ(decodeSettingsString(knownSettingsString),
            (RustDeskSettings{"1.1.1.1", serverKey, "", ""}));
}

// The JSON inside, with the members in the order host, key, api, relay and
// the empty ones left out.
std::string jsonInside(const std::string& settingsString) {
  const std::optional<Bytes> json =
      decodeBase64Url(std::string(settingsString.rbegin(), settingsString.rend()));
  return json ? *json : "(not base64url)";
}

struct RoundTripCase {
  const char* name;
  RustDeskSettings settings;
  std::string json;
};

class SettingsRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(SettingsRoundTripTest, NamesCarryTheSettingsBack) {
  const RoundTripCase& c = GetParam();
  const std::string text = encodeSettingsString(c.settings);
  EXPECT_EQ(text.find('='), std::string::npos) << text;
  EXPECT_EQ(jsonInside(text), c.json);
  EXPECT_EQ(decodeSettingsString(text), c.settings);
  for (std::string_view prefix : {"rustdesk-qs-licensed-", "rustdesk-licensed-"}) {
    const std::string name = settingsFileName(prefix, c.settings);
    EXPECT_EQ(name, std::string(prefix) + text + ".exe");
    EXPECT_EQ(settingsOfFileName(name), c.settings) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsRoundTripTest,
    ::testing::Values(
        RoundTripCase{"HostAndKey",
                      {"rustdesk.example.com", serverKey, "", ""},
                      R"({"host":"rustdesk.example.com","key":")" + serverKey + R"("})"},
        RoundTripCase{"ApiAndRelay",
                      {"id.example.com:21116", serverKey, "https://api.example.com",
                       "[2001:db8::7]:21117"},
                      R"({"host":"id.example.com:21116","key":")" + serverKey +
                          R"(","api":"https://api.example.com","relay":"[2001:db8::7]:21117"})"},
        RoundTripCase{"RelayWithoutApi",
                      {"10.0.0.1", serverKey, "", "relay.example.com"},
                      R"({"host":"10.0.0.1","key":")" + serverKey +
                          R"(","relay":"relay.example.com"})"},
        // Every length of the JSON modulo 3, so that the string ends on
        // each kind of partial group.
        RoundTripCase{"OneByteLonger", {"h1", "k", "", ""}, R"({"host":"h1","key":"k"})"},
        RoundTripCase{"TwoBytesLonger", {"h12", "k", "", ""}, R"({"host":"h12","key":"k"})"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(SettingsOfFileNameTest, PrefixAndExtensionInAnyCase) {
  const RustDeskSettings settings{"1.1.1.1", serverKey, "", ""};
  EXPECT_EQ(settingsOfFileName(std::string("RustDesk-QS-Licensed-") + knownSettingsString + ".EXE"),
            settings);
  EXPECT_EQ(settingsOfFileName(std::string("RUSTDESK-LICENSED-") + knownSettingsString + ".exe"),
            settings);
}

// A settings string for `json`, which need not be a settings object.
std::string settingsStringOf(const std::string& json) {
  const std::string text = encodeBase64Url(json);
  return std::string(text.rbegin(), text.rend());
}

TEST(SettingsOfFileNameTest, NamesWithoutReadableSettings) {
  for (const std::string& name : {
           std::string("rustdesk-qs-licensed-host=rustdesk.example.test,key=demo.exe"),
           std::string("rustdesk-qs-licensed-.exe"),
           std::string("rustdesk-qs-licensed-c2V0dGluZ3M.exe"),          // "settings", not reversed
           std::string("rustdesk-qs-licensed-") + knownSettingsString,    // no extension
           std::string("rustdesk-") + knownSettingsString + ".exe",       // no known prefix
           "rustdesk-qs-licensed-" + std::string(knownSettingsString).substr(1) + ".exe",
           "rustdesk-qs-licensed-" + encodeSettingsString({"", serverKey, "", ""}) + ".exe",
           "rustdesk-qs-licensed-" + settingsStringOf("null") + ".exe",
           "rustdesk-qs-licensed-" + settingsStringOf(R"(["host","1.1.1.1"])") + ".exe",
           "rustdesk-qs-licensed-" + settingsStringOf(R"({"host":1})") + ".exe",
       }) {
    EXPECT_EQ(settingsOfFileName(name), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace drovanix::configure
