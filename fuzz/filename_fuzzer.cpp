// The RustDesk file name check, for both modes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/filename.h"
#include "core/unicode.h"
#include "fuzz/property.h"

namespace drovanix::fuzzing {
namespace {

void checkMode(std::string_view name, bool quickSupport) {
  const bool accepted = !validateFilename(name, quickSupport).failed();
  // The check decides on the lowered spelling, so lowering first must not
  // change its verdict.
  require(accepted == !validateFilename(toLowerSimple(name), quickSupport).failed(),
          "the verdict ignores letter case");
  if (!accepted) return;
  require(name.find_first_of("\\/") == std::string_view::npos, "an accepted name has no folder");
  const std::string_view prefix = quickSupport ? quickSupportPrefix : managedPrefix;
  require(name.size() >= prefix.size() + 4, "an accepted name holds prefix and extension");
}

}  // namespace
}  // namespace drovanix::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  drovanix::fuzzing::checkMode(name, true);
  drovanix::fuzzing::checkMode(name, false);
  return 0;
}
