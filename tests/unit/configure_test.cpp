/*
 * Exercises the configure tool end to end on a scratch directory and on in-memory launcher images.
 * It covers writing a configured copy of a launcher and refusing bad configurations or inputs. It
 * covers placing and key-signing the configuration around a signed image's certificate table,
 * describing a launcher's configurations for --show, parsing the command line, and running the
 * whole tool with captured streams. Most write tests build a WriteRequest through the
 * ConfigureFilesTest fixture, call writeConfiguredCopy, then decode the copy with readAsLauncher
 * and compare it to the LauncherConfig given. Refusal tests list the scratch directory afterwards
 * to show that no copy or leftover file appeared. Parameterised suites keep each case's name,
 * input and exact expected text together.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "configure/config_signature.h"
#include "configure/configuration.h"
#include "configure/configuration_key.h"
#include "configure/files.h"
#include "configure/launcher_image.h"
#include "configure/options.h"
#include "configure/rustdesk_settings.h"
#include "configure/show.h"
#include "configure/tool.h"
#include "configure/tool_crypto.h"
#include "core/trailer.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/scratch_directory.h"
#include "tests/unit/test_images.h"
#include "tests/unit/test_keys.h"

namespace drovanix::configure {
namespace {

namespace fs = std::filesystem;
using testing::get32;
using testing::put32;
using testing::quickSupportConfig;
using testing::readAsLauncher;
using testing::securityEntry;

// The small launcher image that ConfigureFilesTest writes as launcher.exe; copies are compared
// against it byte for byte, so the tests rely on it staying unchanged.
const Bytes& launcherImage = testing::smallLauncherImage();

// Passes the quick-support filename check; the refused cases show that the managed prefix
// rustdesk-licensed- or a leading folder fails that check, while the same prefix in capitals
// passes.
const std::string quickName = "rustdesk-qs-licensed-c2V0dGluZ3M.exe";
// Forty bytes long, which the masked show output reports as "(40 bytes)"; managed validation
// accepts it, while "short" is refused as a managed token.
const std::string token = "0123456789abcdef0123456789abcdef01234567";

// A managed configuration that passes validation. The filename is given explicitly, so the tool
// keeps it as written and does not build a name from the server settings, which would reject the
// short publicKey.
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

// A credentials configuration that passes validation: an https API, the 40-byte token, a device id
// and 64 lowercase hex characters as fingerprint. The same characters in upper case are refused,
// and filename, idServer, publicKey and relayServer stay empty.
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
  // Each test starts with launcher.exe as the only file, which the refusal tests depend on when
  // they list the directory afterwards.
  void SetUp() override {
    ScratchDirectoryTest::SetUp();
    writeBytes("launcher.exe", launcherImage);
  }

  // Writes from the named input into copy.exe in the scratch directory; the config is taken by
  // value and moved in, so callers can pass temporaries built by managed() or a lambda.
  WriteRequest request(LauncherConfig config, const std::string& input = "launcher.exe") const {
    WriteRequest out;
    out.input = path(input);
    out.output = path("copy.exe");
    out.config = std::move(config);
    return out;
  }

  // Leaves the request's config empty and points configFile at the JSON, so the configuration can
  // only come from the file; config.json stays in the directory, which the JSON refusal test
  // expects to see.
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
  // The trailer magic the copy must end with: V1 for a quick-support name, V2 for managed and
  // credentials records.
  std::string_view magic;
};

class ConfigureRoundTripTest : public ConfigureFilesTest,
                               public ::testing::WithParamInterface<RoundTripCase> {};

// Checks four things: the copy starts with the launcher bytes, ends with the expected magic,
// decodes to exactly the configuration written, and the input file still holds the launcher bytes.
TEST_P(ConfigureRoundTripTest, LauncherReadsBackTheConfiguration) {
  const RoundTripCase& c = GetParam();
  Error error = writeConfiguredCopy(request(c.config));
  ASSERT_FALSE(error) << error.text();

  const Bytes copy = readBytes("copy.exe");
  // On an unsigned image the configuration is only appended; no byte of the launcher itself
  // changes.
  EXPECT_EQ(copy.substr(0, launcherImage.size()), launcherImage);
  EXPECT_TRUE(copy.ends_with(c.magic));
  Result<LauncherConfig> read = readAsLauncher(copy);
  ASSERT_TRUE(read.ok()) << read.error().text();
  EXPECT_EQ(read.value(), c.config);
  // Writing a copy must leave the input file as it was.
  EXPECT_EQ(readBytes("launcher.exe"), launcherImage);
}

// QuickSupportLargestName reaches the limit exactly: 21 prefix bytes, 16359 of 'a' and 4 of ".exe"
// make a 16384-byte V1 payload. The non-ASCII case holds well-formed two- and four-byte UTF-8
// sequences, which pass, unlike the malformed ones among the refused cases. The escapes case puts
// a quote, backslash, angle brackets, ampersand and newline into the token to show that the V2
// encoding carries them through.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigureRoundTripTest,
    ::testing::Values(
        RoundTripCase{"QuickSupport", quickSupportConfig(quickName), trailerMagicV1},
        RoundTripCase{"QuickSupportInCapitals", quickSupportConfig("RUSTDESK-QS-LICENSED-X.EXE"),
                      trailerMagicV1},
        RoundTripCase{"QuickSupportNonAscii",
                      quickSupportConfig("rustdesk-qs-licensed-caf\xC3\xA9-\xF0\x9F\x98\x80.exe"),
                      trailerMagicV1},
        RoundTripCase{"QuickSupportLargestName",
                      quickSupportConfig("rustdesk-qs-licensed-" + std::string(16359, 'a') + ".exe"),
                      trailerMagicV1},
        RoundTripCase{"Managed", managed(), trailerMagicV2},
        RoundTripCase{"ManagedWithoutRelay",
                      [] {
                        LauncherConfig config = managed();
                        // relayServer may be empty in managed mode and still round-trips.
                        config.relayServer.clear();
                        return config;
                      }(),
                      trailerMagicV2},
        RoundTripCase{"ManagedWithCharactersJsonEscapes",
                      [] {
                        LauncherConfig config = managed();
                        // The token still passes validation with these characters appended, so
                        // only their encoding is under test.
                        config.token = token + "<\"\\&>\n";
                        return config;
                      }(),
                      trailerMagicV2},
        RoundTripCase{"Credentials", credentials(), trailerMagicV2}),
    [](const auto& testCase) { return testCase.param.name; });

// The member named "MODE" in capitals still sets the mode, since the result equals credentials();
// the unknown "comment" member is dropped.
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
  // The complete error text, compared exactly.
  std::string error;
};

class ConfigureRefusedTest : public ConfigureFilesTest,
                             public ::testing::WithParamInterface<RefusedCase> {};

// A refusal leaves only launcher.exe: no copy and no partial or temporary file beside it.
TEST_P(ConfigureRefusedTest, NothingIsWritten) {
  Error error = writeConfiguredCopy(request(GetParam().config));
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text(), GetParam().error);
  EXPECT_EQ(entries(), std::vector<std::string>{"launcher.exe"});
}

// Returns a copy of config with one string field replaced, picked by pointer to member, so a case
// can start from a valid configuration and break just one field.
LauncherConfig with(LauncherConfig config, std::string LauncherConfig::*field, std::string value) {
  config.*field = std::move(value);
  return config;
}

// UTF-8 byte offsets point at the first bad byte: after the 21-byte prefix and "caf" the lone lead
// byte sits at 24; the surrogate's first byte directly follows the prefix at 21; after the 18-byte
// managed prefix the overlong byte sits at 18. A 16385-byte name is one over the 16384 limit. With
// 16384 relay bytes the managed record encodes to 16637, so its other fields and framing add 253
// bytes. The mode is compared case-sensitively.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigureRefusedTest,
    ::testing::Values(
        RefusedCase{"QuickSupportManagedPrefix", quickSupportConfig("rustdesk-licensed-x.exe"),
                    "configuration is invalid: configured RustDesk filename is invalid"},
        RefusedCase{"QuickSupportFolder", quickSupportConfig("..\\" + quickName),
                    "configuration is invalid: configured RustDesk filename is invalid"},
        // Windows would run RustDesk under the name with U+FFFD in place of
        // the bad bytes: a lone lead byte, a surrogate, an overlong form.
        RefusedCase{"QuickSupportTruncatedUtf8", quickSupportConfig("rustdesk-qs-licensed-caf\xC3.exe"),
                    "configuration is invalid: the RustDesk file name is not valid UTF-8 at byte "
                    "24; Windows would run RustDesk under another name"},
        RefusedCase{"QuickSupportSurrogate",
                    quickSupportConfig("rustdesk-qs-licensed-\xED\xA0\x80.exe"),
                    "configuration is invalid: the RustDesk file name is not valid UTF-8 at byte "
                    "21; Windows would run RustDesk under another name"},
        RefusedCase{"ManagedOverlongSlash",
                    with(managed(), &LauncherConfig::filename, "rustdesk-licensed-\xC0\xAF.exe"),
                    "configuration is invalid: the RustDesk file name is not valid UTF-8 at byte "
                    "18; Windows would run RustDesk under another name"},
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
  // A prefix of the error text; parse failures add the parser's own detail after it.
  std::string error;
};

class ConfigureRefusedJsonTest : public ConfigureFilesTest,
                                 public ::testing::WithParamInterface<RefusedJsonCase> {};

// Only the start of the message is compared, and config.json and launcher.exe must be all that
// remain.
TEST_P(ConfigureRefusedJsonTest, NothingIsWritten) {
  Error error = writeConfiguredCopy(requestFromJson(GetParam().json));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error.text().starts_with(GetParam().error)) << error.text();
  EXPECT_EQ(entries(), (std::vector<std::string>{"config.json", "launcher.exe"}));
}

// A quick-support record has no JSON form, and a missing mode gets the same message as a wrong
// one. A trailing comma, a number where a string belongs and a leading UTF-8 byte order mark all
// fail parsing. With both the API URL and the token bad, the API URL is the one reported, so that
// check runs first.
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
  // The first copy ends with a V1 quick-support trailer; configuring that copy again must strip it
  // instead of appending after it.
  ASSERT_FALSE(writeConfiguredCopy(request(quickSupportConfig(quickName))));
  fs::rename(directory_ / "copy.exe", directory_ / "configured.exe");

  ASSERT_FALSE(writeConfiguredCopy(request(managed(), "configured.exe")));
  Result<Bytes> trailer = trailerFor(managed());
  ASSERT_TRUE(trailer.ok());
  // The result is the bare launcher plus the one new trailer, so nothing of the old trailer
  // remains.
  EXPECT_EQ(readBytes("copy.exe"), launcherImage + trailer.value());
}

TEST_F(ConfigureFilesTest, StackedTrailersAreAllRemoved) {
  // Two trailers stacked, V2 then V1; both must be removed before the new trailer is appended.
  writeBytes("stacked.exe", launcherImage + encodeTrailer(encodeLauncherConfig(managed()), trailerMagicV2) +
                                encodeTrailer(quickName, trailerMagicV1));
  ASSERT_FALSE(writeConfiguredCopy(request(credentials(), "stacked.exe")));
  Result<Bytes> trailer = trailerFor(credentials());
  ASSERT_TRUE(trailer.ok());
  EXPECT_EQ(readBytes("copy.exe"), launcherImage + trailer.value());
}

TEST_F(ConfigureFilesTest, DamagedTrailerIsRefused) {
  // Four zero bytes followed by the V2 magic; the tool reports the trailer's length as invalid and
  // names the input path.
  Bytes damaged = launcherImage + Bytes("\0\0\0\0", 4) + Bytes(trailerMagicV2);
  writeBytes("damaged.exe", damaged);
  Error error = writeConfiguredCopy(request(quickSupportConfig(quickName), "damaged.exe"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text(), "configure " + path("damaged.exe") +
                              ": the launcher's configuration trailer is damaged: launcher "
                              "configuration length is invalid");
  // Once the input is refused, no copy is created.
  EXPECT_FALSE(fs::exists(directory_ / "copy.exe"));
}

TEST_F(ConfigureFilesTest, InputThatIsNoExecutableIsRefused) {
  // Text too short for a DOS header, so the input is checked as an executable before anything is
  // written.
  writeBytes("notes.txt", "just text");
  Error error = writeConfiguredCopy(request(quickSupportConfig(quickName), "notes.txt"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text(),
            "configure " + path("notes.txt") + ": executable is too short for a DOS header");
  EXPECT_FALSE(fs::exists(directory_ / "copy.exe"));
}

// ------------------------------------------------- signed launchers and keys

const Bytes keyLauncher =
    testing::withConfigurationKeyRecord(launcherImage, testing::configurationKeyPoint());

// Where a written configuration went, what the copy ends with, and whether
// the launcher acts on it.
struct PlaceCase {
  std::string name;
  Bytes launcher;
  // Whether the write passes --config-key, which adds a configuration-key signature block after
  // the trailer.
  bool withKey;
  // Whether the trailer is expected inside the certificate table of a signed image rather than
  // appended to an unsigned one.
  bool inCertificateTable;
  std::string launcherSays;  // empty: it runs the configuration
};

class ConfigurePlaceTest : public ConfigureFilesTest,
                           public ::testing::WithParamInterface<PlaceCase> {};

// Finds the trailer by counting back from the end of the copy. With a key, the last 82 bytes are
// the signature block, so the trailer ends 82 bytes before the end; without one it ends at the
// end.
TEST_P(ConfigurePlaceTest, CopyEndsWithTheConfigurationAndItsSignature) {
  const PlaceCase& c = GetParam();
  writeBytes("input.exe", c.launcher);
  writeBytes("key.pem", testing::configurationKeyPem);
  WriteRequest write = request(managed(), "input.exe");
  if (c.withKey) write.configKey = path("key.pem");
  Error error = writeConfiguredCopy(write);
  ASSERT_FALSE(error) << error.text();

  const Bytes copy = readBytes("copy.exe");
  Result<Bytes> trailer = trailerFor(managed());
  ASSERT_TRUE(trailer.ok());
  // 64 signature bytes followed by the 18 characters of "DROVANIX_SIGNED_V1".
  const std::size_t blockSize = c.withKey ? 64 + 18 : 0;
  ASSERT_GE(copy.size(), trailer.value().size() + blockSize);
  const std::size_t trailerAt = copy.size() - blockSize - trailer.value().size();
  EXPECT_EQ(copy.substr(trailerAt, trailer.value().size()), trailer.value());
  if (c.withKey) {
    // The signature covers the trailer bytes alone and must verify with OpenSSL against the
    // configuration key's public point.
    EXPECT_TRUE(testing::opensslVerifies(testing::configurationKeyPoint(), trailer.value(),
                                         copy.substr(copy.size() - blockSize, 64)));
    EXPECT_TRUE(copy.ends_with("DROVANIX_SIGNED_V1"));
  }
  // The security directory entry: its first word is the certificate table's offset, and the next
  // word, which the test reads as the table size, sits 4 bytes after it; an unsigned image has
  // offset 0.
  const std::uint32_t table = get32(copy, securityEntry);
  if (c.inCertificateTable) {
    // The table, which the signature does not cover, runs to the end of the
    // file; in front of it only the table's size has changed.
    EXPECT_EQ(table + get32(copy, securityEntry + 4), copy.size());
    // Rebuilds what the front of the copy should be: the input up to the table, with only the size
    // word changed to the copy's new size.
    Bytes expected = c.launcher.substr(0, table);
    put32(expected, securityEntry + 4, get32(copy, securityEntry + 4));
    EXPECT_EQ(copy.substr(0, table), expected);
  } else {
    // Unsigned input has no table, and everything before the trailer is the input unchanged.
    EXPECT_EQ(table, 0u);
    EXPECT_EQ(copy.substr(0, trailerAt), c.launcher);
  }

  testing::FakePlatform fake;
  // The fake platform acts as the launcher, holding the key read from the input launcher; the read
  // succeeds even for a launcher built without a key, which the UnsignedAppended case needs.
  const Result<Bytes> key = builtInConfigurationKey(c.launcher);
  ASSERT_TRUE(key.ok());
  fake.platform().configurationKey = key.value();
  Result<LauncherConfig> read = readAsLauncher(fake, copy);
  if (c.launcherSays.empty()) {
    ASSERT_TRUE(read.ok()) << read.error().text();
    EXPECT_EQ(read.value(), managed());
  } else {
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().text(), c.launcherSays);
  }
}

// UnsignedWithKeyBuiltInAppended writes the configuration without signing it, so a key-built
// launcher refuses it. In the last case the signed image already carries a V1 quick-support
// trailer inside its signature, yet the key-signed managed configuration added to the table is the
// one read back.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigurePlaceTest,
    ::testing::Values(
        PlaceCase{"UnsignedAppended", launcherImage, false, false, ""},
        // Acted on only once the copy is signed, with the configuration in
        // the signed bytes.
        PlaceCase{"UnsignedWithKeyBuiltInAppended", keyLauncher, false, false,
                  "launcher configuration is not signed with the configuration key"},
        PlaceCase{"UnsignedKeySignedAppended", keyLauncher, true, false, ""},
        PlaceCase{"SignedKeySignedInCertificateTable", testing::signedImage(keyLauncher), true,
                  true, ""},
        // The key's holder chose the later one.
        PlaceCase{"KeySignedOneIsAddedAndWinsOverTheSignedIn",
                  testing::signedImage(keyLauncher + testing::v1Trailer(quickName)), true, true,
                  ""}),
    [](const auto& testCase) { return testCase.param.name; });

struct KeyRefusedCase {
  std::string name;
  Bytes launcher;
  Bytes key;  // the PEM file's content; empty: no --config-key
  std::string error;  // "{key}" stands for the key file's path
};

class ConfigureKeyRefusedTest : public ConfigureFilesTest,
                                public ::testing::WithParamInterface<KeyRefusedCase> {};

// Every refusal names the input file and leaves no copy behind.
TEST_P(ConfigureKeyRefusedTest, NothingIsWritten) {
  const KeyRefusedCase& c = GetParam();
  writeBytes("input.exe", c.launcher);
  WriteRequest write = request(quickSupportConfig(quickName), "input.exe");
  if (!c.key.empty()) {
    writeBytes("key.pem", c.key);
    write.configKey = path("key.pem");
  }
  Error error = writeConfiguredCopy(write);
  ASSERT_TRUE(error);
  std::string expected = "configure " + path("input.exe") + ": " + c.error;
  const std::size_t keyPath = expected.find("{key}");
  // Puts the scratch key path in place of the five-character "{key}" placeholder.
  if (keyPath != std::string::npos) expected.replace(keyPath, 5, path("key.pem"));
  EXPECT_EQ(error.text(), expected);
  EXPECT_FALSE(fs::exists(directory_ / "copy.exe"));
}

// Shared by the three cases that configure a signed launcher without --config-key: plainly signed,
// key-built but given no key, and configured before signing.
const std::string signedWithoutKey =
    "the launcher is signed, and it does not act on a configuration added outside its "
    "signature; configure the unsigned launcher and sign the copy, or build the launcher with a "
    "configuration key (DROVANIX_CONFIG_PUBLIC_KEY) and pass --config-key";

// KeyForALauncherWithoutOne fails even on an unsigned launcher, because it carries no key to check
// against. KeyThatDoesNotMatch builds its launcher with the other key point. A PEM file that holds
// no key is reported with the key file's own path.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigureKeyRefusedTest,
    ::testing::Values(
        KeyRefusedCase{"SignedWithoutKey", testing::signedImage(launcherImage), "",
                       signedWithoutKey},
        KeyRefusedCase{"SignedWithKeyBuiltInButNotGiven", testing::signedImage(keyLauncher), "",
                       signedWithoutKey},
        KeyRefusedCase{"SignedAndConfiguredBeforeSigning",
                       testing::signedImage(launcherImage + testing::v1Trailer(quickName)), "",
                       signedWithoutKey},
        KeyRefusedCase{"KeyForALauncherWithoutOne", launcherImage, testing::configurationKeyPem,
                       "the launcher carries no configuration key; --config-key needs a "
                       "launcher built with DROVANIX_CONFIG_PUBLIC_KEY"},
        KeyRefusedCase{"KeyThatDoesNotMatch",
                       testing::signedImage(testing::withConfigurationKeyRecord(
                           launcherImage, testing::otherConfigurationKeyPoint())),
                       testing::configurationKeyPem,
                       "--config-key is not the configuration key built into the launcher"},
        KeyRefusedCase{"KeyFileThatIsNoKey", keyLauncher, "not a key",
                       "--config-key {key}: not an unencrypted PEM private key"}),
    [](const auto& testCase) { return testCase.param.name; });

// Reconfiguring a key-signed copy replaces the configuration inside the certificate table instead
// of stacking a second one.
TEST_F(ConfigureFilesTest, ReconfiguringReplacesAKeySignedConfigurationWithoutGrowth) {
  writeBytes("signed.exe", testing::signedImage(keyLauncher));
  writeBytes("key.pem", testing::configurationKeyPem);
  WriteRequest first = request(managed(), "signed.exe");
  first.configKey = path("key.pem");
  ASSERT_FALSE(writeConfiguredCopy(first));
  fs::rename(directory_ / "copy.exe", directory_ / "configured.exe");
  const Bytes configured = readBytes("configured.exe");

  // The same configuration again, signed anew: a copy of the same size.
  WriteRequest again = first;
  // The copy from the first write becomes the input; the key and the managed configuration stay
  // the same.
  again.input = path("configured.exe");
  ASSERT_FALSE(writeConfiguredCopy(again));
  const Bytes copy = readBytes("copy.exe");
  // The same configuration gives a copy of the same size, and everything before the trailing
  // 82-byte signature block matches.
  EXPECT_EQ(copy.size(), configured.size());
  EXPECT_EQ(copy.substr(0, copy.size() - 64 - 18), configured.substr(0, copy.size() - 64 - 18));

  // A shorter one shrinks the table rather than stacking.
  WriteRequest shorter = first;
  shorter.input = path("configured.exe");
  // A quick-support V1 trailer is shorter than the managed V2 record, so the table has to shrink
  // to fit it.
  shorter.config = quickSupportConfig(quickName);
  ASSERT_FALSE(writeConfiguredCopy(shorter));
  const Bytes quick = readBytes("copy.exe");
  EXPECT_LT(quick.size(), configured.size());
  // No trace of the old V2 record remains, and the table still runs exactly to the end of the
  // file.
  EXPECT_EQ(quick.find(trailerMagicV2), std::string::npos);
  EXPECT_EQ(get32(quick, securityEntry) + get32(quick, securityEntry + 4), quick.size());
}

// Four spellings of the input are tried: the plain path, a detour through sub/.., a "." segment,
// and a hard link. Each must be refused, so the check compares the files themselves, not the text
// of the paths.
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
  // Only the input and the link's folder remain, and the input still holds the launcher bytes.
  EXPECT_EQ(entries(), (std::vector<std::string>{"launcher.exe", "sub"}));
}

TEST_F(ConfigureFilesTest, ExistingOutputIsReplacedWithNothingLeftBeside) {
  // 100000 bytes, longer than the new copy, so a copy written over this file in place would leave
  // its tail behind.
  writeBytes("copy.exe", Bytes(100000, 'o'));
  ASSERT_FALSE(writeConfiguredCopy(request(quickSupportConfig(quickName))));
  EXPECT_EQ(readBytes("copy.exe"), launcherImage + encodeTrailer(quickName, trailerMagicV1));
  // No temporary file is left beside the copy.
  EXPECT_EQ(entries(), (std::vector<std::string>{"copy.exe", "launcher.exe"}));
}

TEST_F(ConfigureFilesTest, MissingInputIsReported) {
  Error error = writeConfiguredCopy(request(quickSupportConfig(quickName), "absent.exe"));
  ASSERT_TRUE(error);
  // The error carries the system's message for the missing input.
  EXPECT_EQ(error.text(), "open " + path("absent.exe") + ": No such file or directory");
  EXPECT_FALSE(fs::exists(directory_ / "copy.exe"));
}

// ------------------------------------------------------------------- show

TEST(MaskSecretTest, ShowsOnlyTheLength) {
  // Empty input is shown as "(empty)" rather than as a count of zero.
  EXPECT_EQ(maskSecret(""), "(empty)");
  EXPECT_EQ(maskSecret(token), "******** (40 bytes)");
  // Bytes are counted, not characters: two two-byte characters and one one-byte character make 5.
  EXPECT_EQ(maskSecret("\xC3\xA9t\xC3\xA9"), "******** (5 bytes)");
}

// The configure tool's own cryptography checks key signatures in --show.
Result<ConfigurationReport> describe(ByteView launcher) {
  // Owned here for the duration of the call; describeConfiguration uses it to check
  // configuration-key signatures.
  const std::unique_ptr<Crypto> crypto = makeToolCrypto();
  return describeConfiguration(launcher, *crypto);
}

TEST(DescribeConfigurationTest, ManagedRecordWithTheTokenMasked) {
  // Payload bytes are the trailer's size minus trailerFixedSize.
  Result<Bytes> trailer = trailerFor(managed());
  ASSERT_TRUE(trailer.ok());
  Result<ConfigurationReport> report = describe(launcherImage + trailer.value());
  ASSERT_TRUE(report.ok()) << report.error().text();
  // The filename is not a settings-encoded name, so the settings line says the tool cannot read
  // it; empty credential fields are still listed.
  EXPECT_EQ(report.value().text,
            "configuration: end of the file\n"
            "vouched for by: nothing\n"
            "acted on: yes\n"
            "trailer: V2, " + std::to_string(trailer.value().size() - trailerFixedSize) +
                " payload bytes\n"
                "mode: \"managed\"\n"
                "filename: \"RustDesk-Licensed-host=id.example.exe\"\n"
                "rustdesk settings: not a settings string the tool can read\n"
                "api: \"https://enroll.example/api\"\n"
                "token: ******** (40 bytes)\n"
                "idServer: \"id.example\"\n"
                "publicKey: \"cHVibGlj\"\n"
                "relayServer: \"relay.example\"\n"
                "deviceId: \"\"\n"
                "keyFingerprint: \"\"\n");
  // An empty check means the launcher would accept this configuration.
  EXPECT_FALSE(report.value().check);
  // The token appears in neither the text nor the JSON; only its masked form does.
  EXPECT_EQ(report.value().text.find(token), std::string::npos);
  EXPECT_NE(report.value().json.find(R"json("token":"******** (40 bytes)")json"), std::string::npos)
      << report.value().json;
  EXPECT_EQ(report.value().json.find(token), std::string::npos);
}

TEST(DescribeConfigurationTest, QuickSupportNameKeepsItsTrailingSpaceVisible) {
  // A trailing space makes the name fail the filename check; the report quotes the name so the
  // space stays visible, and the payload count of name length plus one includes it.
  Result<ConfigurationReport> report =
      describe(launcherImage + encodeTrailer(quickName + " ", trailerMagicV1));
  ASSERT_TRUE(report.ok());
  EXPECT_TRUE(report.value().text.ends_with(
      "trailer: V1, " + std::to_string(quickName.size() + 1) +
      " payload bytes\nmode: \"quick-support\"\nfilename: \"" + quickName +
      " \"\nrustdesk settings: not a settings string the tool can read\n"))
      << report.value().text;
  ASSERT_TRUE(report.value().check);
  EXPECT_EQ(report.value().check.text(), "configured RustDesk filename is invalid");
}

// The report still succeeds for a configuration the launcher would refuse, and the reason goes
// into check. A quick-support record in a V2 trailer fails as a managed record, and "{" fails to
// parse, with the parser's detail after the given prefix.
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
             "managed launcher configuration is invalid"},
        Case{encodeTrailer("{", trailerMagicV2), "managed launcher configuration is invalid: "}}) {
    SCOPED_TRACE(c.check);
    Result<ConfigurationReport> report = describe(launcherImage + c.trailer);
    ASSERT_TRUE(report.ok());
    ASSERT_TRUE(report.value().check);
    EXPECT_TRUE(report.value().check.text().starts_with(c.check)) << report.value().check.text();
  }
}

TEST(DescribeConfigurationTest, FailsWhenTheLauncherFindsNoConfiguration) {
  struct Case {
    Bytes launcher;
    std::string error;
  };
  // Sets the table size to 0x10000 so that, as the variable's name says, the table named by the
  // security entry reaches past the end of the file.
  Bytes tableBeyondTheEnd = testing::signedImage(launcherImage);
  put32(tableBeyondTheEnd, securityEntry + 4, 0x10000);
  for (const Case& c :
       {Case{launcherImage, "launcher configuration is missing"},
        Case{launcherImage + Bytes("\0\0\0\0", 4) + Bytes(trailerMagicV1),
             "launcher configuration length is invalid"},
        Case{tableBeyondTheEnd + testing::v1Trailer(quickName),
             "launcher signature table is invalid"}}) {
    SCOPED_TRACE(c.error);
    // Unlike the checks above, these failures stop describeConfiguration itself, so there is no
    // report at all.
    Result<ConfigurationReport> report = describe(c.launcher);
    ASSERT_FALSE(report.ok());
    EXPECT_EQ(report.error().text(), c.error);
  }
}

// Where each configuration lies, what vouches for it and whether the
// launcher acts on it: the first three lines of each described
// configuration, the one acted on first.
struct ShowCase {
  std::string name;
  Bytes launcher;
  std::vector<std::string> summary;
  std::string check;  // empty: the launcher runs the configuration
};

// Keeps the lines starting with the three labels, in report order, and drops the record fields so
// the cases need not repeat them.
std::vector<std::string> summaryOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (l.starts_with("configuration: ") || l.starts_with("vouched for by: ") ||
        l.starts_with("acted on: ")) {
      lines.push_back(l);
    }
  }
  return lines;
}

class DescribePlacesTest : public ::testing::TestWithParam<ShowCase> {};

TEST_P(DescribePlacesTest, TellsWhereWhatVouchesAndWhetherTheLauncherActs) {
  const ShowCase& c = GetParam();
  Result<ConfigurationReport> report = describe(c.launcher);
  ASSERT_TRUE(report.ok()) << report.error().text();
  EXPECT_EQ(summaryOf(report.value().text), c.summary) << report.value().text;
  // check.text() is compared directly, so a passing case expects empty text.
  EXPECT_EQ(report.value().check.text(), c.check);
}

// Two distinguishable quick-support trailers, one placed inside the signed bytes and one added
// outside, so each summary shows which is acted on.
const Bytes signedInTrailer = testing::v1Trailer(quickName);
const Bytes outsideTrailer = testing::v1Trailer("rustdesk-qs-licensed-outside.exe");

// Appends a configuration-key signature block to a trailer: the key's signature over the trailer
// bytes, then signatureMagic.
Bytes signedWith(const char* pem, const Bytes& trailer) {
  Result<ConfigurationKey> key = ConfigurationKey::fromPem(pem);
  Result<Bytes> signature = key.value().sign(trailer);
  return trailer + signature.value() + Bytes(signatureMagic);
}

// `bytes` at the end of the certificate table of `signedFile`, which ends
// with its table.
Bytes inTable(Bytes signedFile, const Bytes& bytes) {
  // The table grows by the appended bytes, and its size becomes file length minus table offset.
  // Example: a 500-byte table at offset 1000 ending a 1500-byte file becomes 600 bytes after 100
  // more.
  signedFile += bytes;
  put32(signedFile, securityEntry + 4,
        static_cast<std::uint32_t>(signedFile.size() - get32(signedFile, securityEntry)));
  return signedFile;
}

// Each possible wording of the three summary labels, followed by the check messages the cases
// expect.
const std::string endOfFile = "configuration: end of the file";
const std::string signedIn = "configuration: in front of the certificate table";
const std::string inCertificateTable = "configuration: in the certificate table";
const std::string afterTable = "configuration: end of the file, after the certificate table";
const std::string byNothing = "vouched for by: nothing";
const std::string bySignature = "vouched for by: the Authenticode signature covers it";
const std::string byKey = "vouched for by: the configuration key signed it";
const std::string actedOn = "acted on: yes";
const std::string notActedOn = "acted on: no";
const std::string notCovered = "launcher configuration is not covered by the launcher's signature";
const std::string byAnotherKey =
    "vouched for by: nothing (its signature does not verify with the launcher's configuration "
    "key)";
const std::string byKeyTheLauncherLacks =
    "vouched for by: nothing (signed with a configuration key, but the launcher has none)";

// Precedence as the cases show it: a configuration inside the signature beats a plain one in the
// table, and a key-signed one in the table beats one inside the signature. A plain configuration
// outside a signed image, or on a key-built launcher, is not acted on. A signature by another key,
// or for a launcher without a key, vouches for nothing; in the last case the signed-in
// configuration still runs, so check passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescribePlacesTest,
    ::testing::Values(
        ShowCase{"UnsignedPlain", launcherImage + signedInTrailer,
                 {endOfFile, byNothing, actedOn}, ""},
        ShowCase{"SignedIn", testing::signedImage(launcherImage + signedInTrailer),
                 {signedIn, bySignature, actedOn}, ""},
        ShowCase{"PlainInTheTable", inTable(testing::signedImage(launcherImage), outsideTrailer),
                 {inCertificateTable, byNothing, notActedOn}, notCovered},
        ShowCase{"PlainAfterTheTable", testing::signedImage(launcherImage) + outsideTrailer,
                 {afterTable, byNothing, notActedOn}, notCovered},
        ShowCase{"SignedInBeatsPlainInTheTable",
                 inTable(testing::signedImage(launcherImage + signedInTrailer), outsideTrailer),
                 {signedIn, bySignature, actedOn, inCertificateTable, byNothing, notActedOn}, ""},
        ShowCase{"KeySignedInTheTableBeatsSignedIn",
                 inTable(testing::signedImage(keyLauncher + signedInTrailer),
                         signedWith(testing::configurationKeyPem, outsideTrailer)),
                 {inCertificateTable, byKey, actedOn, signedIn, bySignature, notActedOn}, ""},
        ShowCase{"KeySignedAppendedToTheUnsignedKeyLauncher",
                 keyLauncher + signedWith(testing::configurationKeyPem, outsideTrailer),
                 {endOfFile, byKey, actedOn}, ""},
        ShowCase{"PlainOnTheUnsignedKeyLauncher", keyLauncher + outsideTrailer,
                 {endOfFile, byNothing, notActedOn},
                 "launcher configuration is not signed with the configuration key"},
        ShowCase{"SignedByAnotherKey",
                 inTable(testing::signedImage(keyLauncher),
                         signedWith(testing::otherConfigurationKeyPem, outsideTrailer)),
                 {inCertificateTable, byAnotherKey, notActedOn},
                 "launcher configuration signature is invalid"},
        ShowCase{"KeySignedForALauncherWithoutKey",
                 inTable(testing::signedImage(launcherImage + signedInTrailer),
                         signedWith(testing::configurationKeyPem, outsideTrailer)),
                 {signedIn, bySignature, actedOn, inCertificateTable, byKeyTheLauncherLacks,
                  notActedOn},
                 ""}),
    [](const auto& testCase) { return testCase.param.name; });

// ------------------------------------------------------------ command line

const std::vector<std::string> io = {"--input", "i.exe", "--output", "o.exe"};

// Prepends the --input and --output pair so the usage cases need only list what they test.
std::vector<std::string> ioAnd(std::vector<std::string> more) {
  more.insert(more.begin(), io.begin(), io.end());
  return more;
}

// Options take their value as the next argument or after "="; a quick-support filename alone is
// enough, with neither a config file nor a key.
TEST(ParseArgumentsTest, QuickSupportFromTheFileNameAlone) {
  const std::vector<std::string> arguments = {"--input", "in.exe", "--output=out.exe",
                                              "--filename", quickName};
  Result<Command> command = parseArguments(arguments);
  ASSERT_TRUE(command.ok()) << command.error().text();
  EXPECT_EQ(command.value().action, Action::write);
  EXPECT_EQ(command.value().write.input, "in.exe");
  EXPECT_EQ(command.value().write.output, "out.exe");
  EXPECT_FALSE(command.value().write.configFile);
  EXPECT_FALSE(command.value().write.configKey);
  EXPECT_EQ(command.value().write.config, quickSupportConfig(quickName));
}

// --config-key is accepted with both --filename and --config, before or after them and in either
// value form.
TEST(ParseArgumentsTest, ConfigKeyGoesWithEveryWayToGiveTheConfiguration) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--config-key", "k.pem", "--input", "i.exe", "--output",
                                 "o.exe", "--filename", quickName},
        std::vector<std::string>{"--input", "i.exe", "--output", "o.exe", "--config", "c.json",
                                 "--config-key=k.pem"}}) {
    Result<Command> command = parseArguments(arguments);
    ASSERT_TRUE(command.ok()) << command.error().text();
    EXPECT_EQ(command.value().write.configKey, "k.pem");
  }
}

// Each managed and credentials field option fills its LauncherConfig field, with --mode placed
// first or among the others.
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

// Server options leave the filename empty and keep the settings instead, for the name to be built
// later; the settings hold host, key, api and relay in that order.
TEST(ParseArgumentsTest, QuickSupportFromServerSettings) {
  const std::vector<std::string> arguments = {
      "--input", "in.exe", "--output", "out.exe", "--server", "id.example:21116", "--key=k",
      "--relay", "relay.example", "--rustdesk-api", "https://api.example"};
  Result<Command> command = parseArguments(arguments);
  ASSERT_TRUE(command.ok()) << command.error().text();
  EXPECT_EQ(command.value().write.config, quickSupportConfig(""));
  EXPECT_EQ(command.value().write.filenameSettings,
            (RustDeskSettings{"id.example:21116", "k", "https://api.example", "relay.example"}));
}

// In managed mode the name settings come from --id-server, --public-key and --relay-server, with
// no api. --token-file "-" leaves the token empty for it to be read later. Adding --filename turns
// the settings off and keeps the name as given.
TEST(ParseArgumentsTest, ManagedNameFromItsServerSettingsUnlessNamed) {
  std::vector<std::string> arguments = {"--mode", "managed", "--id-server", "id.example",
                                        "--public-key", "k", "--relay-server", "relay.example",
                                        "--token-file", "-"};
  Result<Command> command = parseArguments(ioAnd(arguments));
  ASSERT_TRUE(command.ok()) << command.error().text();
  EXPECT_EQ(command.value().write.filenameSettings,
            (RustDeskSettings{"id.example", "k", "", "relay.example"}));
  EXPECT_EQ(command.value().write.tokenFile, "-");
  EXPECT_EQ(command.value().write.config.token, "");

  arguments.insert(arguments.end(), {"--filename", managed().filename});
  command = parseArguments(ioAnd(arguments));
  ASSERT_TRUE(command.ok()) << command.error().text();
  EXPECT_FALSE(command.value().write.filenameSettings);
  EXPECT_EQ(command.value().write.config.filename, managed().filename);
}

// --show accepts its path in either form, with --json before or after it.
TEST(ParseArgumentsTest, ShowAsJson) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--show", "a.exe", "--json"},
        std::vector<std::string>{"--json", "--show=a.exe"}}) {
    Result<Command> command = parseArguments(arguments);
    ASSERT_TRUE(command.ok()) << command.error().text();
    EXPECT_EQ(command.value().action, Action::show);
    EXPECT_EQ(command.value().showPath, "a.exe");
    EXPECT_TRUE(command.value().showAsJson);
  }
}

// The argument after an option that takes a value is that value, even when it starts with "--".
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

// Each case shows one rule: a single-dash argument counts as positional, and a repeated option is
// refused across value forms. --key and --relay need --server, field options need --mode, and
// --config excludes mode and field options. --show allows only --json, and --json takes no value.
// Mode names are case-sensitive and exclude quick-support, and --config-key alone still needs
// input and output.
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
                  "give --server HOST --key KEY, --filename NAME, --config FILE or --mode MODE "
                  "with its fields"},
        UsageCase{"NameAndServer", ioAnd({"--filename", quickName, "--server", "h", "--key", "k"}),
                  "--filename and --server cannot be combined"},
        UsageCase{"KeyWithoutServer", ioAnd({"--key", "k"}), "--key needs --server"},
        UsageCase{"RelayBesideAName", ioAnd({"--filename", quickName, "--relay", "r"}),
                  "--relay needs --server"},
        UsageCase{"ServerWithoutKey", ioAnd({"--server", "h"}), "--server needs --key"},
        UsageCase{"ServerWithAManagedField", ioAnd({"--server", "h", "--key", "k", "--token", "t"}),
                  "--token needs --mode"},
        UsageCase{"ServerInManagedMode", ioAnd({"--mode", "managed", "--server", "h"}),
                  "--server is not used in managed mode"},
        UsageCase{"RustDeskApiInCredentialsMode",
                  ioAnd({"--mode", "credentials", "--rustdesk-api", "https://a"}),
                  "--rustdesk-api is not used in credentials mode"},
        UsageCase{"TokenFileWithoutMode", ioAnd({"--filename", quickName, "--token-file", "-"}),
                  "--token-file needs --mode"},
        UsageCase{"TokenAndTokenFile",
                  ioAnd({"--mode", "managed", "--token", "t", "--token-file", "-"}),
                  "--token and --token-file cannot be combined"},
        UsageCase{"ConfigWithTokenFile", ioAnd({"--config", "c.json", "--token-file", "-"}),
                  "--config cannot be combined with --mode or field options"},
        UsageCase{"JsonWithoutShow", ioAnd({"--filename", quickName, "--json"}),
                  "--json needs --show"},
        UsageCase{"JsonWithAValue", {"--show", "a.exe", "--json=yes"}, "unknown option --json"},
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
                  "--show takes no other option but --json"},
        UsageCase{"ShowWithConfigKey", {"--show", "a.exe", "--json", "--config-key", "k.pem"},
                  "--show takes no other option but --json"},
        UsageCase{"ConfigKeyAlone", {"--config-key", "k.pem"},
                  "--input LAUNCHER and --output COPY are both required"},
        // The launcher reads the configuration signed into it by itself.
        UsageCase{"AfterSigningIsGone", ioAnd({"--after-signing"}),
                  "unknown option --after-signing"}),
    [](const auto& testCase) { return testCase.param.name; });

// Runs the whole tool on captured streams; run empties out_ and err_ first so each check sees only
// that run's output, while in_ is left for the caller to fill.
class ConfigureToolTest : public ConfigureFilesTest {
 protected:
  int run(std::vector<std::string> arguments) {
    out_.str("");
    err_.str("");
    return runConfigureTool(arguments, in_, out_, err_);
  }
  std::istringstream in_;
  std::ostringstream out_;
  std::ostringstream err_;
};

// Help goes to standard output with success. Usage errors print the problem and a pointer to
// --help on standard error with exitUsage. A refused configuration prints only the problem, exits
// with exitFailure and writes no copy.
TEST_F(ConfigureToolTest, ExitStatusTellsUsageFromFailure) {
  EXPECT_EQ(run({"--help"}), exitSuccess);
  EXPECT_TRUE(out_.str().starts_with("Usage:"));

  // Wrong usage: one line naming the problem and where to read more.
  for (const auto& [arguments, problem] :
       std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--bogus"}, "unknown option --bogus"},
           {{}, "nothing to do"},
           {{"--show"}, "--show needs a value"}}) {
    EXPECT_EQ(run(arguments), exitUsage);
    EXPECT_EQ(err_.str(), "drovanix-configure: " + problem + "\nTry 'drovanix-configure --help'.\n");
    EXPECT_EQ(out_.str(), "");
  }

  EXPECT_EQ(run({"--input", path("launcher.exe"), "--output", path("copy.exe"), "--filename",
                 "rustdesk-licensed-x.exe"}),
            exitFailure);
  EXPECT_EQ(err_.str(),
            "drovanix-configure: configuration is invalid: configured RustDesk filename is "
            "invalid\n");
  EXPECT_FALSE(fs::exists(directory_ / "copy.exe"));
}

// Writing reports the copy's path on standard output, and --show of that copy ends with a passing
// check.
TEST_F(ConfigureToolTest, WritesThenShowsACopy) {
  EXPECT_EQ(run({"--input", path("launcher.exe"), "--output", path("copy.exe"), "--filename",
                 quickName}),
            exitSuccess);
  EXPECT_EQ(out_.str(), "wrote " + path("copy.exe") + "\n");
  EXPECT_EQ(err_.str(), "");

  EXPECT_EQ(run({"--show", path("copy.exe")}), exitSuccess);
  EXPECT_TRUE(out_.str().ends_with("filename: \"" + quickName +
                                   "\"\nrustdesk settings: not a settings string the tool can "
                                   "read\ncheck: passed\n"))
      << out_.str();
}

// A 44-character server key in the form the settings checks accept.
const std::string serverKey = "5Qbwsde3unUcJBtrx9ZkvUmwFNoExHzpryHuPUdqlWM=";
// RustDesk reads host 1.1.1.1 and the key above from this name.
const std::string knownVectorName =
    "rustdesk-qs-licensed-0nI900VsFHZVBVdIlncwpHS4V0bOZ0dtVldrpVO4JHdCp0YV5WdzUGZzdnYRVjI6ISeltmIsI"
    "SMuEjLx4SMiojI0N3boJye.exe";

// The name built from --server and --key must equal knownVectorName. --show decodes it back to the
// host and key with empty api and relay, and the JSON form lists one configuration with its record
// and settings.
TEST_F(ConfigureToolTest, QuickSupportNameFromServerAndKey) {
  ASSERT_EQ(run({"--input", path("launcher.exe"), "--output", path("copy.exe"), "--server",
                 "1.1.1.1", "--key", serverKey}),
            exitSuccess)
      << err_.str();
  Result<LauncherConfig> read = readAsLauncher(readBytes("copy.exe"));
  ASSERT_TRUE(read.ok()) << read.error().text();
  EXPECT_EQ(read.value(), quickSupportConfig(knownVectorName));

  EXPECT_EQ(run({"--show", path("copy.exe")}), exitSuccess);
  EXPECT_TRUE(out_.str().ends_with("filename: \"" + knownVectorName +
                                   "\"\n"
                                   "rustdesk host: \"1.1.1.1\"\n"
                                   "rustdesk key: \"" + serverKey + "\"\n"
                                   "rustdesk api: \"\"\n"
                                   "rustdesk relay: \"\"\n"
                                   "check: passed\n"))
      << out_.str();

  EXPECT_EQ(run({"--show", path("copy.exe"), "--json"}), exitSuccess);
  EXPECT_EQ(out_.str(),
            R"({"configurations":[{"place":"end of the file","vouchedFor":"nothing",)"
            R"("actedOn":true,"trailer":"V1","payloadBytes":)" +
                std::to_string(knownVectorName.size()) +
                R"(,"record":{"mode":"quick-support","filename":")" + knownVectorName +
                R"("},"recordError":null,"rustdeskSettings":{"host":"1.1.1.1","key":")" +
                serverKey + R"(","api":"","relay":""}}],"check":{"passed":true}})" + "\n");
}

// Built by the tool, read back by --show, in text and as JSON.
struct BuiltNameCase {
  std::string name;
  std::vector<std::string> options;
  std::string prefix;
  RustDeskSettings settings;
};

class ConfigureBuiltNameTest : public ConfigureToolTest,
                               public ::testing::WithParamInterface<BuiltNameCase> {};

// Builds a copy from server options and checks its filename against settingsFileName with the
// case's prefix. Then --show must print the same four settings in text and in JSON.
TEST_P(ConfigureBuiltNameTest, ShowDecodesTheSettings) {
  const BuiltNameCase& c = GetParam();
  std::vector<std::string> arguments = {"--input", path("launcher.exe"), "--output",
                                        path("copy.exe")};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  ASSERT_EQ(run(arguments), exitSuccess) << err_.str();
  Result<LauncherConfig> read = readAsLauncher(readBytes("copy.exe"));
  ASSERT_TRUE(read.ok()) << read.error().text();
  EXPECT_EQ(read.value().filename, settingsFileName(c.prefix, c.settings));

  EXPECT_EQ(run({"--show", path("copy.exe")}), exitSuccess);
  const RustDeskSettings& expected = c.settings;
  EXPECT_NE(out_.str().find("rustdesk host: \"" + expected.host + "\"\nrustdesk key: \"" +
                            expected.key + "\"\nrustdesk api: \"" + expected.api +
                            "\"\nrustdesk relay: \"" + expected.relay + "\"\n"),
            std::string::npos)
      << out_.str();

  EXPECT_EQ(run({"--show", path("copy.exe"), "--json"}), exitSuccess);
  EXPECT_NE(out_.str().find(R"("rustdeskSettings":{"host":")" + expected.host + R"(","key":")" +
                            expected.key + R"(","api":")" + expected.api + R"(","relay":")" +
                            expected.relay + R"("}}])"),
            std::string::npos)
      << out_.str();
}

// Managed cases take their settings from the id server, public key and relay server, and the api
// setting stays empty although --api is given. Hosts with a port and bracketed IPv6 hosts with or
// without a port are accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigureBuiltNameTest,
    ::testing::Values(
        BuiltNameCase{"QuickSupportWithApiAndRelay",
                      {"--server", "id.example.com:21116", "--key", serverKey, "--rustdesk-api",
                       "https://api.example.com", "--relay", "[2001:db8::7]:21117"},
                      "rustdesk-qs-licensed-",
                      {"id.example.com:21116", serverKey, "https://api.example.com",
                       "[2001:db8::7]:21117"}},
        BuiltNameCase{"QuickSupportWithRelay",
                      {"--server", "10.1.2.3", "--key", serverKey, "--relay", "10.1.2.4"},
                      "rustdesk-qs-licensed-",
                      {"10.1.2.3", serverKey, "", "10.1.2.4"}},
        BuiltNameCase{"Managed",
                      {"--mode", "managed", "--api", "https://enroll.example/api", "--token",
                       token, "--id-server", "id.example.com", "--public-key", serverKey,
                       "--relay-server", "relay.example.com"},
                      "rustdesk-licensed-",
                      {"id.example.com", serverKey, "", "relay.example.com"}},
        BuiltNameCase{"ManagedWithoutRelay",
                      {"--mode", "managed", "--api", "https://enroll.example/api", "--token",
                       token, "--id-server", "[2001:db8::1]", "--public-key", serverKey},
                      "rustdesk-licensed-",
                      {"[2001:db8::1]", serverKey, "", ""}}),
    [](const auto& testCase) { return testCase.param.name; });

struct SettingsRefusedCase {
  std::string name;
  std::vector<std::string> options;
  std::string error;
};

class ConfigureSettingsRefusedTest
    : public ConfigureToolTest,
      public ::testing::WithParamInterface<SettingsRefusedCase> {};

// A settings error exits with exitFailure rather than exitUsage, is reported as an invalid
// configuration, and writes nothing.
TEST_P(ConfigureSettingsRefusedTest, NothingIsWritten) {
  const SettingsRefusedCase& c = GetParam();
  std::vector<std::string> arguments = {"--input", path("launcher.exe"), "--output",
                                        path("copy.exe")};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  EXPECT_EQ(run(arguments), exitFailure);
  EXPECT_EQ(err_.str(), "drovanix-configure: configuration is invalid: " + c.error + "\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"launcher.exe"});
}

// The common tail of every server-key error, telling the user where to find the key.
const std::string whereTheKeyIs =
    " is not the base64 text of a 32-byte public key (44 characters ending in \"=\"); it is in "
    "the file id_ed25519.pub in the RustDesk server's data directory, and hbbs prints it when "
    "it starts";

// ShortKey drops the key's first four characters, leaving 40. ManagedShortPublicKey is refused
// here although managed() passes with the same key elsewhere. Without --filename the name is built
// from the settings, and that step checks the key.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigureSettingsRefusedTest,
    ::testing::Values(
        SettingsRefusedCase{"ShortKey",
                            {"--server", "1.1.1.1", "--key", serverKey.substr(4)},
                            "the RustDesk server key \"" + serverKey.substr(4) + "\"" +
                                whereTheKeyIs},
        SettingsRefusedCase{"KeyWithAWrongCharacter",
                            {"--server", "1.1.1.1", "--key", "5Qbwsde3unUcJBtrx9Zkv.mwFNoExHzpryHuPUdqlWM="},
                            "the RustDesk server key "
                            "\"5Qbwsde3unUcJBtrx9Zkv.mwFNoExHzpryHuPUdqlWM=\"" + whereTheKeyIs},
        SettingsRefusedCase{"HostWithScheme",
                            {"--server", "https://rustdesk.example.com", "--key", serverKey},
                            "the RustDesk server host \"https://rustdesk.example.com\" has a "
                            "scheme; give the host name or address alone (HOST, HOST:PORT or "
                            "[IPv6]:PORT)"},
        SettingsRefusedCase{"ManagedShortPublicKey",
                            {"--mode", "managed", "--api", "https://enroll.example/api", "--token",
                             token, "--id-server", "id.example", "--public-key", "cHVibGlj"},
                            "the RustDesk server key \"cHVibGlj\"" + whereTheKeyIs},
        SettingsRefusedCase{"ManagedWithoutIdServer",
                            {"--mode", "managed", "--api", "https://enroll.example/api", "--token",
                             token, "--public-key", serverKey},
                            "the RustDesk server host is empty"}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(ConfigureToolTest, TokenFromAFileOrStandardInput) {
  // All of managed() given as options except the token, which comes from the --token-file source
  // appended last.
  const std::vector<std::string> managedCopy = {
      "--input", path("launcher.exe"), "--output", path("copy.exe"), "--mode", "managed",
      "--api", managed().api, "--id-server", managed().idServer, "--public-key",
      managed().publicKey, "--relay-server", managed().relayServer, "--filename",
      managed().filename, "--token-file"};
  const auto runWithTokenFile = [&](const std::string& source, const std::string& input) {
    // Resets the end-of-file state left by the previous run's read before new input is set;
    // without it the next read would fail at once.
    in_.clear();
    in_.str(input);
    std::vector<std::string> arguments = managedCopy;
    arguments.push_back(source);
    return run(arguments);
  };
  // One final line break, as `echo` or an editor leaves it, is not part of it.
  writeBytes("token.txt", token + "\r\n");
  // Standard input with no line break or with "\n", and a file ending in "\r\n", must all yield
  // exactly the token.
  for (const auto& [source, input] : std::vector<std::pair<std::string, std::string>>{
           {"-", token}, {"-", token + "\n"}, {path("token.txt"), ""}}) {
    SCOPED_TRACE(source);
    ASSERT_EQ(runWithTokenFile(source, input), exitSuccess) << err_.str();
    Result<LauncherConfig> read = readAsLauncher(readBytes("copy.exe"));
    ASSERT_TRUE(read.ok()) << read.error().text();
    EXPECT_EQ(read.value(), managed());
    // Removes the copy so the next case's existence check starts from nothing.
    fs::remove(directory_ / "copy.exe");
  }

  writeBytes("empty.txt", "\n");
  // A source that is empty or holds only a line break holds no token. Standard input one byte over
  // largestSmallFile, which the message gives as 1048576, is refused. A missing file reports the
  // open error under the option's name.
  for (const auto& [source, input, error] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"-", "", "--token-file -: holds no token"},
           {"-", "\r\n", "--token-file -: holds no token"},
           {"-", std::string(largestSmallFile + 1, 't'),
            "--token-file -: standard input holds more than 1048576 bytes"},
           {path("empty.txt"), "", "--token-file " + path("empty.txt") + ": holds no token"},
           {path("absent.txt"), token,
            "--token-file " + path("absent.txt") + ": open " + path("absent.txt") +
                ": No such file or directory"}}) {
    EXPECT_EQ(runWithTokenFile(source, input), exitFailure);
    EXPECT_EQ(err_.str(), "drovanix-configure: " + error + "\n");
    EXPECT_FALSE(fs::exists(directory_ / "copy.exe"));
  }
}

TEST_F(ConfigureToolTest, ShowFailsForALauncherThatWouldRefuseItsConfiguration) {
  // "rustdesk.exe" lacks the licensed prefix, so the filename check fails.
  writeBytes("refused.exe", launcherImage + encodeTrailer("rustdesk.exe", trailerMagicV1));
  // --show still prints the full report but exits with failure when the check fails.
  EXPECT_EQ(run({"--show", path("refused.exe")}), exitFailure);
  EXPECT_TRUE(out_.str().ends_with("check: failed: configured RustDesk filename is invalid\n"));
  EXPECT_EQ(run({"--show", path("refused.exe"), "--json"}), exitFailure);
  EXPECT_TRUE(out_.str().ends_with(
      R"("check":{"passed":false,"error":"configured RustDesk filename is invalid"}})" "\n"))
      << out_.str();

  // A launcher with no configuration fails before any report, with the error on standard error.
  EXPECT_EQ(run({"--show", path("launcher.exe")}), exitFailure);
  EXPECT_EQ(err_.str(),
            "drovanix-configure: " + path("launcher.exe") + ": launcher configuration is missing\n");
}

}  // namespace
}  // namespace drovanix::configure
