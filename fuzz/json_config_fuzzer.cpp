// The JSON reader into both records it fills from outside input: the
// launcher configuration (from the trailer) and the update-recovery state
// (from the helper's "update.json").
#include <cstddef>
#include <cstdint>

#include "core/credentials_config.h"
#include "core/launcher_config.h"
#include "fuzz/property.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drovanix;
  using fuzzing::require;
  const ByteView document(reinterpret_cast<const char*>(data), size);

  // Blocking is decided on the decoded state alone; the decoding must not
  // crash, whatever the helper left in the file.
  const Result<UpdateRecoveryState> state = decodeUpdateRecoveryState(document);
  if (state.ok()) (void)blocksReplacement(state.value());

  const Result<LauncherConfig> config = decodeLauncherConfig(document);
  if (!config.ok()) return 0;
  // What the configure tool writes from a record, the launcher reads back as
  // the same record; and any reader accepts the writer's document.
  const Bytes encoded = encodeLauncherConfig(config.value());
  const Result<LauncherConfig> decodedAgain = decodeLauncherConfig(encoded);
  require(decodedAgain.ok(), "an encoded record decodes");
  require(decodedAgain.value() == config.value(), "an encoded record decodes to itself");
  require(encodeLauncherConfig(decodedAgain.value()) == encoded, "encoding is stable");
  require(decodeUpdateRecoveryState(encoded).ok(), "the writer's document is valid JSON");
  return 0;
}
