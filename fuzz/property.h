// The fuzz targets state what must hold for every input. Release builds
// drop assert(), so a broken property reports itself and aborts, which
// libFuzzer records as a finding together with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace drovanix::fuzzing {

inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

}  // namespace drovanix::fuzzing
