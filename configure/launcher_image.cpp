#include "configure/launcher_image.h"

#include <cstdint>

#include "core/memory_file.h"
#include "core/trailer.h"

namespace drovanix::configure {

Result<std::optional<FoundTrailer>> findTrailer(ByteView launcher) {
  MemoryFile file(launcher);
  const auto size = static_cast<std::int64_t>(launcher.size());
  for (std::string_view magic : {trailerMagicV2, trailerMagicV1}) {
    Result<std::optional<Bytes>> payload = readTrailer(file, size, magic);
    if (!payload.ok()) return payload.error();
    if (payload.value()) {
      return std::optional<FoundTrailer>(FoundTrailer{magic, std::move(*payload.value())});
    }
  }
  return std::optional<FoundTrailer>();
}

}  // namespace drovanix::configure
