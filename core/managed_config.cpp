#include "core/managed_config.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/filename.h"
#include "core/url.h"

namespace drovanix {

namespace {

constexpr std::size_t shortestToken = 32;
constexpr std::size_t longestToken = 128;

// Plain HTTP is allowed only to this machine. The comparison is byte for
// byte on purpose: no case folding, no trailing dot and no name resolution,
// so that nothing but these three spellings can reach the network in clear.
bool isLoopbackHost(std::string_view host) {
  const std::size_t colon = host.rfind(':');
  if (colon != std::string_view::npos &&
      std::all_of(host.begin() + static_cast<std::ptrdiff_t>(colon) + 1, host.end(),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    host = host.substr(0, colon);
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  constexpr std::array<std::string_view, 3> loopbackNames = {"localhost", "127.0.0.1", "::1"};
  return std::find(loopbackNames.begin(), loopbackNames.end(), host) != loopbackNames.end();
}

bool isValidApiAddress(std::string_view api) {
  const Result<Url> parsed = parseUrl(api);
  if (!parsed.ok()) return false;
  const Url& url = parsed.value();
  const bool schemeAllowed =
      url.scheme == "https" || (url.scheme == "http" && isLoopbackHost(url.host));
  return schemeAllowed && !url.host.empty() && url.rawQuery.empty() && url.fragment.empty();
}

}  // namespace

Error validateManagedConfig(LauncherConfig config) {
  if (!isValidApiAddress(config.api)) return Error("managed installation API URL is invalid");
  if (config.token.size() < shortestToken || config.token.size() > longestToken) {
    return Error("managed installation token is invalid");
  }
  if (config.idServer.empty() || config.publicKey.empty()) {
    return Error("managed RustDesk configuration is incomplete");
  }
  return validateFilename(config.filename, false);
}

}  // namespace drovanix
