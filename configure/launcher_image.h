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
};

// The trailer the launcher would act on (V2 tried first, then V1), nullopt
// when the file carries none, or the launcher's own error for a damaged one.
Result<std::optional<FoundTrailer>> findTrailer(ByteView launcher);

}  // namespace drovanix::configure
