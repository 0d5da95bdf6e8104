/*
 * Reports the configurations a launcher file carries, as text and as JSON. describeConfiguration
 * takes the launcher's built-in configuration key if it has one, lets locateLauncherConfig find a
 * configuration at the end of the file and one inside the signature, and turns each into
 * FoundFacts. describeFound and foundJson both render those facts, so the two forms cannot
 * disagree. recordOf turns a V1 payload into a quick-support record and decodes a V2 one, and
 * checkAsLauncher applies the mode rule and checkConfiguration to give the verdict stored as the
 * report's check. Tokens pass through maskSecret in both forms.
 */
#include "configure/show.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "configure/config_signature.h"
#include "configure/configuration.h"
#include "configure/rustdesk_settings.h"
#include "core/json.h"
#include "core/launcher_config.h"
#include "core/memory_file.h"
#include "core/trailer.h"

namespace drovanix::configure {

namespace {

// Values are written as JSON strings so that spaces, control characters and
// invalid bytes at either end of a value stay visible.
std::string line(std::string_view name, std::string_view value) {
  // Quoting and escaping keep a value such as " host" with its leading space readable.
  return std::string(name) + ": " + encodeJsonString(value) + "\n";
}

constexpr const char* unreadableSettings = "not a settings string the tool can read";

// The server settings that RustDesk reads from the record's file name.
std::string describeSettings(const std::string& filename) {
  const std::optional<RustDeskSettings> settings = settingsOfFileName(filename);
  // One line stands in for all four settings lines when the name does not decode.
  if (!settings) return std::string("rustdesk settings: ") + unreadableSettings + "\n";
  return line("rustdesk host", settings->host) + line("rustdesk key", settings->key) +
         line("rustdesk api", settings->api) + line("rustdesk relay", settings->relay);
}

std::string describeRecord(const LauncherConfig& config) {
  std::string text = line("mode", config.mode);
  text += line("filename", config.filename);
  // An empty file name gets no settings lines at all, unlike a name that does not decode.
  if (!config.filename.empty()) text += describeSettings(config.filename);
  // A quick-support copy carries the name and nothing else.
  if (config.mode == modeQuickSupport) return text;
  text += line("api", config.api);
  // Only whether a token is present and its length are shown.
  text += "token: " + maskSecret(config.token) + "\n";
  text += line("idServer", config.idServer);
  text += line("publicKey", config.publicKey);
  text += line("relayServer", config.relayServer);
  text += line("deviceId", config.deviceId);
  text += line("keyFingerprint", config.keyFingerprint);
  return text;
}

// ------------------------------------------------------------ JSON

using JsonMembers = std::initializer_list<std::pair<std::string_view, std::string>>;

// An object from members whose values are already JSON text.
std::string jsonObject(JsonMembers members) {
  // A size above 1 means a member is already written, so the first member gets no leading comma:
  // two members give {"a":1,"b":2}.
  std::string json = "{";
  for (const auto& [name, value] : members) {
    if (json.size() > 1) json += ',';
    json += encodeJsonString(name) + ":" + value;
  }
  return json + "}";
}

std::string jsonBoolean(bool value) { return value ? "true" : "false"; }

std::string settingsJson(const std::string& filename) {
  const std::optional<RustDeskSettings> settings = settingsOfFileName(filename);
  // Null is the JSON counterpart of the text's "not a settings string" line.
  if (!settings) return "null";
  return jsonObject({{"host", encodeJsonString(settings->host)},
                     {"key", encodeJsonString(settings->key)},
                     {"api", encodeJsonString(settings->api)},
                     {"relay", encodeJsonString(settings->relay)}});
}

std::string recordJson(const LauncherConfig& config) {
  // Matches describeRecord: a quick-support record shows only mode and file name.
  if (config.mode == modeQuickSupport) {
    return jsonObject({{"mode", encodeJsonString(config.mode)},
                       {"filename", encodeJsonString(config.filename)}});
  }
  return jsonObject({{"mode", encodeJsonString(config.mode)},
                     {"filename", encodeJsonString(config.filename)},
                     {"api", encodeJsonString(config.api)},
                     {"token", encodeJsonString(maskSecret(config.token))},
                     {"idServer", encodeJsonString(config.idServer)},
                     {"publicKey", encodeJsonString(config.publicKey)},
                     {"relayServer", encodeJsonString(config.relayServer)},
                     {"deviceId", encodeJsonString(config.deviceId)},
                     {"keyFingerprint", encodeJsonString(config.keyFingerprint)}});
}

std::string checkJson(const Error& check) {
  // The literals are already JSON, so they are passed unquoted.
  if (!check) return jsonObject({{"passed", "true"}});
  return jsonObject({{"passed", "false"}, {"error", encodeJsonString(check.text())}});
}

// The record the launcher acts on for a trailer: a V1 name stands for
// quick support, a V2 payload is the record itself.
Result<LauncherConfig> recordOf(const FoundConfig& found) {
  // A V1 payload is used as the file name as it stands, with no decoding.
  if (found.magic == trailerMagicV1) {
    LauncherConfig config;
    config.mode = modeQuickSupport;
    config.filename = found.payload;
    return config;
  }
  Result<LauncherConfig> decoded = decodeLauncherConfig(found.payload);
  // The decoder's error is kept under the general message.
  if (!decoded.ok()) return Error("managed launcher configuration is invalid", decoded.error());
  return decoded;
}

// A V2 trailer never means quick support, whatever its record says.
Error checkAsLauncher(const FoundConfig& found, const LauncherConfig& config) {
  // A V2 record whose mode is quick support, or any mode other than managed or credentials, fails
  // here before checkConfiguration is asked.
  if (found.magic == trailerMagicV2 && config.mode != modeManaged &&
      config.mode != modeCredentials) {
    return Error("managed launcher configuration is invalid");
  }
  return checkConfiguration(config);
}

std::string placeOf(const FoundConfig& found, bool imageSigned) {
  switch (found.place) {
    case ConfigPlace::beforeCertificateTable:
      return "in front of the certificate table";
    case ConfigPlace::inCertificateTable:
      return "in the certificate table";
    case ConfigPlace::endOfFile:
      break;
  }
  // A configuration at the end of a signed image is described relative to the certificate table in
  // front of it.
  return imageSigned ? "end of the file, after the certificate table" : "end of the file";
}

std::string voucherOf(const FoundConfig& found, ByteView key) {
  switch (found.voucher) {
    case ConfigVoucher::launcherSignature:
      return "the Authenticode signature covers it";
    case ConfigVoucher::configurationKey:
      return "the configuration key signed it";
    case ConfigVoucher::nothing:
      break;
  }
  // With nothing vouching, the text tells apart an unsigned configuration, one signed while the
  // launcher carries no key, and one whose signature fails with that key.
  if (found.signature.empty()) return "nothing";
  if (key.empty()) return "nothing (signed with a configuration key, but the launcher has none)";
  return "nothing (its signature does not verify with the launcher's configuration key)";
}

// What the launcher would say of the configuration it acts on.
Error checkAsLauncher(const FoundConfig& found) {
  Result<LauncherConfig> config = recordOf(found);
  if (!config.ok()) return config.error();
  return checkAsLauncher(found, config.value());
}

// What the report says of one configuration.
struct FoundFacts {
  std::string place;
  std::string voucher;
  bool actedOn;
  bool v1;
  std::size_t payloadBytes;
  Result<LauncherConfig> record;
};

FoundFacts factsOf(const FoundConfig& found, const ConfigLocation& where, ByteView key) {
  // Acted-on is decided by pointer identity, so `found` must be the FoundConfig held in `where`,
  // not a copy of it.
  return {placeOf(found, where.imageSigned), voucherOf(found, key), &found == where.actedOn(),
          found.magic == trailerMagicV1, found.payload.size(), recordOf(found)};
}

// One configuration: where it is, what vouches for it, whether the launcher
// acts on it, and what it holds.
std::string describeFound(const FoundFacts& facts) {
  std::string text = "configuration: " + facts.place + "\n";
  text += "vouched for by: " + facts.voucher + "\n";
  text += std::string("acted on: ") + (facts.actedOn ? "yes" : "no") + "\n";
  text += std::string("trailer: ") + (facts.v1 ? "V1" : "V2") + ", " +
          std::to_string(facts.payloadBytes) + " payload bytes\n";
  // The placement lines are kept even when the record cannot be read.
  if (!facts.record.ok()) return text + "record: unreadable: " + facts.record.error().text() + "\n";
  return text + describeRecord(facts.record.value());
}

std::string foundJson(const FoundFacts& facts) {
  const bool readable = facts.record.ok();
  return jsonObject(
      {{"place", encodeJsonString(facts.place)},
       {"vouchedFor", encodeJsonString(facts.voucher)},
       {"actedOn", jsonBoolean(facts.actedOn)},
       {"trailer", encodeJsonString(facts.v1 ? "V1" : "V2")},
       {"payloadBytes", std::to_string(facts.payloadBytes)},
       {"record", readable ? recordJson(facts.record.value()) : "null"},
       {"recordError", readable ? "null" : encodeJsonString(facts.record.error().text())},
       {"rustdeskSettings", readable ? settingsJson(facts.record.value().filename) : "null"}});
}

}  // namespace

// A 32-byte token becomes "******** (32 bytes)"; an empty one reads "(empty)" so that it is not
// mistaken for a masked value.
std::string maskSecret(std::string_view secret) {
  if (secret.empty()) return "(empty)";
  return "******** (" + std::to_string(secret.size()) + " bytes)";
}

Result<ConfigurationReport> describeConfiguration(ByteView launcher, Crypto& crypto) {
  // A launcher built without a key, or a file that is no image to search
  // for one, is read as the launcher without a key reads it.
  Result<Bytes> builtIn = builtInConfigurationKey(launcher);
  // Any failure to get the built-in key is treated as having no key.
  const Bytes key = builtIn.ok() ? builtIn.value() : Bytes();
  MemoryFile file(launcher);
  ConfigLocation where;
  const Error verdict = locateLauncherConfig(file, static_cast<std::int64_t>(launcher.size()),
                                             key, crypto, where);
  // When no configuration was found, the result is the locator's verdict, not a report.
  if (!where.atEnd && !where.signedIn) return verdict;

  ConfigurationReport report;
  const FoundConfig* actedOn = where.actedOn();
  // With nothing acted on, the locator's verdict explains why.
  report.check = actedOn != nullptr ? checkAsLauncher(*actedOn) : verdict;
  // The one acted on first.
  std::vector<const FoundConfig*> found;
  if (actedOn != nullptr) found.push_back(actedOn);
  // The end-of-file configuration is listed before the signed-in one, and the acted-on one is
  // skipped here so that each appears once.
  for (const std::optional<FoundConfig>* other : {&where.atEnd, &where.signedIn}) {
    if (*other && &**other != actedOn) found.push_back(&**other);
  }
  std::string configurations;
  for (const FoundConfig* each : found) {
    const FoundFacts facts = factsOf(*each, where, key);
    // Text blocks are separated by a blank line, JSON objects by a comma.
    if (!report.text.empty()) report.text += "\n";
    report.text += describeFound(facts);
    if (!configurations.empty()) configurations += ",";
    configurations += foundJson(facts);
  }
  report.json =
      jsonObject({{"configurations", "[" + configurations + "]"}, {"check", checkJson(report.check)}});
  return report;
}

}  // namespace drovanix::configure
