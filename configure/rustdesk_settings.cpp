/*
 * Builds and reads the RustDesk settings string and the file names that carry it.
 * encodeSettingsString writes a compact JSON object, base64url-encodes it and reverses the
 * characters; decodeSettingsString undoes these steps in the opposite order and rejects anything
 * that is not an object with a host. settingsFileName puts the string between a prefix and ".exe",
 * and settingsOfFileName strips a quick-support or managed prefix and the extension, ignoring
 * ASCII letter case, before decoding.
 */
#include "configure/rustdesk_settings.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "core/base64url.h"
#include "core/filename.h"
#include "core/json.h"

namespace drovanix::configure {

namespace {

constexpr std::string_view extension = ".exe";

std::string reversed(std::string_view text) { return std::string(text.rbegin(), text.rend()); }

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Only ASCII A to Z are folded; every other byte, including non-ASCII ones, must match exactly.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The text between `prefix` and the extension, when `name` has both.
std::optional<std::string_view> between(std::string_view name, std::string_view prefix) {
  // Both ends must fit without overlapping, so a name no longer than the prefix plus ".exe" has no
  // settings string, not even an empty one.
  if (name.size() < prefix.size() + extension.size() ||
      !equalIgnoringAsciiCase(name.substr(0, prefix.size()), prefix) ||
      !equalIgnoringAsciiCase(name.substr(name.size() - extension.size()), extension)) {
    return std::nullopt;
  }
  // The middle is what remains after both ends: a 20-character name with a 6-character prefix
  // gives the 10 characters in front of ".exe".
  return name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
}

}  // namespace

std::string encodeSettingsString(const RustDeskSettings& settings) {
  // A fixed member order, so that the same settings always give the same
  // name.
  std::vector<std::pair<std::string_view, std::string_view>> members = {
      {"host", settings.host}, {"key", settings.key}};
  if (!settings.api.empty()) members.emplace_back("api", settings.api);
  if (!settings.relay.empty()) members.emplace_back("relay", settings.relay);
  // JSON first, then base64url, then reversal; decodeSettingsString must undo them last to first.
  return reversed(encodeBase64Url(encodeJsonObject(members)));
}

std::optional<RustDeskSettings> decodeSettingsString(std::string_view text) {
  // The base64url reader skips line breaks, which no file name holds.
  if (text.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  // Reversal is undone first because it was the last encoding step.
  const std::optional<Bytes> json = decodeBase64Url(reversed(text));
  // The JSON reader takes a top-level null as an empty object.
  if (!json || !json->starts_with('{')) return std::nullopt;
  RustDeskSettings settings;
  const std::array<JsonField, 4> fields{{{"host", &settings.host},
                                         {"key", &settings.key},
                                         {"api", &settings.api},
                                         {"relay", &settings.relay}}};
  // A failed JSON read or an empty or missing host both give nothing; key, api and relay may be
  // empty.
  if (decodeJsonObject(*json, fields) || settings.host.empty()) return std::nullopt;
  return settings;
}

std::string settingsFileName(std::string_view prefix, const RustDeskSettings& settings) {
  return std::string(prefix) + encodeSettingsString(settings) + std::string(extension);
}

std::optional<RustDeskSettings> settingsOfFileName(std::string_view name) {
  // The first prefix that matches decides: if its string does not decode, the other prefix is not
  // tried.
  for (std::string_view prefix : {quickSupportPrefix, managedPrefix}) {
    if (std::optional<std::string_view> settings = between(name, prefix)) {
      return decodeSettingsString(*settings);
    }
  }
  return std::nullopt;
}

}  // namespace drovanix::configure
