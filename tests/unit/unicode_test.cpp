#include "core/unicode.h"

#include <gtest/gtest.h>

#include <concepts>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/utf8.h"

namespace drovanix {
namespace {

std::string utf8Of(char32_t codePoint) {
  std::string text;
  appendUtf8(text, codePoint);
  return text;
}

// Failures name the case instead of dumping its bytes.
template <class Case>
  requires std::same_as<decltype(Case::name), const char*>
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

struct LowerCase {
  const char* name;
  std::string input;
  std::string expected;
};

class ToLowerSimpleTest : public ::testing::TestWithParam<LowerCase> {};

TEST_P(ToLowerSimpleTest, MapsEachCharacter) {
  EXPECT_EQ(toLowerSimple(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToLowerSimpleTest,
    ::testing::Values(
        LowerCase{"Empty", "", ""},
        LowerCase{"AsciiLettersOnly", "RUSTDESK-QS-Licensed-1_Z.EXE", "rustdesk-qs-licensed-1_z.exe"},
        LowerCase{"AsciiNeighboursOfLetters", "@[`{", "@[`{"},
        LowerCase{"Latin1", "\xC3\x80\xC3\x89\xC3\x9E\xC3\x97", "\xC3\xA0\xC3\xA9\xC3\xBE\xC3\x97"},  // ÀÉÞ×
        // Alternating upper/lower pairs: Ā→ā, ā unchanged, Ł→ł.
        LowerCase{"LatinExtendedPairs", "\xC4\x80\xC4\x81\xC5\x81", "\xC4\x81\xC4\x81\xC5\x82"},
        // Capital I with dot lowers to a plain i: simple mapping, one character.
        LowerCase{"CapitalIWithDot", "\xC4\xB0", "i"},
        LowerCase{"DotlessIUnchanged", "\xC4\xB1", "\xC4\xB1"},
        // Simple mapping knows no final sigma.
        LowerCase{"GreekSigma", "\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x83"},
        LowerCase{"KelvinSign", "\xE2\x84\xAA", "k"},
        LowerCase{"OhmSign", "\xE2\x84\xA6", "\xCF\x89"},
        LowerCase{"CapitalSharpS", "\xE1\xBA\x9E", "\xC3\x9F"},
        LowerCase{"SharpSUnchanged", "\xC3\x9F", "\xC3\x9F"},
        LowerCase{"TitlecaseDz", "\xC7\x85", "\xC7\x86"},
        LowerCase{"DeseretFourBytes", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},
        LowerCase{"UnassignedUnchanged", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        LowerCase{"LoneInvalidByte", "A\xFF" "B", "a\xEF\xBF\xBD" "b"},
        LowerCase{"TruncatedSequenceEachByte", "\xE2\x82" "A", "\xEF\xBF\xBD\xEF\xBF\xBD" "a"},
        LowerCase{"TruncatedAtEnd", "A\xC3", "a\xEF\xBF\xBD"},
        LowerCase{"Overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        LowerCase{"EncodedSurrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        LowerCase{"AboveCodeSpace", "\xF4\x90\x80\x80",
                  "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        LowerCase{"NulKept", std::string("A\0B", 3), std::string("a\0b", 3)}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct FoldCase {
  const char* name;
  std::string a;
  std::string b;
  bool equal;
};

class EqualFoldSimpleTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(EqualFoldSimpleTest, ComparesFoldedTexts) {
  const FoldCase& c = GetParam();
  EXPECT_EQ(equalFoldSimple(c.a, c.b), c.equal);
  EXPECT_EQ(equalFoldSimple(c.b, c.a), c.equal) << "not symmetric";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EqualFoldSimpleTest,
    ::testing::Values(
        FoldCase{"BothEmpty", "", "", true},
        FoldCase{"EmptyAgainstText", "", "a", false},
        FoldCase{"Identical", "idServer", "idServer", true},
        FoldCase{"AllCapitals", "idServer", "IDSERVER", true},
        FoldCase{"LeadingCapital", "idServer", "IdServer", true},
        FoldCase{"PrefixOnly", "idServer", "idServ", false},
        FoldCase{"UnderscoreCounts", "idServer", "id_server", false},
        FoldCase{"DashCounts", "idServer", "id-Server", false},
        FoldCase{"AsciiNeighboursDiffer", "@", "`", false},
        FoldCase{"KelvinSignIsK", "\xE2\x84\xAA" "ey", "key", true},
        FoldCase{"KelvinSignIsCapitalK", "\xE2\x84\xAA", "K", true},
        FoldCase{"LongSIsS", "\xC5\xBF", "S", true},
        FoldCase{"FinalSigmaIsSigma", "\xCF\x82", "\xCE\xA3", true},
        FoldCase{"MicroSignIsMu", "\xC2\xB5", "\xCE\xBC", true},
        FoldCase{"CapitalSharpSIsSharpS", "\xE1\xBA\x9E", "\xC3\x9F", true},
        // Full folding would make these equal; simple folding does not.
        FoldCase{"SharpSIsNotSs", "\xC3\x9F", "ss", false},
        FoldCase{"CapitalIWithDotIsNotI", "\xC4\xB0", "i", false},
        FoldCase{"TitlecaseDz", "\xC7\x85", "\xC7\x84", true},
        FoldCase{"DeseretFourBytes", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", true},
        FoldCase{"DifferentLengthsInBytes", "\xE2\x84\xAA\xE2\x84\xAA", "kk", true},
        FoldCase{"InvalidByteIsReplacementCharacter", "a\xFF", "A\xEF\xBF\xBD", true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The generated tables checked against the character database itself, for
// every code point that has a case, when the data files are installed
// (Debian: unicode-data).
const std::filesystem::path characterDatabase = "/usr/share/unicode";

// Every case mapping and folding lies below this; the tests check that the
// data agrees, then sweep the whole range.
constexpr char32_t casedCodePointLimit = 0x20000;

char32_t hexCodePoint(const std::string& field) {
  return static_cast<char32_t>(std::stoul(field, nullptr, 16));
}

bool hasStatusCOrS(const std::string& field) {
  return field.find('C') != std::string::npos || field.find('S') != std::string::npos;
}

// The identity up to the limit, overridden by the file's mappings.
std::vector<char32_t> readMapping(const std::filesystem::path& file, bool caseFolding) {
  std::vector<char32_t> mapping(casedCodePointLimit);
  for (char32_t c = 0; c < casedCodePointLimit; ++c) mapping[c] = c;
  std::ifstream in(file);
  std::string line;
  std::size_t entries = 0;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, ';');) fields.push_back(field);
    const std::size_t target = caseFolding ? 2 : 13;
    if (fields.size() <= target || fields[target].empty()) continue;
    if (caseFolding && !hasStatusCOrS(fields[1])) continue;
    const char32_t code = hexCodePoint(fields[0]);
    EXPECT_LT(code, casedCodePointLimit);
    if (code < casedCodePointLimit) mapping[code] = hexCodePoint(fields[target]);
    ++entries;
  }
  EXPECT_GT(entries, 1000u) << file << " looks truncated";
  return mapping;
}

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

TEST(UnicodeTablesTest, LowerCaseMatchesUnicodeDataForEveryCodePoint) {
  const auto file = characterDatabase / "UnicodeData.txt";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is not installed";
  const std::vector<char32_t> lower = readMapping(file, false);
  int mismatches = 0;
  for (char32_t c = 0; c < casedCodePointLimit && mismatches < 10; ++c) {
    if (isSurrogate(c)) continue;
    if (toLowerSimple(utf8Of(c)) != utf8Of(lower[c])) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
      ++mismatches;
    }
  }
}

TEST(UnicodeTablesTest, FoldingMatchesCaseFoldingForEveryCodePoint) {
  const auto file = characterDatabase / "CaseFolding.txt";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is not installed";
  const std::vector<char32_t> fold = readMapping(file, true);
  int mismatches = 0;
  for (char32_t c = 0; c + 1 < casedCodePointLimit && mismatches < 10; ++c) {
    if (isSurrogate(c) || isSurrogate(c + 1)) continue;
    // Each code point equals its folded form, and a neighbour exactly when
    // both fold alike (this catches stray entries in a stride-2 range).
    const bool foldsToTarget = equalFoldSimple(utf8Of(c), utf8Of(fold[c]));
    const bool neighbourMatches = equalFoldSimple(utf8Of(c), utf8Of(c + 1)) == (fold[c] == fold[c + 1]);
    if (!foldsToTarget || !neighbourMatches) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
      ++mismatches;
    }
  }
}

}  // namespace
}  // namespace drovanix
