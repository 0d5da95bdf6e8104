// The launcher's configuration record, as the configuration trailer gives it.
#pragma once

#include <string>

#include "core/bytes.h"
#include "core/result.h"

namespace drovanix {

inline constexpr const char* modeQuickSupport = "quick-support";
inline constexpr const char* modeManaged = "managed";
inline constexpr const char* modeCredentials = "credentials";

// Nine text fields, in this order, each named as its JSON member.
struct LauncherConfig {
  std::string mode;
  std::string filename;
  std::string api;
  std::string token;
  std::string idServer;
  std::string publicKey;
  std::string relayServer;
  std::string deviceId;
  std::string keyFingerprint;

  bool operator==(const LauncherConfig&) const = default;
};

// Decodes a JSON document into a fresh record (members matched by name,
// exactly first, then without regard to letter case). The error is the JSON
// reader's own; callers replace it with their fixed texts.
Result<LauncherConfig> decodeLauncherConfig(ByteView json);

// The record as a compact JSON object, every field present, in field order.
Bytes encodeLauncherConfig(const LauncherConfig& config);

}  // namespace drovanix
