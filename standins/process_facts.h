// What a stand-in reports about the way it was started.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace standin {

// The full path of the running program, also beyond 260 characters.
std::wstring modulePath();
std::wstring currentDirectory();
// nullopt when the variable is not set.
std::optional<std::wstring> environmentVariable(const wchar_t* name);
// The raw command line split by CommandLineToArgvW, program name included.
std::vector<std::wstring> commandLineArguments();

}  // namespace standin
