// The core splits a command line exactly as the platform's
// CommandLineToArgvW does: the elevation flag is found by that split, so any
// difference would let a command line carry the flag for one reader and not
// for the other.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "tests/windows/argv_echo_run.h"
#include "tests/windows/wide_text.h"

namespace drovanix::wintest {
namespace {

struct RawCommandLine {
  const char* label;
  std::string line;
};

void PrintTo(const RawCommandLine& line, std::ostream* out) { *out << line.label; }

// Command lines as a caller could hand them to CreateProcessW, including
// ones that buildCommandLine never writes.
const std::vector<RawCommandLine> rawCommandLines = {
    {"DoubledQuoteEndsQuoting", R"(p "a""b c")"},
    {"FourQuotes", R"(p """")"},
    {"FourQuotesThenText", R"(p """" x y)"},
    {"ThreeQuotes", R"(p """ x)"},
    {"DoubledQuoteAtTheEnd", R"(p "a""")"},
    {"SixQuotes", R"(p """""" x)"},
    {"AdjacentQuotesOutsideQuoting", R"(p a""b c)"},
    {"EscapedQuoteThenClosingQuote", R"(p "a\""b c")"},
    {"EvenBackslashesBeforeDoubledQuote", R"(p "a\\""b c")"},
    {"OddBackslashesBeforeDoubledQuote", R"(p "a\\\"" b")"},
    {"EvenBackslashesBeforeQuote", R"(p a\\\\"b c" d)"},
    {"OddBackslashesBeforeQuote", R"(p a\\\"b c)"},
    {"BackslashesWithoutQuote", R"(p a\\b\ c\\)"},
    {"BackslashesCloseQuoting", R"(p "a\\" b)"},
    {"TabsAndSpaces", "p\t\"a\tb\" \t c\t"},
    {"UnterminatedQuoting", R"(p "a b)"},
    {"FlagInsideQuotes", R"(p "x""--managed-elevated")"},
    {"FlagAfterDoubledQuote", R"(p "x"" --managed-elevated)"},
    {"QuotedProgramName", R"("C:\Program Files\x.exe" a)"},
    {"ProgramNameGluedToArgument", R"("a"b c)"},
    {"ProgramNameBackslashBeforeQuote", R"(C:\a\"b c)"},
    {"ProgramNameWithDoubledQuote", R"(""a b)"},
    {"UnterminatedProgramName", R"("C:\no end x)"},
    {"LeadingSpaceGivesEmptyProgramName", " x y"},
    {"TabEndsProgramName", "prog\targ"},
};

class SplitLikeTheChild : public testing::TestWithParam<RawCommandLine> {};

TEST_P(SplitLikeTheChild, CoreSplitEqualsCommandLineToArgvW) {
  const std::string& line = GetParam().line;

  const Echo echo = echoCommandLine(line);

  ASSERT_EQ(echo.rawCommandLine, line) << "the command line did not arrive as given";
  EXPECT_EQ(parseCommandLine(line), echo.arguments);
}

INSTANTIATE_TEST_SUITE_P(Lines, SplitLikeTheChild, testing::ValuesIn(rawCommandLines),
                         [](const testing::TestParamInfo<RawCommandLine>& parameter) {
                           return std::string(parameter.param.label);
                         });

std::vector<std::string> platformSplit(const std::string& line) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(widen(line).c_str(), &count);
  std::vector<std::string> split;
  if (arguments == nullptr) return split;
  for (int i = 0; i < count; ++i) split.push_back(narrow(arguments[i]));
  LocalFree(arguments);
  return split;
}

// Random lines over the characters that matter to the split, compared in
// this process. An empty line is left out: CommandLineToArgvW answers it
// with the path of the running program.
TEST(SplitLikeThePlatform, RandomCommandLines) {
  constexpr char alphabet[] = {'a', ' ', '\t', '"', '\\'};
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> length(1, 16);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
  int differences = 0;
  for (int round = 0; round < 20000 && differences < 10; ++round) {
    std::string line(length(random), ' ');
    for (char& c : line) c = alphabet[pick(random)];
    const std::vector<std::string> expected = platformSplit(line);
    if (parseCommandLine(line) != expected) {
      ++differences;
      ADD_FAILURE() << "split differs for [" << line << "]";
    }
  }
}

}  // namespace
}  // namespace drovanix::wintest
