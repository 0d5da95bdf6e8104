// The settings string of a RustDesk file name, as --show reads it from any
// launcher it is given.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "configure/rustdesk_settings.h"
#include "fuzz/property.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drovanix;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<configure::RustDeskSettings> settings = configure::decodeSettingsString(text);
  if (!settings) return 0;
  // Whatever the tool reads, it writes back as a string that reads the same.
  fuzzing::require(configure::decodeSettingsString(configure::encodeSettingsString(*settings)) ==
                       settings,
                   "decoded settings survive encoding and decoding");
  return 0;
}
