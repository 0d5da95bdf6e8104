#include "tests/windows/standin_logs.h"

#include "tests/windows/scratch_directory.h"

namespace drovanix::wintest {

std::vector<std::string> splitOn(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out = splitOn(text, '\n');
  out.pop_back();  // the text after the last line end, empty for a whole log
  return out;
}

std::vector<std::string> logLines(const std::wstring& logFile) {
  if (!fileExists(logFile)) return {};
  return lines(readWholeFile(logFile));
}

std::vector<ToolRun> toolRuns(const std::wstring& logFile) {
  std::vector<ToolRun> runs;
  for (const std::string& line : logLines(logFile)) {
    std::vector<std::string> parts = splitOn(line, '\t');
    runs.push_back({parts.front(), std::vector<std::string>(parts.begin() + 1, parts.end())});
  }
  return runs;
}

std::vector<std::vector<std::string>> toolArguments(const std::wstring& logFile) {
  std::vector<std::vector<std::string>> arguments;
  for (const ToolRun& run : toolRuns(logFile)) arguments.push_back(run.arguments);
  return arguments;
}

std::vector<std::string> scVerbs(const std::wstring& logFile) {
  std::vector<std::string> verbs;
  for (const ToolRun& run : toolRuns(logFile)) {
    verbs.push_back(run.arguments.size() >= 2 ? run.arguments[0] + " " + run.arguments[1] : "?");
  }
  return verbs;
}

}  // namespace drovanix::wintest
