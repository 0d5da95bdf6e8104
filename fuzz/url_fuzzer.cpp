// The URL parser on arbitrary text, as the enrollment API address arrives.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/url.h"
#include "fuzz/property.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using drovanix::fuzzing::require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const drovanix::Result<drovanix::Url> parsed = drovanix::parseUrl(text);
  if (!parsed.ok()) return 0;
  const drovanix::Url& url = parsed.value();

  // What the validations compare byte for byte must be what the text says.
  for (char c : url.scheme) require(!(c >= 'A' && c <= 'Z'), "the scheme is lower case");
  require(url.host.find_first_of("/?#@") == std::string_view::npos,
          "the host text ends where the authority ends");
  require(url.rawQuery.find('#') == std::string_view::npos, "the query ends at the fragment");
  require(!url.userInfo || text.find('@') != std::string_view::npos,
          "user information needs an '@'");
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    require(byte >= 0x20 && byte != 0x7f, "no control character is accepted");
  }
  return 0;
}
