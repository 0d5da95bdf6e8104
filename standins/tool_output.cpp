#include "standins/tool_output.h"

#include <string>

#include "standins/wide_text.h"

namespace standin {
namespace {

std::wstring systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = length ? std::wstring(buffer, length) : L"Unknown error.\r\n";
  LocalFree(buffer);
  return message;
}

}  // namespace

void print(std::wstring_view text) {
  const std::string bytes = toUtf8(text);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
            nullptr);
}

int reportFailure(std::wstring_view operation, DWORD code) {
  print(L"[SC] " + std::wstring(operation) + L" FAILED " + std::to_wstring(code) + L":\r\n\r\n" +
        systemMessage(code));
  return static_cast<int>(code);
}

}  // namespace standin
