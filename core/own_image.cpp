#include "core/own_image.h"

#include <cstdint>
#include <string>

#include "core/hex_digits.h"

namespace drovanix {

Result<std::unique_ptr<ImageFile>> openOwnImage(FileSystem& files) {
  Result<std::string> executable = files.executablePath();
  if (!executable.ok()) return Error("find launcher executable", executable.error());

  Result<std::unique_ptr<ImageFile>> opened = files.openImageFile(executable.value());
  if (!opened.ok()) return Error("open launcher executable", opened.error());

  // The running image cannot be written while it runs: once the open file
  // is its file, what is read from it is what was started.
  Result<bool> same = opened.value()->isRunningImage();
  if (!same.ok()) return Error("compare launcher executable with the running image", same.error());
  if (!same.value()) {
    return Error("launcher executable " + executable.value() +
                 " is not the file the running launcher was started from");
  }
  return opened;
}

Error requireValidSignature(ImageFile& image) {
  Result<std::uint32_t> status = image.verifySignature();
  if (!status.ok()) return Error("verify launcher signature", status.error());
  if (status.value() != 0) {
    return Error("launcher signature is invalid (WinVerifyTrust 0x" + hexDigits(status.value(), 8) +
                 ")");
  }
  return {};
}

}  // namespace drovanix
