/*
 * Tests the Windows command-line helpers. quoteArgument writes one argument, buildCommandLine
 * joins a program and its arguments, and parseCommandLine splits a line back into the list. The
 * shared quoting table is checked both as exact output and as a round trip through build and
 * parse. The parsing cases keep the program-name rule, where backslashes are literal, apart from
 * the argument rules for backslashes and quotes.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drovanix {
namespace {

using Arguments = std::vector<std::string>;

struct QuotingCase {
  const char* name;
  std::string argument;
  std::string written;
};

const QuotingCase quotingCases[] = {
    {"empty", "", R"("")"},
    {"plain", "create", "create"},
    {"plain with equals", "start=", "start="},
    {"space", "a b", R"("a b")"},
    {"only a space", " ", R"(" ")"},
    {"tab", "a\tb", "\"a\tb\""},
    {"quote without blank", R"(a"b)", R"(a\"b)"},
    {"only a quote", R"(")", R"(\")"},
    {"two quotes", R"("")", R"(\"\")"},
    {"quoted words", R"(say "hi")", R"("say \"hi\"")"},
    {"one backslash before a quote", R"(a\"b)", R"(a\\\"b)"},
    {"two backslashes before a quote", R"(a\\"b)", R"(a\\\\\"b)"},
    {"backslashes before a quote with a blank", R"(a b\")", R"("a b\\\"")"},
    {"trailing backslash without blank", R"(C:\dir\)", R"(C:\dir\)"},
    {"trailing backslash with blank", R"(C:\my dir\)", R"("C:\my dir\\")"},
    {"two trailing backslashes with blank", R"(C:\my dir\\)", R"("C:\my dir\\\\")"},
    {"backslashes without quote", R"(\\server\share\x)", R"(\\server\share\x)"},
    {"inner backslash with blank", R"(a\b c)", R"("a\b c")"},
    {"service program text",
     R"("C:\ProgramData\DrovanixDeskCredentials\drovanix-credential-service.exe" --credentials)",
     R"("\"C:\ProgramData\DrovanixDeskCredentials\drovanix-credential-service.exe\" --credentials")"},
    {"display name", "DrovanixDesk Credentials", R"("DrovanixDesk Credentials")"},
    {"non-ASCII", "Dr\xC3\xB6vanix", "Dr\xC3\xB6vanix"},
};

TEST(QuoteArgument, WritesEachArgumentByTheWindowsRules) {
  for (const QuotingCase& c : quotingCases) {
    EXPECT_EQ(quoteArgument(c.argument), c.written) << c.name;
  }
}

TEST(BuildCommandLine, ParsesBackIntoTheSameArguments) {
  for (const QuotingCase& c : quotingCases) {
    // The arguments placed around each case show that the quoted form neither merges with nor
    // swallows its neighbours.
    Arguments arguments = {"first", c.argument, "last"};
    std::string line = buildCommandLine("sc.exe", arguments);
    Arguments expected = {"sc.exe", "first", c.argument, "last"};
    EXPECT_EQ(parseCommandLine(line), expected) << c.name << ": " << line;
  }
}

TEST(BuildCommandLine, KeepsTheProgramAsGivenAndSeparatesBySingleSpaces) {
  Arguments arguments = {"create", "DrovanixDeskCredentials", "binPath=",
                         R"("C:\ProgramData\x.exe" --credentials)", "DisplayName=",
                         "DrovanixDesk Credentials", ""};
  // The program is written as given, without quoting, and the empty last argument becomes a pair
  // of quotes.
  EXPECT_EQ(buildCommandLine("sc.exe", arguments),
            R"(sc.exe create DrovanixDeskCredentials binPath= "\"C:\ProgramData\x.exe\" )"
            R"(--credentials" DisplayName= "DrovanixDesk Credentials" "")");
  // With no arguments the result is the program alone, with no trailing space.
  EXPECT_EQ(buildCommandLine("icacls.exe", {}), "icacls.exe");
}

struct ParsingCase {
  const char* name;
  std::string line;
  Arguments arguments;
};

TEST(ParseCommandLine, ProgramNameFollowsItsOwnRule) {
  // In the program name, quotes only delimit and backslashes are literal. After a closing quote
  // the name ends, so "a"b c gives a, then b as its own argument.
  const ParsingCase cases[] = {
      {"quoted with space", R"("C:\Program Files\x.exe" a)", {R"(C:\Program Files\x.exe)", "a"}},
      {"unquoted", R"(C:\dir\x.exe a)", {R"(C:\dir\x.exe)", "a"}},
      {"backslash before quote is literal", R"(C:\a\"b c)", {R"(C:\a\"b)", "c"}},
      {"quoted with trailing backslashes", R"("C:\dir\\" a)", {R"(C:\dir\\)", "a"}},
      {"unterminated quote", R"("C:\no end x)", {R"(C:\no end x)"}},
      {"argument glued to closing quote", R"("a"b c)", {"a", "b", "c"}},
      {"leading space gives empty name", " x", {"", "x"}},
      {"tab ends the name", "prog\targ", {"prog", "arg"}},
      {"empty quoted name", R"("")", {""}},
      {"name equal to the flag", "--managed-elevated", {"--managed-elevated"}},
      {"trailing blanks", "prog  \t ", {"prog"}},
      {"empty line", "", {}},
  };
  for (const ParsingCase& c : cases) {
    EXPECT_EQ(parseCommandLine(c.line), c.arguments) << c.name;
  }
}

TEST(ParseCommandLine, ArgumentsFollowTheBackslashAndQuoteRules) {
  // 2n backslashes before a quote give n backslashes and a delimiting quote; 2n+1 give n and a
  // literal quote. Inside quoting, a doubled quote gives one literal quote and ends quoting. So in
  // p """" x the fourth quote reopens quoting, and the rest of the line, space included, joins
  // that argument.
  const ParsingCase cases[] = {
      {"blank runs separate", "p a  \t b", {"p", "a", "b"}},
      {"empty quoted argument", R"(p "" x)", {"p", "", "x"}},
      {"quotes join words", R"(p "a b"c)", {"p", "a bc"}},
      {"adjacent quotes outside quoting", R"(p a""b)", {"p", "ab"}},
      {"doubled quote inside quoting", R"(p "a""b")", {"p", R"(a"b)"}},
      {"doubled quote ends quoting", R"(p "a""b c")", {"p", R"(a"b)", "c"}},
      {"three quotes", R"(p """ x)", {"p", R"(")", "x"}},
      {"four quotes leave quoting on", R"(p """" x)", {"p", R"(" x)"}},
      {"doubled quote before the end", R"(p "a""")", {"p", R"(a")"}},
      {"six quotes", R"(p """""" x)", {"p", R"("")", "x"}},
      {"escaped quote then closing quote", R"(p "a\""b c")", {"p", R"(a"b)", "c"}},
      {"2n backslashes before a doubled quote", R"(p "a\\""b c")", {"p", R"(a\"b)", "c"}},
      {"2n+1 backslashes before a doubled quote", R"(p "a\\\"" b")", {"p", R"(a\")", "b"}},
      {"tabs separate, quoted tabs stay", "p\t\"a\tb\"\tc", {"p", "a\tb", "c"}},
      {"unterminated quoting", R"(p "a b)", {"p", "a b"}},
      {"backslashes without quote", R"(p a\\b\)", {"p", R"(a\\b\)"}},
      {"2n backslashes then quote", R"(p a\\\\"b c")", {"p", R"(a\\b c)"}},
      {"2n+1 backslashes then quote", R"(p a\\\"b)", {"p", R"(a\"b)"}},
      {"2n backslashes close quoting", R"(p "a\\" b)", {"p", R"(a\)", "b"}},
      {"escaped quote inside quoting", R"(p "a\" b")", {"p", R"(a" b)"}},
  };
  for (const ParsingCase& c : cases) {
    EXPECT_EQ(parseCommandLine(c.line), c.arguments) << c.name;
  }
}

}  // namespace
}  // namespace drovanix
