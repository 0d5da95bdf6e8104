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

// The server settings a quick-support name is built from.
constexpr std::array<std::string_view, 4> settingsOptions{"server", "key", "rustdesk-api",
                                                          "relay"};

constexpr std::array<std::string_view, 7> otherValueOptions{
    "input", "output", "config", "config-key", "show", "mode", "token-file"};

constexpr std::array<std::string_view, 2> flagOptions{"help", "json"};

bool isOneOf(std::string_view name, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool takesValue(std::string_view name) {
  return isOneOf(name, otherValueOptions) || isOneOf(name, settingsOptions) ||
         std::any_of(fieldOptions.begin(), fieldOptions.end(),
                     [&](const FieldOption& option) { return option.name == name; });
}

using OptionValues = std::map<std::string, std::string, std::less<>>;

// "--name value" or "--name=value", each option at most once; a flag
// ("--help", "-h", "--json") has no value and is recorded empty.
Result<OptionValues> collectOptions(std::span<const std::string> arguments) {
  OptionValues values;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-h") {
      values["help"];
      continue;
    }
    if (!argument.starts_with("--")) return Error("unexpected argument \"" + argument + "\"");
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    if (isOneOf(name, flagOptions) && equals == std::string::npos) {
      values[name];
      continue;
    }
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
                     [&](const FieldOption& option) { return values.count(option.name) != 0; }) ||
         std::any_of(settingsOptions.begin(), settingsOptions.end(),
                     [&](std::string_view option) { return values.count(option) != 0; }) ||
         values.count("token-file") != 0;
}

// The value of option `name`, empty when it is not given.
std::string valueOf(const OptionValues& values, std::string_view name) {
  auto value = values.find(name);
  return value == values.end() ? std::string() : value->second;
}

// A V1 copy: nothing but the RustDesk file name, given as it is or as the
// server settings to build it from.
Result<WriteRequest> quickSupportFields(const OptionValues& values) {
  const bool named = values.count("filename") != 0;
  const bool fromSettings = values.count("server") != 0;
  if (named && fromSettings) return Error("--filename and --server cannot be combined");
  for (const FieldOption& option : fieldOptions) {
    if (option.name != "filename" && values.count(option.name) != 0) {
      return Error("--" + std::string(option.name) + " needs --mode");
    }
  }
  if (values.count("token-file") != 0) return Error("--token-file needs --mode");
  WriteRequest request;
  request.config.mode = modeQuickSupport;
  if (!fromSettings) {
    for (std::string_view option : settingsOptions) {
      if (values.count(option) != 0) return Error("--" + std::string(option) + " needs --server");
    }
    if (!named) {
      return Error("give --server HOST --key KEY, --filename NAME, --config FILE or --mode "
                   "MODE with its fields");
    }
    request.config.filename = valueOf(values, "filename");
    return request;
  }
  if (values.count("key") == 0) return Error("--server needs --key");
  request.filenameSettings = RustDeskSettings{valueOf(values, "server"), valueOf(values, "key"),
                                              valueOf(values, "rustdesk-api"),
                                              valueOf(values, "relay")};
  return request;
}

Result<WriteRequest> installingFields(const OptionValues& values, const std::string& mode) {
  const bool managed = mode == modeManaged;
  if (!managed && mode != modeCredentials) {
    return Error(R"(--mode must be "managed" or "credentials")");
  }
  for (std::string_view option : settingsOptions) {
    if (values.count(option) != 0) {
      return Error("--" + std::string(option) + " is not used in " + mode + " mode");
    }
  }
  WriteRequest request;
  LauncherConfig& config = request.config;
  config.mode = mode;
  for (const FieldOption& option : fieldOptions) {
    auto value = values.find(option.name);
    if (value == values.end()) continue;
    if (!(managed ? option.managed : option.credentials)) {
      return Error("--" + std::string(option.name) + " is not used in " + mode + " mode");
    }
    config.*option.field = value->second;
  }
  auto tokenFile = values.find("token-file");
  if (tokenFile != values.end()) {
    if (values.count("token") != 0) return Error("--token and --token-file cannot be combined");
    request.tokenFile = tokenFile->second;
  }
  // Without a name of its own, the managed copy gets one that carries the
  // server settings it installs RustDesk with.
  if (managed && values.count("filename") == 0) {
    request.filenameSettings = RustDeskSettings{config.idServer, config.publicKey, "",
                                                config.relayServer};
  }
  return request;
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
  Result<WriteRequest> fields =
      mode == values.end() ? quickSupportFields(values) : installingFields(values, mode->second);
  if (!fields.ok()) return fields.error();
  fields.value().input = std::move(request.input);
  fields.value().output = std::move(request.output);
  fields.value().configKey = std::move(request.configKey);
  return fields;
}

}  // namespace

