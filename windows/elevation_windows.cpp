#include "windows/elevation_windows.h"

#include <windows.h>

#include <cstdint>
#include <optional>

#include "core/command_line.h"
#include "windows/shell32.h"
#include "windows/system_error.h"
#include "windows/text.h"

namespace drovanix::windows {
namespace {

constexpr INT showNormal = SW_SHOWNORMAL;

const wchar_t* pointerOrNull(const std::optional<std::wstring>& text) {
  return text ? text->c_str() : nullptr;
}

}  // namespace

bool WindowsElevation::isUserAnAdmin() {
  // Without the procedure the process cannot show that it is elevated; the
  // re-launch then reports why shell32 is unusable.
  const shell32::IsUserAnAdminFunction isAdmin = shell32::isUserAnAdmin();
  return isAdmin != nullptr && isAdmin() != FALSE;
}

std::vector<std::string> WindowsElevation::arguments() {
  // CommandLineToArgvW would load shell32 into every run; the core splits
  // by the same rules.
  return parseCommandLine(toUtf8(GetCommandLineW()));
}

ShellExecuteOutcome WindowsElevation::runAsAdministrator(const std::string& program,
                                                         const std::string& parameters) {
  const shell32::ShellExecuteWFunction shellExecute = shell32::shellExecute();
  if (shellExecute == nullptr) return {0, static_cast<std::uint32_t>(GetLastError())};

  // A text that cannot be converted goes to the system as a null pointer,
  // and the system's answer to that is what the user gets to read.
  const std::optional<std::wstring> file = toWide(program);
  const std::optional<std::wstring> wideParameters = toWide(parameters);
  const HINSTANCE result = shellExecute(nullptr, L"runas", pointerOrNull(file),
                                        pointerOrNull(wideParameters), nullptr, showNormal);
  const DWORD lastError = GetLastError();
  return {static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(result)),
          static_cast<std::uint32_t>(lastError)};
}

std::string WindowsElevation::systemMessage(std::uint32_t code) {
  return windows::systemMessage(static_cast<DWORD>(code));
}

}  // namespace drovanix::windows
