#include "core/command_line.h"

namespace drovanix {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The program name is not subject to the argument rules: a quoted name runs
// to the next quotation mark, an unquoted one to the first blank, and
// backslashes are taken literally in both.
std::size_t parseProgramName(std::string_view line, std::string& name) {
  std::size_t at = 0;
  if (!line.empty() && line[0] == '"') {
    std::size_t closing = line.find('"', 1);
    if (closing == std::string_view::npos) {
      name.assign(line.substr(1));
      return line.size();
    }
    name.assign(line.substr(1, closing - 1));
    return closing + 1;
  }
  while (at < line.size() && !isBlank(line[at])) ++at;
  name.assign(line.substr(0, at));
  return at;
}

// One argument starting at `at`; returns the position after it. Backslashes
// only escape when a quotation mark follows them: 2n of them give n and the
// mark toggles quoting, 2n+1 give n and a literal mark. Inside quotes a
// doubled mark gives one literal mark and ends the quoted part, as
// CommandLineToArgvW has it (the C runtime since 2008 stays in quotes
// there), so `"a""b c"` is `a"b` and `c`.
std::size_t parseArgument(std::string_view line, std::size_t at, std::string& argument) {
  bool quoted = false;
  while (at < line.size()) {
    char c = line[at];
    if (isBlank(c) && !quoted) break;
    if (c == '\\') {
      std::size_t run = 0;
      while (at < line.size() && line[at] == '\\') {
        ++run;
        ++at;
      }
      if (at < line.size() && line[at] == '"') {
        argument.append(run / 2, '\\');
        if (run % 2 == 1) {
          argument += '"';
          ++at;
        }
      } else {
        argument.append(run, '\\');
      }
      continue;
    }
    if (c == '"') {
      if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
        argument += '"';
        quoted = false;
        at += 2;
      } else {
        quoted = !quoted;
        ++at;
      }
      continue;
    }
    argument += c;
    ++at;
  }
  return at;
}

}  // namespace

std::string quoteArgument(std::string_view argument) {
  if (argument.empty()) return "\"\"";
  bool hasBlank = argument.find_first_of(" \t") != std::string_view::npos;
  bool hasQuote = argument.find('"') != std::string_view::npos;
  if (!hasBlank && !hasQuote) return std::string(argument);

  std::string quoted;
  if (hasBlank) quoted += '"';
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else {
      // A run of backslashes only needs doubling where a quotation mark
      // follows it; elsewhere the parser takes backslashes literally.
      if (c == '"') quoted.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    quoted += c;
  }
  if (hasBlank) {
    quoted.append(backslashes, '\\');
    quoted += '"';
  }
  return quoted;
}

std::vector<std::string> parseCommandLine(std::string_view commandLine) {
  std::vector<std::string> arguments;
  if (commandLine.empty()) return arguments;

  std::string program;
  std::size_t at = parseProgramName(commandLine, program);
  arguments.push_back(std::move(program));
  while (true) {
    while (at < commandLine.size() && isBlank(commandLine[at])) ++at;
    if (at == commandLine.size()) break;
    std::string argument;
    at = parseArgument(commandLine, at, argument);
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::string buildCommandLine(std::string_view program, std::span<const std::string> arguments) {
  std::string line(program);
  for (const std::string& argument : arguments) {
    line += ' ';
    line += quoteArgument(argument);
  }
  return line;
}

}  // namespace drovanix
