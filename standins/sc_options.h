// The "name= value" options of the service control tool: the option name,
// "=" included, is one argument and its value the next, as Windows' sc.exe
// reads them. Names are matched without regard to ASCII letter case.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

namespace standin {

struct ScOptions {
  // Lower-cased option name without "=", and its value.
  std::map<std::wstring, std::wstring> values;
  std::optional<std::wstring> get(const std::wstring& name) const;
};

// Parses `arguments` from `first` on; nullopt when an option lacks its value,
// is not of the "name=" form, or is not in `known`.
std::optional<ScOptions> parseScOptions(const std::vector<std::wstring>& arguments, std::size_t first,
                                        const std::vector<std::wstring>& known);

// "boot", "system", "auto", "demand", "disabled"; nullopt for anything else.
std::optional<DWORD> parseStartType(const std::wstring& text);

struct FailureActions {
  std::vector<SC_ACTION> actions;
};

// "restart/30000/run/1000/..."; an empty action name means none.
std::optional<FailureActions> parseFailureActions(const std::wstring& text);

}  // namespace standin
