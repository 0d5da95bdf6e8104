#include "configure/launcher_image.h"

#include "core/trailer.h"

namespace drovanix::configure {

Result<std::optional<FoundTrailer>> findTrailer(ByteView launcher) {
  for (std::string_view magic : {trailerMagicV2, trailerMagicV1}) {
    ByteView trailer;
    if (Error e = trailerAtEnd(launcher, magic, trailer)) return e;
    if (!trailer.empty()) {
      trailer.remove_suffix(trailerFixedSize);
      return std::optional<FoundTrailer>(FoundTrailer{magic, Bytes(trailer)});
    }
  }
  return std::optional<FoundTrailer>();
}

}  // namespace drovanix::configure
