// Everything the portable core asks of the operating system, in one bundle.
// The Windows adapter provides the real one; tests provide an in-memory fake.
#pragma once

#include "core/bytes.h"
#include "core/platform/clock.h"
#include "core/platform/crypto.h"
#include "core/platform/elevation.h"
#include "core/platform/file_system.h"
#include "core/platform/processes.h"
#include "core/platform/services.h"
#include "core/platform/state_objects.h"

namespace drovanix {

// Read-only views of the three programs embedded in the launcher image.
struct Payloads {
  ByteView rustdeskExecutable;
  ByteView rustdeskMSI;
  ByteView helperServiceExecutable;
};

struct Platform {
  FileSystem& files;
  Processes& processes;
  Services& services;
  StateObjects& stateObjects;
  Elevation& elevation;
  Crypto& crypto;
  Clock& clock;
  Payloads payloads;
  // The configuration key built into the launcher, its point X || Y; empty
  // when it was built without one.
  ByteView configurationKey;
};

}  // namespace drovanix
