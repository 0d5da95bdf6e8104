// The configuration trailer at the end of a launcher file held in memory,
// found by the launcher's own reader.
#pragma once

#include <optional>
#include <string_view>

#include "core/bytes.h"
#include "core/result.h"

namespace drovanix::configure {

struct FoundTrailer {
  std::string_view magic;
  Bytes payload;
  std::size_t size = 0;  // payload, length field and magic
};

// The trailer the launcher would act on (V2 tried first, then V1), nullopt
// when the file carries none, or the launcher's own error for a damaged one.
Result<std::optional<FoundTrailer>> findTrailer(ByteView launcher);

// The launcher without any configuration trailer: trailers appended one
// after another are all removed, so a reconfigured copy carries one only.
Result<Bytes> withoutTrailers(Bytes launcher);

}  // namespace drovanix::configure
