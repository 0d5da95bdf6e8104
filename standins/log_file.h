// The files in which stand-ins leave evidence of their runs for the tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace standin {

// Appends `line` (UTF-8, with its own line end) to the file at `path`,
// creating it; several processes may append to one file.
bool appendToFile(const std::wstring& path, std::string_view line);

// Replaces the file at `path` with `content`.
bool replaceFile(const std::wstring& path, std::string_view content);

// The raw command line, then each argument after the program name, joined by
// tabs and ended by a line feed: the log line of the tool stand-ins.
std::string commandLineLogLine(const std::wstring& rawCommandLine,
                               const std::vector<std::wstring>& arguments);

// Appends the tool's log line to the file named by `variable`, when it is set.
void logCommandLineTo(const wchar_t* variable);

}  // namespace standin
