#include "core/url.h"

#include <algorithm>

namespace drovanix {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// RFC 3986 "unreserved" and "sub-delims". Bytes of non-ASCII text are let
// through, so that an internationalised name reaches the caller unchanged.
bool isAuthorityCharacter(char c) {
  if (static_cast<unsigned char>(c) >= 0x80 || isAsciiLetter(c) || isDigit(c)) return true;
  return std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
}

bool allDigits(std::string_view text) { return std::all_of(text.begin(), text.end(), isDigit); }

// Control characters and broken escapes are refused anywhere, so that no
// later reader of the address can see something else in it than this one.
Error checkCharacters(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isControl(text[i])) return Error("invalid control character in URL");
    if (text[i] == '%' &&
        (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0)) {
      return Error("invalid URL escape");
    }
  }
  return {};
}

// Escapes were checked by checkCharacters.
std::string percentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// The scheme when the text starts with one and its ":"; otherwise empty, and
// the whole text is a reference without a scheme.
std::string_view schemeOf(std::string_view text) {
  if (text.empty() || !isAsciiLetter(text[0])) return {};
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':') return text.substr(0, i);
    if (!isAsciiLetter(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return {};
}

std::string toLowerAscii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

Error checkUserInfo(std::string_view userInfo) {
  for (char c : userInfo) {
    if (!isAuthorityCharacter(c) && c != ':' && c != '@' && c != '%') {
      return Error("invalid user information in URL");
    }
  }
  return {};
}

Error checkPort(std::string_view colonPort) {
  if (!allDigits(colonPort.substr(1))) return Error("invalid port in URL");
  return {};
}

Error checkHostCharacters(std::string_view host) {
  for (char c : host) {
    if (!isAuthorityCharacter(c) && c != ':' && c != '%') {
      return Error("invalid character in URL host");
    }
  }
  return {};
}

// The host text keeps its port; only its form is checked here.
Error checkHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') {
    const std::size_t close = host.rfind(']');
    if (close == std::string_view::npos) return Error("missing ']' in URL host");
    const std::string_view afterLiteral = host.substr(close + 1);
    if (!afterLiteral.empty() && afterLiteral[0] != ':') return Error("invalid port in URL");
    if (!afterLiteral.empty()) {
      if (Error e = checkPort(afterLiteral)) return e;
    }
    return checkHostCharacters(host.substr(1, close - 1));
  }
  const std::size_t colon = host.rfind(':');
  if (colon != std::string_view::npos) {
    if (Error e = checkPort(host.substr(colon))) return e;
  }
  return checkHostCharacters(host);
}

// Splits `text` at the first `separator`: the part before it stays in
// `text`, the part after it is returned; nullopt when there is none.
std::optional<std::string_view> cutAt(std::string_view& text, char separator) {
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view after = text.substr(at + 1);
  text = text.substr(0, at);
  return after;
}

}  // namespace

Result<Url> parseUrl(std::string_view text) {
  if (Error e = checkCharacters(text)) return e;

  Url url;
  std::string_view rest = text;
  if (auto fragment = cutAt(rest, '#')) url.fragment = percentDecode(*fragment);

  const std::string_view scheme = schemeOf(rest);
  if (!scheme.empty()) {
    url.scheme = toLowerAscii(scheme);
    rest.remove_prefix(scheme.size() + 1);
  }

  if (auto query = cutAt(rest, '?')) url.rawQuery = std::string(*query);

  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t pathStart = std::min(rest.find('/'), rest.size());
    std::string_view authority = rest.substr(0, pathStart);
    rest.remove_prefix(pathStart);

    // Only the last "@" ends the user information: an "@" before it
    // belongs to a user name or password.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      const std::string_view userInfo = authority.substr(0, at);
      if (Error e = checkUserInfo(userInfo)) return e;
      url.userInfo = std::string(userInfo);
      authority.remove_prefix(at + 1);
    }
    if (Error e = checkHost(authority)) return e;
    url.host = std::string(authority);
  }

  url.path = percentDecode(rest);
  return url;
}

}  // namespace drovanix
