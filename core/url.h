// A URL parser for the enrollment API address (RFC 3986 syntax). It
// lower-cases the scheme, splits the user information from the host text,
// keeps an optional port in the host text and percent-decodes the fragment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace drovanix {

struct Url {
  std::string scheme;                  // lower case
  std::optional<std::string> userInfo; // present when the authority has an "@"
  std::string host;                    // host, with ":port" when given
  std::string path;                    // percent-decoded
  std::string rawQuery;                // after "?", as written
  std::string fragment;                // after "#", percent-decoded
};

// Fails for a control character, a bad percent escape, a port that is not
// all digits or an unclosed "[" in the host.
Result<Url> parseUrl(std::string_view text);

}  // namespace drovanix
