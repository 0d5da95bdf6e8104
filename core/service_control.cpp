#include "core/service_control.h"

#include <memory>

#include "core/command_line.h"
#include "core/exit_status.h"
#include "core/state_file.h"

namespace drovanix {
namespace {

// Polls until the service reports stopped or the deadline passes. A failed
// status read is taken as "not yet": only the deadline ends the wait.
Error waitUntilStopped(Platform& platform, Service& service) {
  const Clock::TimePoint deadline = platform.clock.now() + serviceStopTimeout;
  while (true) {
    if (platform.clock.now() >= deadline) return Error("existing helper service did not stop");
    Result<std::uint32_t> state = service.queryState();
    if (state.ok() && state.value() == serviceStopped) return {};
    platform.clock.sleep(serviceStopPoll);
  }
}

Error stopAndWait(Platform& platform, Service& service) {
  Result<std::uint32_t> state = service.queryState();
  if (!state.ok()) return Error("could not query existing helper service");
  // A stopped service would refuse the control; every other refusal is
  // reported, whatever its reason.
  if (state.value() != serviceStopped && service.requestStop()) {
    return Error("could not stop existing helper service");
  }
  return waitUntilStopped(platform, service);
}

std::vector<std::string> withVerb(const char* verb, const std::vector<std::string>& arguments) {
  std::vector<std::string> all{verb};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return all;
}

}  // namespace

Error stopBootstrapService(Platform& platform, const std::string& name) {
  Result<std::unique_ptr<ServiceControlManager>> manager = platform.services.openManager();
  if (!manager.ok()) return Error("could not inspect existing helper services");

  Result<std::unique_ptr<Service>> service = manager.value()->openService(name);
  if (!service.ok()) {
    if (service.error().is(ErrorKind::serviceDoesNotExist)) return {};
    return Error("could not open existing helper service");
  }
  // Both handles stay open through the wait. Declared in this order, the
  // service handle is closed before the manager's on every way out.
  return stopAndWait(platform, *service.value());
}

Error writeFileWithRetries(Platform& platform, const std::string& path, ByteView data,
                           FileMode mode, Clock::Duration timeout) {
  const Clock::TimePoint deadline = platform.clock.now() + timeout;
  while (true) {
    // The program file may still be held open by a service that is on its
    // way down, and cannot be replaced until it has stopped; each attempt
    // writes a new file again.
    Error attempt = writeStateFile(platform, path, data, mode);
    if (!attempt) return {};
    if (platform.clock.now() > deadline) return attempt;
    platform.clock.sleep(writeRetryPause);
  }
}

ToolRun runTool(Platform& platform, const std::string& tool,
                const std::vector<std::string>& arguments) {
  // Taken from the system directory, never through PATH or the working
  // directory, which a user without rights may control.
  Result<std::string> program = platform.processes.systemToolPath(tool);
  if (!program.ok()) {
    if (program.error().is(ErrorKind::notFound)) {
      return {{}, Error("exec: \"" + tool + "\": executable file not found in %PATH%",
                        ErrorKind::notFound)};
    }
    return {{}, program.error()};
  }

  CapturedRun run =
      platform.processes.runCaptured(program.value(), buildCommandLine(tool, arguments));
  if (!run.exitCode.ok()) return {{}, run.exitCode.error()};
  return {std::move(run.output), exitStatusError(run.exitCode.value())};
}

Registration registerService(Platform& platform, const std::vector<std::string>& arguments) {
  Registration registration{runTool(platform, "sc.exe", withVerb("create", arguments)), {}};
  // "create" fails for a service that is already registered; "config"
  // updates it with the same settings.
  if (registration.create.error) {
    registration.config = runTool(platform, "sc.exe", withVerb("config", arguments));
  }
  return registration;
}

}  // namespace drovanix