Result<Command> parseArguments(std::span<const std::string> arguments) {
  if (arguments.empty()) return Error("nothing to do");
  Result<OptionValues> values = collectOptions(arguments);
  if (!values.ok()) return values.error();

  Command command;
  if (values.value().count("help") != 0) return command;
  auto show = values.value().find("show");
  const bool json = values.value().count("json") != 0;
  if (show != values.value().end()) {
    if (values.value().size() != (json ? 2u : 1u)) return Error("--show takes no other option but --json");
    command.action = Action::show;
    command.showPath = show->second;
    command.showAsJson = json;
    return command;
  }
  if (json) return Error("--json needs --show");
  Result<WriteRequest> request = writeRequest(values.value());
  if (!request.ok()) return request.error();
  command.action = Action::write;
  command.write = std::move(request).value();
  return command;
}

std::string usageText() {
  return R"(Usage:
  drovanix-configure --input LAUNCHER --output COPY --server HOST --key KEY
      [--rustdesk-api URL] [--relay HOST]
  drovanix-configure --input LAUNCHER --output COPY --mode managed
      --api URL --token-file FILE --id-server HOST --public-key KEY
      [--relay-server HOST] [--filename NAME]
  drovanix-configure --input LAUNCHER --output COPY --mode credentials
      --api URL --token-file FILE --device-id ID --key-fingerprint HEX
  drovanix-configure --input LAUNCHER --output COPY --filename NAME
  drovanix-configure --input LAUNCHER --output COPY --config FILE
  drovanix-configure --show LAUNCHER [--json]
  drovanix-configure --help
Each form that writes a COPY also takes --config-key PRIVATE.pem.

Writes COPY: the launcher LAUNCHER with a configuration trailer that decides
what the copy does when it runs. LAUNCHER itself is never changed.

  --server HOST --key KEY
                    a quick-support copy (V1 trailer) that runs RustDesk under
                    a name carrying these server settings:
                    "rustdesk-qs-licensed-<settings>.exe". HOST is the
                    RustDesk ID server's host name or address (HOST:PORT and
                    [IPv6]:PORT too), without a scheme or path; KEY is its
                    public key, the 44 characters of the file id_ed25519.pub
                    in the RustDesk server's data directory (hbbs prints it
                    when it starts)
  --rustdesk-api URL, --relay HOST
                    the RustDesk API server and the relay server, for such
                    a name, when they are not the ID server's defaults
  --filename NAME   alone: a quick-support copy that runs RustDesk under a
                    NAME made elsewhere, "rustdesk-qs-licensed-<settings>.exe"
  --config FILE     an installing copy (V2 trailer) from a JSON object with
                    the members mode ("managed" or "credentials"), filename,
                    api, token, idServer, publicKey, relayServer, deviceId
                    and keyFingerprint
  --mode MODE       the same, field by field:
                    managed: --api (https, or http to localhost), --token-file
                      or --token (32 to 128 bytes), --id-server,
                      --public-key, --relay-server (may be left out) and
                      --filename ("rustdesk-licensed-<settings>.exe"); without
                      --filename, the name is built from --id-server,
                      --public-key and --relay-server, checked as --server,
                      --key and --relay are
                    credentials: --api (https, host only), --token-file or
                      --token, --device-id (1 to 64 bytes) and
                      --key-fingerprint (64 lower-case hexadecimal digits)
  --token-file FILE the API token is the content of FILE, or of standard
                    input for "-", less one final line break
  --config-key PRIVATE.pem
                    sign the configuration with the configuration key that
                    LAUNCHER was built with (DROVANIX_CONFIG_PUBLIC_KEY):
                    PRIVATE.pem is its private half, an unencrypted PEM
                    ECDSA P-256 key; a key that does not match LAUNCHER's
                    is refused. Only the Linux build of the tool signs.
  --show LAUNCHER   print where the configuration of LAUNCHER lies, what
                    vouches for it, whether the launcher would act on it,
                    and the configuration itself (the token masked), with
                    the server settings its RustDesk file name carries
  --json            with --show: the same as one JSON object
  --help            print this text

Every option also takes its value as --option=VALUE. The configuration is
checked with the launcher's own rules and is at most 16384 bytes; nothing is
written when it fails. A configuration already on LAUNCHER is replaced,
never stacked. COPY is written completely or not at all, and an existing
COPY is replaced. A token given with --token can be seen by other users of
the machine while the tool runs; --token-file and --config FILE keep it out
of sight. A RustDesk file name must be valid UTF-8.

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
