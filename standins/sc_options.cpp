#include "standins/sc_options.h"

#include <algorithm>
#include <cwchar>

#include "standins/wide_text.h"

namespace standin {
namespace {

std::wstring lowerAscii(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
  }
  return text;
}

std::vector<std::wstring> splitOnSlash(const std::wstring& text) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find(L'/', start);
    parts.push_back(text.substr(start, slash - start));
    if (slash == std::wstring::npos) return parts;
    start = slash + 1;
  }
}

std::optional<SC_ACTION_TYPE> parseActionType(const std::wstring& name) {
  if (name.empty()) return SC_ACTION_NONE;
  if (equalsIgnoringCase(name, L"restart")) return SC_ACTION_RESTART;
  if (equalsIgnoringCase(name, L"run")) return SC_ACTION_RUN_COMMAND;
  if (equalsIgnoringCase(name, L"reboot")) return SC_ACTION_REBOOT;
  return std::nullopt;
}

}  // namespace

std::optional<std::wstring> ScOptions::get(const std::wstring& name) const {
  const auto found = values.find(name);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

std::optional<ScOptions> parseScOptions(const std::vector<std::wstring>& arguments, std::size_t first,
                                        const std::vector<std::wstring>& known) {
  ScOptions options;
  for (std::size_t i = first; i < arguments.size(); i += 2) {
    const std::wstring& name = arguments[i];
    if (name.size() < 2 || name.back() != L'=' || i + 1 == arguments.size()) return std::nullopt;
    const std::wstring key = lowerAscii(name.substr(0, name.size() - 1));
    if (std::find(known.begin(), known.end(), key) == known.end()) return std::nullopt;
    options.values[key] = arguments[i + 1];
  }
  return options;
}

std::optional<DWORD> parseStartType(const std::wstring& text) {
  if (equalsIgnoringCase(text, L"boot")) return SERVICE_BOOT_START;
  if (equalsIgnoringCase(text, L"system")) return SERVICE_SYSTEM_START;
  if (equalsIgnoringCase(text, L"auto")) return SERVICE_AUTO_START;
  if (equalsIgnoringCase(text, L"demand")) return SERVICE_DEMAND_START;
  if (equalsIgnoringCase(text, L"disabled")) return SERVICE_DISABLED;
  return std::nullopt;
}

std::optional<FailureActions> parseFailureActions(const std::wstring& text) {
  const std::vector<std::wstring> parts = splitOnSlash(text);
  if (parts.size() % 2 != 0) return std::nullopt;
  FailureActions result;
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    const auto type = parseActionType(parts[i]);
    const std::wstring& delay = parts[i + 1];
    if (!type || delay.empty() || delay.find_first_not_of(L"0123456789") != std::wstring::npos) {
      return std::nullopt;
    }
    result.actions.push_back(SC_ACTION{*type, static_cast<DWORD>(std::wcstoul(delay.c_str(), nullptr, 10))});
  }
  return result;
}

}  // namespace standin
