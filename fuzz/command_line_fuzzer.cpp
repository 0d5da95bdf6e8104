// Command-line quoting: whatever the arguments, splitting the built command
// line as Windows does gives them back unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "fuzz/property.h"

namespace {

// Program names follow their own rule and are never quoted by the builder:
// callers pass a name without quotation marks, in quotes when it holds a
// blank.
struct Program {
  std::string name;
  std::string asWritten;
};

Program programFrom(FuzzedDataProvider& input) {
  Program program;
  program.name = input.ConsumeRandomLengthString(64);
  std::erase(program.name, '"');
  if (program.name.empty()) program.name = "tool.exe";
  const bool hasBlank = program.name.find_first_of(" \t") != std::string::npos;
  const bool quoted = hasBlank || input.ConsumeBool();
  program.asWritten = quoted ? "\"" + program.name + "\"" : program.name;
  return program;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const Program program = programFrom(input);
  std::vector<std::string> arguments;
  while (input.remaining_bytes() > 0) arguments.push_back(input.ConsumeRandomLengthString());

  const std::string line = drovanix::buildCommandLine(program.asWritten, arguments);
  std::vector<std::string> expected{program.name};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  drovanix::fuzzing::require(drovanix::parseCommandLine(line) == expected,
                             "the command line splits into the arguments it was built from");
  return 0;
}
