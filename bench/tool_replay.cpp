#include "bench/tool_replay.h"

#include <windows.h>

#include <filesystem>
#include <fstream>

#include "bench/timed_process.h"

namespace bench {
namespace {

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::vector<std::wstring> splitAtTabs(const std::wstring& line) {
  std::vector<std::wstring> fields;
  std::wstring::size_type begin = 0;
  for (;;) {
    const auto tab = line.find(L'\t', begin);
    fields.push_back(line.substr(begin, tab - begin));
    if (tab == std::wstring::npos) return fields;
    begin = tab + 1;
  }
}

// The tool's file name from the command line's first element, with the
// system directory in front, where the launcher runs it from.
std::wstring systemToolPath(const std::wstring& commandLine) {
  std::wstring first;
  if (!commandLine.empty() && commandLine[0] == L'"') {
    first = commandLine.substr(1, commandLine.find(L'"', 1) - 1);
  } else {
    first = commandLine.substr(0, commandLine.find(L' '));
  }
  const auto separator = first.find_last_of(L"\\/");
  wchar_t system[MAX_PATH + 1];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH + 1);
  return std::wstring(system, length) + L"\\" +
         (separator == std::wstring::npos ? first : first.substr(separator + 1));
}

bool hasVerb(const ToolCall& call, const wchar_t* verb) {
  return call.arguments.size() >= 2 &&
         CompareStringOrdinal(call.arguments[0].c_str(), -1, verb, -1, TRUE) == CSTR_EQUAL;
}

// A service that is already registered makes "create" fail; the launcher
// expects that and follows with "config", so the replay does not count it.
bool failed(const ToolCall& call, const TimedRun& run) {
  if (!run.started) return true;
  return run.exitCode != 0 && !(hasVerb(call, L"create") && run.exitCode == ERROR_SERVICE_EXISTS);
}

void stopServiceAndWait(const std::wstring& name) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) return;
  SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS);
  if (service != nullptr) {
    SERVICE_STATUS status{};
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    for (int poll = 0; poll < 3000 && QueryServiceStatus(service, &status) &&
                       status.dwCurrentState != SERVICE_STOPPED;
         ++poll) {
      Sleep(10);
    }
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
}

}  // namespace

std::vector<ToolCall> readToolLog(const std::wstring& path) {
  std::vector<ToolCall> calls;
  std::ifstream log(std::filesystem::path(path), std::ios::binary);
  std::string line;
  while (std::getline(log, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::wstring> fields = splitAtTabs(widen(line));
    ToolCall call;
    call.commandLine = fields[0];
    call.program = systemToolPath(call.commandLine);
    call.arguments.assign(fields.begin() + 1, fields.end());
    calls.push_back(std::move(call));
  }
  return calls;
}

Replay replayTools(const std::vector<ToolCall>& calls) {
  Replay replay;
  for (const ToolCall& call : calls) {
    if (hasVerb(call, L"start")) stopServiceAndWait(call.arguments[1]);
    const TimedRun run = runTimed(call.program, call.commandLine);
    replay.milliseconds += run.milliseconds;
    if (failed(call, run)) ++replay.failures;
  }
  return replay;
}

}  // namespace bench
