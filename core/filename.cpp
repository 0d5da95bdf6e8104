#include "core/filename.h"

#include "core/unicode.h"

namespace drovanix {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A name that Windows would resolve anywhere but in the directory the
// launcher chose: a folder part, a drive ("C:name" is relative to C:'s
// current directory) or nothing at all.
bool isBareFileName(std::string_view name) {
  if (name.empty()) return false;
  if (name.find_first_of("\\/") != std::string_view::npos) return false;
  return !(name.size() >= 2 && name[1] == ':' && isAsciiLetter(name[0]));
}

}  // namespace

Error validateFilename(std::string_view name, bool quickSupport) {
  // The lowered form only decides; the configured spelling is what gets used.
  const std::string lowered = toLowerSimple(name);
  const std::string_view prefix = quickSupport ? quickSupportPrefix : managedPrefix;
  if (!isBareFileName(name) || !lowered.starts_with(prefix) || !lowered.ends_with(".exe")) {
    return Error("configured RustDesk filename is invalid");
  }
  return {};
}

}  // namespace drovanix
