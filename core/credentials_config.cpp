#include "core/credentials_config.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "core/json.h"
#include "core/url.h"

namespace drovanix {

namespace {

constexpr const char* invalidConfiguration = "credential helper configuration is invalid";

constexpr std::size_t minTokenBytes = 32;
constexpr std::size_t maxTokenBytes = 128;
constexpr std::size_t minDeviceIdBytes = 1;
constexpr std::size_t maxDeviceIdBytes = 64;
constexpr std::size_t fingerprintLength = 64;

// The helper talks only to the API's root over TLS; anything that could
// carry credentials or redirect the helper elsewhere is refused.
bool isHelperApiAddress(std::string_view api) {
  Result<Url> parsed = parseUrl(api);
  if (!parsed.ok()) return false;
  const Url& url = parsed.value();
  return url.scheme == "https" && !url.host.empty() && !url.userInfo.has_value() &&
         url.rawQuery.empty() && url.fragment.empty() && (url.path.empty() || url.path == "/");
}

bool hasLengthWithin(std::string_view text, std::size_t least, std::size_t most) {
  return text.size() >= least && text.size() <= most;
}

bool isLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A SHA-256 digest in lower-case hexadecimal, as "^[a-f0-9]{64}$" would
// accept it, without linking a regular-expression engine into the launcher.
bool isKeyFingerprint(std::string_view text) {
  if (text.size() != fingerprintLength) return false;
  for (char c : text) {
    if (!isLowerHexDigit(c)) return false;
  }
  return true;
}

}  // namespace

Error validateCredentialConfig(const LauncherConfig& config) {
  const bool valid = isHelperApiAddress(config.api) &&
                     hasLengthWithin(config.token, minTokenBytes, maxTokenBytes) &&
                     hasLengthWithin(config.deviceId, minDeviceIdBytes, maxDeviceIdBytes) &&
                     isKeyFingerprint(config.keyFingerprint);
  if (!valid) return Error(invalidConfiguration);
  return {};
}

Result<UpdateRecoveryState> decodeUpdateRecoveryState(ByteView json) {
  UpdateRecoveryState state;
  const std::array<JsonField, 2> fields{{
      {"phase", &state.phase},
      {"recoveryRequired", &state.recoveryRequired},
  }};
  if (Error e = decodeJsonObject(json, fields)) return e;
  return state;
}

bool blocksReplacement(const UpdateRecoveryState& state) {
  return state.phase == "installing" || state.phase == "reboot_required" ||
         state.recoveryRequired;
}

}  // namespace drovanix
