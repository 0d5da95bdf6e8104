#include "core/state_file.h"

#include <string>

namespace drovanix {

Error writeStateFile(Platform& platform, const std::string& path, ByteView data, FileMode mode) {
  // The directory is protected, so a file of this name can only be left by
  // a run that was cut off; exclusive creation makes a new file object even
  // then.
  const std::string temporary = path + ".new";
  static_cast<void>(platform.files.removeFile(temporary));
  Error error = platform.files.writeFile(temporary, data, mode);
  if (!error) error = platform.files.replaceFile(temporary, path);
  if (error) static_cast<void>(platform.files.removeFile(temporary));
  return error;
}

}  // namespace drovanix
