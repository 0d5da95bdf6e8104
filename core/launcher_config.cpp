#include "core/launcher_config.h"

#include <array>
#include <string_view>
#include <utility>

#include "core/json.h"

namespace drovanix {

namespace {

struct ConfigMember {
  std::string_view name;
  std::string LauncherConfig::*field;
};

// The record's fields with their JSON names, in field order: the order in
// which they are matched and written.
constexpr std::array<ConfigMember, 9> configMembers{{
    {"mode", &LauncherConfig::mode},
    {"filename", &LauncherConfig::filename},
    {"api", &LauncherConfig::api},
    {"token", &LauncherConfig::token},
    {"idServer", &LauncherConfig::idServer},
    {"publicKey", &LauncherConfig::publicKey},
    {"relayServer", &LauncherConfig::relayServer},
    {"deviceId", &LauncherConfig::deviceId},
    {"keyFingerprint", &LauncherConfig::keyFingerprint},
}};

}  // namespace

Result<LauncherConfig> decodeLauncherConfig(ByteView json) {
  LauncherConfig config;
  std::array<JsonField, configMembers.size()> fields;
  for (std::size_t i = 0; i < configMembers.size(); ++i) {
    fields[i] = {configMembers[i].name, &(config.*configMembers[i].field)};
  }
  if (Error e = decodeJsonObject(json, fields)) return e;
  return config;
}

Bytes encodeLauncherConfig(const LauncherConfig& config) {
  std::array<std::pair<std::string_view, std::string_view>, configMembers.size()> members;
  for (std::size_t i = 0; i < configMembers.size(); ++i) {
    members[i] = {configMembers[i].name, config.*configMembers[i].field};
  }
  return encodeJsonObject(members);
}

}  // namespace drovanix
