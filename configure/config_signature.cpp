#include "configure/config_signature.h"

#include <string_view>

#include "configure/signed_image.h"
#include "core/pe_image.h"
#include "core/platform/crypto.h"
#include "core/trailer.h"

namespace drovanix::configure {

Result<Bytes> builtInConfigurationKey(ByteView launcher) {
  const PeLayout layout = readPeLayout(launcher);
  if (layout.problem != PeProblem::none) return Error(peProblemText(layout.problem));
  const ByteView executable = launcher.substr(0, layout.imageDataEnd);
  const std::size_t record = executable.find(configurationKeyMarker);
  if (record == ByteView::npos) return Bytes();
  const std::size_t point = record + configurationKeyMarker.size();
  if (executable.size() - point < p256PublicKeySize) {
    return Error("the launcher's configuration key record is cut off");
  }
  if (executable.find(configurationKeyMarker, point) != ByteView::npos) {
    return Error("the launcher carries more than one configuration key record");
  }
  return Bytes(executable.substr(point, p256PublicKeySize));
}

Result<Bytes> keySignedConfiguration(ByteView trailer, const ConfigurationKey& key,
                                     ByteView launcher) {
  Result<Bytes> builtIn = builtInConfigurationKey(launcher);
  if (!builtIn.ok()) return builtIn.error();
  if (builtIn.value().empty()) {
    return Error(
        "the launcher carries no configuration key; --config-key needs a launcher built with "
        "DROVANIX_CONFIG_PUBLIC_KEY");
  }
  if (builtIn.value() != key.publicPoint()) {
    return Error("--config-key is not the configuration key built into the launcher");
  }
  Result<Bytes> signature = key.sign(trailer);
  if (!signature.ok()) return signature.error();
  return Bytes(trailer) + signature.value() + Bytes(signatureMagic);
}

}  // namespace drovanix::configure
