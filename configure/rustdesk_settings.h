// The server settings a RustDesk client reads from its own file name: after
// the prefix comes the settings string, the compact JSON object
// {"host":…,"key":…[,"api":…][,"relay":…]} in base64url without padding,
// its characters in reverse order; then ".exe".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace drovanix::configure {

struct RustDeskSettings {
  std::string host;
  std::string key;
  std::string api;    // the RustDesk API server, left out of the string when empty
  std::string relay;  // left out of the string when empty

  bool operator==(const RustDeskSettings&) const = default;
};

std::string encodeSettingsString(const RustDeskSettings& settings);

// Nothing unless `text` is the encoding of a JSON object with a host.
std::optional<RustDeskSettings> decodeSettingsString(std::string_view text);

// `prefix` + settings string + ".exe".
std::string settingsFileName(std::string_view prefix, const RustDeskSettings& settings);

// The settings carried by a quick-support or managed RustDesk file name
// (prefix and extension in any letter case, as the launcher matches them).
std::optional<RustDeskSettings> settingsOfFileName(std::string_view name);

}  // namespace drovanix::configure
