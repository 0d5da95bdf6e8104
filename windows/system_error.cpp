#include "windows/system_error.h"

#include <string>

#include "windows/text.h"
#include "windows/unique_handle.h"

namespace drovanix::windows {
namespace {

constexpr DWORD usEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr DWORD defaultLanguage = 0;

std::wstring formatMessage(DWORD code, DWORD language) {
  LPWSTR buffer = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD length = FormatMessageW(flags, nullptr, code, language,
                                      reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  UniqueLocalMemory owner(buffer);
  return length == 0 ? std::wstring() : std::wstring(buffer, length);
}

}  // namespace

std::string systemMessage(DWORD code) {
  // Systems installed in another language may lack the English table; the
  // user then reads the message in the system's own language.
  std::wstring message = formatMessage(code, usEnglish);
  if (message.empty()) message = formatMessage(code, defaultLanguage);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ')) {
    message.pop_back();
  }
  if (message.empty()) {
    return "Windows error " + std::to_string(code);
  }
  return toUtf8(message);
}

ErrorKind errorKindOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ErrorKind::notFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return ErrorKind::alreadyExists;
    default:
      return ErrorKind::other;
  }
}

Error systemError(DWORD code) { return Error(systemMessage(code), errorKindOf(code)); }

Error fileError(std::string_view operation, std::string_view path, DWORD code) {
  std::string text(operation);
  text += ' ';
  text += path;
  text += ": ";
  text += systemMessage(code);
  return Error(std::move(text), errorKindOf(code));
}

}  // namespace drovanix::windows
