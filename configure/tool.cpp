#include "configure/tool.h"

#include <optional>

#include "configure/configuration.h"
#include "configure/files.h"
#include "configure/launcher_image.h"
#include "configure/show.h"
#include "configure/signed_image.h"

namespace drovanix::configure {

namespace {

constexpr const char* toolName = "drovanix-configure: ";

Result<LauncherConfig> requestedConfiguration(const WriteRequest& request) {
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

// The signed-in trailer, read the way the launcher will read it once it ends
// the file, and held to the rules any other configuration is held to.
Error checkSignedInConfiguration(ByteView trailer) {
  Result<ConfigurationReport> report = describeConfiguration(trailer);
  if (!report.ok()) return Error("the signed-in configuration is unreadable", report.error());
  if (report.value().check) {
    return Error("the signed-in configuration is invalid", report.value().check);
  }
  return {};
}

int show(const std::string& path, std::ostream& out, std::ostream& err) {
  Result<Bytes> launcher = readWholeFile(path);
  if (!launcher.ok()) {
    err << toolName << launcher.error().text() << "\n";
    return exitFailure;
  }
  Result<ConfigurationReport> report = describeConfiguration(launcher.value());
  if (!report.ok()) {
    err << toolName << path << ": " << report.error().text() << "\n";
    return exitFailure;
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
  if (isSameFile(request.input, request.output)) {
    return Error("--output names the input file; write the copy to another file");
  }
  Result<Bytes> launcher = readWholeFile(request.input);
  if (!launcher.ok()) return launcher.error();
  if (Error e = checkTrailerIntact(launcher.value())) return Error("configure " + request.input, e);

  // Replaces any trailer already there, and keeps a signed launcher's
  // signature valid by putting the trailer inside its certificate table.
  Result<Bytes> configured = placeTrailer(launcher.value(), trailer.value());
  if (!configured.ok()) return Error("configure " + request.input, configured.error());
  return replaceFile(request.output, configured.value());
}

Error writeAfterSigningCopy(const AfterSigningRequest& request) {
  if (isSameFile(request.input, request.output)) {
    return Error("--output names the input file; write the copy to another file");
  }
  Result<Bytes> launcher = readWholeFile(request.input);
  if (!launcher.ok()) return launcher.error();
  const std::string context = "place the signed-in configuration of " + request.input;
  Result<Bytes> trailer = signedInTrailer(launcher.value());
  if (!trailer.ok()) return Error(context, trailer.error());
  if (Error e = checkSignedInConfiguration(trailer.value())) return Error(context, e);

  // The signed bytes stay as they are; the copy in the certificate table is
  // what the launcher reads.
  Result<Bytes> configured = placeTrailer(launcher.value(), trailer.value());
  if (!configured.ok()) return Error(context, configured.error());
  return replaceFile(request.output, configured.value());
}

int runConfigureTool(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
  Result<Command> command = parseArguments(arguments);
  if (!command.ok()) {
    err << toolName << command.error().text() << "\n";
    // Run without arguments, the tool explains itself.
    err << (arguments.empty() ? usageText() : "Run \"drovanix-configure --help\" for how to use it.\n");
    return exitUsage;
  }
  switch (command.value().action) {
    case Action::help:
      out << usageText();
      return exitSuccess;
    case Action::show:
      return show(command.value().showPath, out, err);
    case Action::afterSigning:
      return reportWritten(writeAfterSigningCopy(command.value().afterSigning),
                           command.value().afterSigning.output, out, err);
    case Action::write:
      break;
  }
  const WriteRequest& request = command.value().write;
  return reportWritten(writeConfiguredCopy(request), request.output, out, err);
}

}  // namespace drovanix::configure
