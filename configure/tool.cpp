#include "configure/tool.h"

#include "configure/configuration.h"
#include "configure/files.h"
#include "configure/launcher_image.h"
#include "configure/show.h"

namespace drovanix::configure {

namespace {

constexpr const char* toolName = "drovanix-configure: ";

Result<LauncherConfig> requestedConfiguration(const WriteRequest& request) {
  if (!request.configFile) return request.config;
  Result<Bytes> json = readWholeFile(*request.configFile);
  if (!json.ok()) return json.error();
  return configurationFromJson(json.value());
}

// A launcher is a Windows executable; anything else is a mistaken argument.
Error checkLooksLikeLauncher(const std::string& path, ByteView content) {
  if (!content.starts_with("MZ")) return Error(path + " is not a Windows executable");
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
  if (Error e = checkLooksLikeLauncher(request.input, launcher.value())) return e;

  Result<Bytes> image = withoutTrailers(std::move(launcher).value());
  if (!image.ok()) return Error(request.input, image.error());
  return replaceFile(request.output, image.value() + trailer.value());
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
    case Action::write:
      break;
  }
  const WriteRequest& request = command.value().write;
  if (Error e = writeConfiguredCopy(request)) {
    err << toolName << e.text() << "\n";
    return exitFailure;
  }
  out << "wrote " << request.output << "\n";
  return exitSuccess;
}

}  // namespace drovanix::configure
