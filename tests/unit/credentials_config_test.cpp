#include "core/credentials_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace drovanix {
namespace {

const std::string goodFingerprint =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A configuration that passes every rule; each case changes one field.
// The fields credentials mode does not read hold values no mode accepts.
LauncherConfig validCredentialConfig() {
  LauncherConfig config;
  config.mode = "credentials";
  config.filename = "not an exe name";
  config.api = "https://api.example.com";
  config.token = std::string(48, 't');
  config.idServer = "::bad::";
  config.publicKey = "\n";
  config.relayServer = "http://";
  config.deviceId = "device-1";
  config.keyFingerprint = goodFingerprint;
  return config;
}

struct ValidationCase {
  const char* name;
  std::function<void(LauncherConfig&)> change;
  bool accepted;

  friend void PrintTo(const ValidationCase& c, std::ostream* out) { *out << c.name; }
};

class CredentialValidationTest : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(CredentialValidationTest, AppliesTheRulesWithOneText) {
  LauncherConfig config = validCredentialConfig();
  GetParam().change(config);
  const Error error = validateCredentialConfig(config);
  if (GetParam().accepted) {
    EXPECT_FALSE(error) << error.text();
  } else {
    ASSERT_TRUE(error);
    EXPECT_EQ(error.text(), "credential helper configuration is invalid");
  }
}

ValidationCase api(const char* name, const std::string& value, bool accepted) {
  return {name, [value](LauncherConfig& c) { c.api = value; }, accepted};
}
ValidationCase token(const char* name, const std::string& value, bool accepted) {
  return {name, [value](LauncherConfig& c) { c.token = value; }, accepted};
}
ValidationCase deviceId(const char* name, const std::string& value, bool accepted) {
  return {name, [value](LauncherConfig& c) { c.deviceId = value; }, accepted};
}
ValidationCase fingerprint(const char* name, const std::string& value, bool accepted) {
  return {name, [value](LauncherConfig& c) { c.keyFingerprint = value; }, accepted};
}

std::string repeated(const std::string& unit, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CredentialValidationTest,
    ::testing::Values(
        ValidationCase{"Baseline", [](LauncherConfig&) {}, true},
        api("HostOnly", "https://api.example.com", true),
        api("TrailingSlash", "https://api.example.com/", true),
        api("SchemeInCapitals", "HTTPS://api.example.com", true),
        api("WithPort", "https://api.example.com:8443/", true),
        api("BareQuestionMark", "https://api.example.com/?", true),
        api("BareNumberSign", "https://api.example.com#", true),
        api("Http", "http://api.example.com", false),
        api("HttpLocalhost", "http://localhost", false),
        api("HttpLoopback", "http://127.0.0.1:8080/", false),
        api("OtherScheme", "ftp://api.example.com", false),
        api("NoScheme", "api.example.com", false),
        api("Empty", "", false),
        api("EmptyHost", "https:///", false),
        api("Path", "https://api.example.com/v1", false),
        api("DoubleSlash", "https://api.example.com//", false),
        api("EncodedSecondSlash", "https://api.example.com/%2F", false),
        api("Query", "https://api.example.com/?a=1", false),
        api("Fragment", "https://api.example.com/#top", false),
        api("EmptyUserInfo", "https://@api.example.com", false),
        api("UserInfo", "https://user:secret@api.example.com", false),
        api("PortNotDigits", "https://api.example.com:https", false),
        token("Token31Bytes", std::string(31, 't'), false),
        token("Token32Bytes", std::string(32, 't'), true),
        token("Token128Bytes", std::string(128, 't'), true),
        token("Token129Bytes", std::string(129, 't'), false),
        token("Token20CharactersOf40Bytes", repeated("\xC3\xA9", 20), true),
        token("Token16CharactersOf32Bytes", repeated("\xC3\xA9", 16), true),
        token("Token65CharactersOf130Bytes", repeated("\xC3\xA9", 65), false),
        deviceId("EmptyDevice", "", false),
        deviceId("Device1Byte", "d", true),
        deviceId("Device64Bytes", std::string(64, 'd'), true),
        deviceId("Device65Bytes", std::string(65, 'd'), false),
        deviceId("Device33CharactersOf66Bytes", repeated("\xC3\xA9", 33), false),
        fingerprint("Fingerprint64LowerHex", goodFingerprint, true),
        fingerprint("FingerprintUpperCase",
                    "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", false),
        fingerprint("FingerprintOneUpperDigit", "A" + goodFingerprint.substr(1), false),
        fingerprint("Fingerprint63Digits", goodFingerprint.substr(1), false),
        fingerprint("Fingerprint65Digits", goodFingerprint + "0", false),
        fingerprint("FingerprintTrailingLineBreak", goodFingerprint + "\n", false),
        fingerprint("FingerprintLineBreakInstead", goodFingerprint.substr(1) + "\n", false),
        fingerprint("FingerprintNonHexLetter", "g" + goodFingerprint.substr(1), false),
        fingerprint("FingerprintEmpty", "", false)),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- "update.json" as the helper writes it ----

struct RecoveryDocumentCase {
  const char* name;
  std::string document;
  bool readable;
  std::string phase;
  bool recoveryRequired;

  friend void PrintTo(const RecoveryDocumentCase& c, std::ostream* out) { *out << c.name; }
};

class UpdateRecoveryDecodeTest : public ::testing::TestWithParam<RecoveryDocumentCase> {};

TEST_P(UpdateRecoveryDecodeTest, ReadsTheTwoMembers) {
  const RecoveryDocumentCase& c = GetParam();
  Result<UpdateRecoveryState> state = decodeUpdateRecoveryState(c.document);
  ASSERT_EQ(state.ok(), c.readable) << state.error().text();
  if (state.ok()) {
    EXPECT_EQ(state.value().phase, c.phase);
    EXPECT_EQ(state.value().recoveryRequired, c.recoveryRequired);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, UpdateRecoveryDecodeTest,
    ::testing::Values(
        RecoveryDocumentCase{"EmptyObject", "{}", true, "", false},
        RecoveryDocumentCase{"TopLevelNull", " null ", true, "", false},
        RecoveryDocumentCase{"BothMembers", R"({"phase":"installing","recoveryRequired":true})",
                             true, "installing", true},
        RecoveryDocumentCase{"NamesInCapitals", R"({"PHASE":"reboot_required","RECOVERYREQUIRED":true})",
                             true, "reboot_required", true},
        RecoveryDocumentCase{"NullMembers", R"({"phase":null,"recoveryRequired":null})", true, "",
                             false},
        RecoveryDocumentCase{"UnknownMembersSkipped",
                             R"({"version":3,"phase":"idle","steps":[1,{"a":2}]})", true, "idle",
                             false},
        // The helper's document may nest to any depth.
        RecoveryDocumentCase{"DeeplyNestedUnknownMember",
                             R"({"history":)" + std::string(100000, '[') + std::string(100000, ']') +
                                 R"(,"phase":"installing"})",
                             true, "installing", false},
        RecoveryDocumentCase{"LastRepeatWins",
                             R"({"phase":"installing","phase":"done","recoveryRequired":true,"recoveryRequired":false})",
                             true, "done", false},
        RecoveryDocumentCase{"Empty", "", false, "", false},
        RecoveryDocumentCase{"ByteOrderMark", "\xEF\xBB\xBF{}", false, "", false},
        RecoveryDocumentCase{"Array", "[]", false, "", false},
        RecoveryDocumentCase{"Text", R"("installing")", false, "", false},
        RecoveryDocumentCase{"NumberPhase", R"({"phase":1})", false, "", false},
        RecoveryDocumentCase{"TextFlag", R"({"recoveryRequired":"true"})", false, "", false},
        RecoveryDocumentCase{"TrailingText", R"({"phase":"idle"} {})", false, "", false},
        RecoveryDocumentCase{"Truncated", R"({"phase":"idle")", false, "", false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct BlockingCase {
  const char* name;
  UpdateRecoveryState state;
  bool blocks;

  friend void PrintTo(const BlockingCase& c, std::ostream* out) { *out << c.name; }
};

class BlocksReplacementTest : public ::testing::TestWithParam<BlockingCase> {};

TEST_P(BlocksReplacementTest, BlocksOnlyUnfinishedUpdates) {
  EXPECT_EQ(blocksReplacement(GetParam().state), GetParam().blocks);
}

INSTANTIATE_TEST_SUITE_P(
    States, BlocksReplacementTest,
    ::testing::Values(BlockingCase{"Empty", {"", false}, false},
                      BlockingCase{"Installing", {"installing", false}, true},
                      BlockingCase{"RebootRequired", {"reboot_required", false}, true},
                      BlockingCase{"RecoveryRequired", {"", true}, true},
                      BlockingCase{"RecoveryRequiredWhenDone", {"done", true}, true},
                      BlockingCase{"InstallingCapitalised", {"Installing", false}, false},
                      BlockingCase{"RebootRequiredCapitals", {"REBOOT_REQUIRED", false}, false},
                      BlockingCase{"InstallingWithSpace", {"installing ", false}, false},
                      BlockingCase{"RebootRequiredDashed", {"reboot-required", false}, false},
                      BlockingCase{"Installed", {"installed", false}, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace drovanix
