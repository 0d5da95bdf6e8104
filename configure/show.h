// A readable account of the configurations a launcher carries and of the one
// it acts on.
#pragma once

#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/error.h"
#include "core/platform/crypto.h"
#include "core/result.h"

namespace drovanix::configure {

struct ConfigurationReport {
  // For each configuration found, the one acted on first: where it lies,
  // what vouches for it, whether the launcher acts on it, and one
  // "name: value" line for each field of its record, secrets masked, and
  // the RustDesk server settings its file name carries.
  std::string text;
  // The same and the check as one JSON object: {"configurations": [...],
  // "check": {"passed": ..., "error": ...}}.
  std::string json;
  Error check;  // what the launcher would say, success if it runs the configuration
};

// The configurations of `launcher` as the launcher itself finds them,
// `crypto` checking signatures of its configuration key. Fails when there
// is none to describe: no configuration, or a file the launcher could not
// read one from.
Result<ConfigurationReport> describeConfiguration(ByteView launcher, Crypto& crypto);

// Enough to tell that a secret is there and how long it is, nothing of it.
std::string maskSecret(std::string_view secret);

}  // namespace drovanix::configure
