// Configurations signed with a configuration key. Such a configuration is a
// trailer followed by a signature block:
//   trailer | signature (64 bytes: r then s) | "DROVANIX_SIGNED_V1"
// The signature is ECDSA P-256 over the SHA-256 digest of the trailer's
// bytes, so that it binds the trailer's form and its whole payload.
#pragma once

#include "configure/configuration_key.h"
#include "core/bytes.h"
#include "core/result.h"

namespace drovanix::configure {

// The public point of the configuration key built into `launcher` (X then
// Y, 64 bytes), empty when it carries none. Only the executable's own bytes
// are searched, never a configuration or certificate behind them.
Result<Bytes> builtInConfigurationKey(ByteView launcher);

// `trailer` followed by its signature block. Refuses a launcher without a
// configuration key and one built with a key other than `key`, since either
// would refuse the configuration.
Result<Bytes> keySignedConfiguration(ByteView trailer, const ConfigurationKey& key,
                                     ByteView launcher);

}  // namespace drovanix::configure
