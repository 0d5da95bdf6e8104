#include "configure/server_settings_check.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/base64url.h"
#include "core/url.h"

namespace drovanix::configure {

namespace {

constexpr std::size_t serverKeyBytes = 32;

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

bool isSpaceOrControl(char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; }

// A host name or address, with ":port" or as "[IPv6]:port" if need be; the
// client adds the scheme and the ports it uses.
Error checkHost(std::string_view what, std::string_view host) {
  if (host.empty()) return Error(std::string(what) + " is empty");
  if (host.find("://") != std::string_view::npos) {
    return Error(std::string(what) + " " + quoted(host) +
                 " has a scheme; give the host name or address alone (HOST, HOST:PORT or "
                 "[IPv6]:PORT)");
  }
  if (host.find_first_of("/\\") != std::string_view::npos) {
    return Error(std::string(what) + " " + quoted(host) +
                 " has a path; give the host name or address alone (HOST, HOST:PORT or "
                 "[IPv6]:PORT)");
  }
  if (std::any_of(host.begin(), host.end(), isSpaceOrControl)) {
    return Error(std::string(what) + " " + quoted(host) + " holds a space or control character");
  }
  return {};
}

// Standard base64 with padding, as RustDesk servers print their key: the
// URL-safe reader takes it once the alphabet and the padding are mapped.
std::optional<Bytes> decodePaddedBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string_view data = text;
  for (int padding = 0; padding < 2 && data.ends_with('='); ++padding) data.remove_suffix(1);
  std::string urlSafe(data);
  for (char& c : urlSafe) {
    // The URL-safe reader skips line breaks; a key holds none, and one
    // copied with them would name the client after the wrong text.
    const bool inAlphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (!inAlphabet) return std::nullopt;
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return decodeBase64Url(urlSafe);
}

Error checkKey(std::string_view key) {
  const std::optional<Bytes> decoded = decodePaddedBase64(key);
  if (decoded && decoded->size() == serverKeyBytes) return {};
  return Error("the RustDesk server key " + quoted(key) +
               " is not the base64 text of a 32-byte public key (44 characters ending in "
               "\"=\"); it is in the file id_ed25519.pub in the RustDesk server's data "
               "directory, and hbbs prints it when it starts");
}

Error checkApi(std::string_view api) {
  Result<Url> url = parseUrl(api);
  if (url.ok() && (url.value().scheme == "https" || url.value().scheme == "http") &&
      !url.value().host.empty()) {
    return {};
  }
  return Error("the RustDesk API address " + quoted(api) +
               " is not an http or https URL with a host");
}

}  // namespace

Error checkServerSettings(const RustDeskSettings& settings) {
  if (Error e = checkHost("the RustDesk server host", settings.host)) return e;
  if (Error e = checkKey(settings.key)) return e;
  if (!settings.api.empty()) {
    if (Error e = checkApi(settings.api)) return e;
  }
  if (!settings.relay.empty()) return checkHost("the relay host", settings.relay);
  return {};
}

}  // namespace drovanix::configure
