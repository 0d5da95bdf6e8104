#include "configure/options.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <utility>

namespace drovanix::configure {

namespace {

// The options that fill one field of the record, and the installing modes
// that use the field ("filename" also gives a quick-support copy its name).
struct FieldOption {
  std::string_view name;
  std::string LauncherConfig::*field;
  bool managed;
  bool credentials;
};

constexpr std::array<FieldOption, 8> fieldOptions{{
    {"filename", &LauncherConfig::filename, true, false},
    {"api", &LauncherConfig::api, true, true},
    {"token", &LauncherConfig::token, true, true},
    {"id-server", &LauncherConfig::idServer, true, false},
    {"public-key", &LauncherConfig::publicKey, true, false},
    {"relay-server", &LauncherConfig::relayServer, true, false},
    {"device-id", &LauncherConfig::deviceId, false, true},
    {"key-fingerprint", &LauncherConfig::keyFingerprint, false, true},
}};

constexpr std::array<std::string_view, 6> otherValueOptions{"input", "output", "config",
                                                            "config-key", "show", "mode"};

bool takesValue(std::string_view name) {
  return std::find(otherValueOptions.begin(), otherValueOptions.end(), name) !=
             otherValueOptions.end() ||
         std::any_of(fieldOptions.begin(), fieldOptions.end(),
                     [&](const FieldOption& option) { return option.name == name; });
}

using OptionValues = std::map<std::string, std::string, std::less<>>;

// "--name value" or "--name=value", each option at most once.
Result<OptionValues> collectOptions(std::span<const std::string> arguments) {
  OptionValues values;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-h" || argument == "--help") {
      values["help"];
      continue;
    }
    if (!argument.starts_with("--")) return Error("unexpected argument \"" + argument + "\"");
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    if (!takesValue(name)) return Error("unknown option --" + name);
    if (values.count(name) != 0) return Error("--" + name + " is given more than once");
    if (equals != std::string::npos) {
      values[name] = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      values[name] = arguments[++i];
    } else {
      return Error("--" + name + " needs a value");
    }
  }
  return values;
}

bool hasAnyField(const OptionValues& values) {
  return std::any_of(fieldOptions.begin(), fieldOptions.end(),
                     [&](const FieldOption& option) { return values.count(option.name) != 0; });
}

// A V1 copy: nothing but the RustDesk file name.
Result<LauncherConfig> quickSupportFields(const OptionValues& values) {
  if (values.count("filename") == 0) {
    return Error("give --filename NAME, --config FILE or --mode MODE with its fields");
  }
  for (const FieldOption& option : fieldOptions) {
    if (option.name != "filename" && values.count(option.name) != 0) {
      return Error("--" + std::string(option.name) + " needs --mode");
    }
  }
  LauncherConfig config;
  config.mode = modeQuickSupport;
  config.filename = values.find("filename")->second;
  return config;
}

Result<LauncherConfig> installingFields(const OptionValues& values, const std::string& mode) {
  const bool managed = mode == modeManaged;
  if (!managed && mode != modeCredentials) {
    return Error(R"(--mode must be "managed" or "credentials")");
  }
  LauncherConfig config;
  config.mode = mode;
  for (const FieldOption& option : fieldOptions) {
    auto value = values.find(option.name);
    if (value == values.end()) continue;
    if (!(managed ? option.managed : option.credentials)) {
      return Error("--" + std::string(option.name) + " is not used in " + mode + " mode");
    }
    config.*option.field = value->second;
  }
  return config;
}

Result<WriteRequest> writeRequest(const OptionValues& values) {
  if (values.count("input") == 0 || values.count("output") == 0) {
    return Error("--input LAUNCHER and --output COPY are both required");
  }
  WriteRequest request;
  request.input = values.find("input")->second;
  request.output = values.find("output")->second;
  auto configKey = values.find("config-key");
  if (configKey != values.end()) request.configKey = configKey->second;

  auto configFile = values.find("config");
  auto mode = values.find("mode");
  if (configFile != values.end()) {
    if (mode != values.end() || hasAnyField(values)) {
      return Error("--config cannot be combined with --mode or field options");
    }
    request.configFile = configFile->second;
    return request;
  }
  Result<LauncherConfig> config =
      mode == values.end() ? quickSupportFields(values) : installingFields(values, mode->second);
  if (!config.ok()) return config.error();
  request.config = std::move(config).value();
  return request;
}

}  // namespace

