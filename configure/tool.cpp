#include "configure/tool.h"

#include <memory>
#include <optional>
#include <utility>

#include "configure/config_signature.h"
#include "configure/configuration.h"
#include "configure/configuration_key.h"
#include "configure/files.h"
#include "configure/launcher_image.h"
#include "configure/server_settings_check.h"
#include "configure/show.h"
#include "configure/signed_image.h"
#include "configure/token_file.h"
#include "configure/tool_crypto.h"
#include "core/filename.h"
#include "core/pe_image.h"

namespace drovanix::configure {

namespace {

constexpr const char* toolName = "drovanix-configure: ";

// The RustDesk file name that carries `settings`, for the copy's mode.
Result<std::string> settingsFileNameFor(const LauncherConfig& config,
                                        const RustDeskSettings& settings) {
  if (Error e = checkServerSettings(settings)) return Error("configuration is invalid", e);
  return settingsFileName(config.mode == modeQuickSupport ? quickSupportPrefix : managedPrefix,
                          settings);
}

Result<LauncherConfig> requestedConfiguration(const WriteRequest& request) {
  if (request.filenameSettings) {
    Result<std::string> filename = settingsFileNameFor(request.config, *request.filenameSettings);
    if (!filename.ok()) return filename.error();
    LauncherConfig config = request.config;
    config.filename = filename.value();
    return config;
  }
  if (!request.configFile) return request.config;
  Result<Bytes> json = readWholeFile(*request.configFile);
  if (!json.ok()) return json.error();
  return configurationFromJson(json.value());
}

// The launcher itself would refuse a trailer whose length field is wrong;
// such a file is corrupt rather than configured, so it is not built upon.
Error checkTrailerIntact(ByteView launcher) {
  Result<std::optional<FoundTrailer>> found = findTrailer(launcher);
  if (!found.ok()) return Error("the launcher's configuration trailer is damaged", found.error());
  return {};
}

// The launcher's signature covers what it acts on; a configuration added to
// a signed launcher lies outside those bytes, so only the configuration key
// can vouch for it.
Error checkSignedInputHasKey(ByteView launcher, const WriteRequest& request) {
  if (request.configKey) return {};
  const PeLayout layout = readPeLayout(launcher);
  if (layout.problem != PeProblem::none || layout.certificateTableSize == 0) return {};
  return Error(
      "the launcher is signed, and it does not act on a configuration added outside its "
      "signature; configure the unsigned launcher and sign the copy, or build the launcher with "
      "a configuration key (DROVANIX_CONFIG_PUBLIC_KEY) and pass --config-key");
}

// The trailer as it goes into the copy: followed by its signature block
// when a configuration key signs it.
Result<Bytes> configurationFor(ByteView trailer, ByteView launcher, const WriteRequest& request) {
  if (!request.configKey) return Bytes(trailer);
  Result<Bytes> pem = readWholeFile(*request.configKey);
  if (!pem.ok()) return pem.error();
  Result<ConfigurationKey> key = ConfigurationKey::fromPem(pem.value());
  if (!key.ok()) return Error("--config-key " + *request.configKey, key.error());
  return keySignedConfiguration(trailer, key.value(), launcher);
}

int show(const std::string& path, bool asJson, std::ostream& out, std::ostream& err) {
  Result<Bytes> launcher = readLauncherFile(path);
  if (!launcher.ok()) {
    err << toolName << launcher.error().text() << "\n";
    return exitFailure;
  }
  const std::unique_ptr<Crypto> crypto = makeToolCrypto();
  Result<ConfigurationReport> report = describeConfiguration(launcher.value(), *crypto);
  if (!report.ok()) {
    err << toolName << path << ": " << report.error().text() << "\n";
    return exitFailure;
  }
  if (asJson) {
    out << report.value().json << "\n";
    return report.value().check ? exitFailure : exitSuccess;
  }
  out << report.value().text;
  if (report.value().check) {
    out << "check: failed: " << report.value().check.text() << "\n";
    return exitFailure;
  }
  out << "check: passed\n";
  return exitSuccess;
}

int reportWritten(const Error& error, const std::string& output, std::ostream& out,
                  std::ostream& err) {
  if (error) {
    err << toolName << error.text() << "\n";
    return exitFailure;
  }
  out << "wrote " << output << "\n";
  return exitSuccess;
}

}  // namespace

Error writeConfiguredCopy(const WriteRequest& request) {
  // Everything is checked before the output is touched.
  Result<LauncherConfig> config = requestedConfiguration(request);
  if (!config.ok()) return config.error();
  Result<Bytes> trailer = trailerFor(config.value());
  if (!trailer.ok()) return trailer.error();
  if (Error e = checkOutputReplaceable(request.input, request.output)) return e;
  Result<Bytes> launcher = readLauncherFile(request.input);
  if (!launcher.ok()) return launcher.error();
  const std::string context = "configure " + request.input;
  if (Error e = checkTrailerIntact(launcher.value())) return Error(context, e);
  if (Error e = checkSignedInputHasKey(launcher.value(), request)) return Error(context, e);
  Result<Bytes> configuration = configurationFor(trailer.value(), launcher.value(), request);
  if (!configuration.ok()) return Error(context, configuration.error());

  // Replaces any configuration already there, and keeps a signed launcher's
  // signature valid by putting the configuration inside its certificate
  // table.
  Result<Bytes> configured = placeTrailer(launcher.value(), configuration.value());
  if (!configured.ok()) return Error(context, configured.error());
  return replaceFile(request.output, configured.value());
}

int runConfigureTool(std::span<const std::string> arguments, std::istream& in, std::ostream& out,
                     std::ostream& err) {
  Result<Command> command = parseArguments(arguments);
  if (!command.ok()) {
    err << toolName << command.error().text() << "\n"
        << "Try 'drovanix-configure --help'.\n";
    return exitUsage;
  }
  switch (command.value().action) {
    case Action::help:
      out << usageText();
      return exitSuccess;
    case Action::show:
      return show(command.value().showPath, command.value().showAsJson, out, err);
    case Action::write:
      break;
  }
  WriteRequest& request = command.value().write;
  if (request.tokenFile) {
    Result<std::string> token = readTokenFile(*request.tokenFile, in);
    if (!token.ok()) return reportWritten(token.error(), request.output, out, err);
    request.config.token = std::move(token).value();
  }
  return reportWritten(writeConfiguredCopy(request), request.output, out, err);
}

}  // namespace drovanix::configure
