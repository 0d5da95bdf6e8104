// A readable account of the configuration a launcher carries.
#pragma once

#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/error.h"
#include "core/result.h"

namespace drovanix::configure {

struct ConfigurationReport {
  std::string text;  // one "name: value" line each, secrets masked
  Error check;       // what the launcher would say about it, success if nothing
};

// The trailer form and every field of the record; fails when the launcher
// could not read a record at all (no trailer, damaged trailer, bad JSON).
Result<ConfigurationReport> describeConfiguration(ByteView launcher);

// Enough to tell that a secret is there and how long it is, nothing of it.
std::string maskSecret(std::string_view secret);

}  // namespace drovanix::configure