Result<Command> parseArguments(std::span<const std::string> arguments) {
  if (arguments.empty()) return Error("nothing to do");
  Result<OptionValues> values = collectOptions(arguments);
  if (!values.ok()) return values.error();

  Command command;
  if (values.value().count("help") != 0) return command;
  auto show = values.value().find("show");
  if (show != values.value().end()) {
    if (values.value().size() != 1) return Error("--show takes no other option");
    command.action = Action::show;
    command.showPath = show->second;
    return command;
  }
  Result<WriteRequest> request = writeRequest(values.value());
  if (!request.ok()) return request.error();
  command.action = Action::write;
  command.write = std::move(request).value();
  return command;
}

std::string usageText() {
  return R"(Usage:
  drovanix-configure --input LAUNCHER --output COPY --filename NAME
  drovanix-configure --input LAUNCHER --output COPY --config FILE
  drovanix-configure --input LAUNCHER --output COPY --mode managed
      --api URL --token TOKEN --id-server HOST --public-key KEY
      [--relay-server HOST] --filename NAME
  drovanix-configure --input LAUNCHER --output COPY --mode credentials
      --api URL --token TOKEN --device-id ID --key-fingerprint HEX
  drovanix-configure --show LAUNCHER
  drovanix-configure --help
Each form that writes a COPY also takes --config-key PRIVATE.pem.

Writes COPY: the launcher LAUNCHER with a configuration trailer that decides
what the copy does when it runs. LAUNCHER itself is never changed.

  --filename NAME   alone: a quick-support copy (V1 trailer) that runs RustDesk
                    under NAME, which must look like
                    "rustdesk-qs-licensed-<settings>.exe"
  --config FILE     an installing copy (V2 trailer) from a JSON object with
                    the members mode ("managed" or "credentials"), filename,
                    api, token, idServer, publicKey, relayServer, deviceId
                    and keyFingerprint
  --mode MODE       the same, field by field:
                    managed: --api (https, or http to localhost), --token
                      (32 to 128 bytes), --id-server, --public-key,
                      --relay-server (may be left out) and --filename
                      ("rustdesk-licensed-<settings>.exe")
                    credentials: --api (https, host only), --token,
                      --device-id (1 to 64 bytes) and --key-fingerprint
                      (64 lower-case hexadecimal digits)
  --config-key PRIVATE.pem
                    sign the configuration with the configuration key that
                    LAUNCHER was built with (DROVANIX_CONFIG_PUBLIC_KEY):
                    PRIVATE.pem is its private half, an unencrypted PEM
                    ECDSA P-256 key; a key that does not match LAUNCHER's
                    is refused. Only the Linux build of the tool signs.
  --show LAUNCHER   print where the configuration of LAUNCHER lies, what
                    vouches for it, whether the launcher would act on it,
                    and the configuration itself (the token masked)
  --help            print this text

Every option also takes its value as --option=VALUE. The configuration is
checked with the launcher's own rules and is at most 16384 bytes; nothing is
written when it fails. A configuration already on LAUNCHER is replaced,
never stacked. COPY is written completely or not at all, and an existing
COPY is replaced. A token given on the command line can be seen by other
users of the machine while the tool runs; --config FILE keeps it out of
sight.

Signed launchers act only on a configuration that their publisher chose:
one that the Authenticode signature covers, or one signed with the
configuration key built into the launcher. The recommended order is to
configure the unsigned launcher and then sign COPY (signtool,
osslsigncode): the configuration lies inside the signed bytes, and the
certificate table holds nothing but the signature, which also passes
Windows' optional certificate padding check (EnableCertPaddingCheck).
A LAUNCHER that is already signed is refused unless --config-key signs the
configuration; it then goes at the end of the certificate table, outside
the signed bytes, so the signature stays valid but the padding check
rejects the copy.

Exit status: 0 done, 1 failed (invalid configuration, files, or --show of a
configuration the launcher would refuse), 2 wrong usage.
)";
}

}  // namespace drovanix::configure
