#include "core/hex_digits.h"

#include <gtest/gtest.h>

#include <ostream>

namespace drovanix {
namespace {

struct HexCase {
  std::uint32_t value;
  std::size_t minimumDigits;
  const char* expected;
};

// Gives each case a stable, readable test name ("c0000005 in 8 digits").
void PrintTo(const HexCase& hexCase, std::ostream* out) {
  *out << std::hex << hexCase.value << std::dec << " in " << hexCase.minimumDigits << " digits";
}

class HexDigitsTest : public testing::TestWithParam<HexCase> {};

TEST_P(HexDigitsTest, MatchesPrintfFormatting) {
  EXPECT_EQ(hexDigits(GetParam().value, GetParam().minimumDigits), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, HexDigitsTest,
                         testing::Values(HexCase{0, 1, "0"}, HexCase{0, 8, "00000000"},
                                         HexCase{0x10000, 1, "10000"},
                                         HexCase{0xC0000005, 1, "c0000005"},
                                         HexCase{0xC0000005, 8, "c0000005"},
                                         HexCase{0x1F, 8, "0000001f"},
                                         HexCase{0xFFFFFFFF, 4, "ffffffff"},
                                         HexCase{0xABCDEF, 0, "abcdef"}));

}  // namespace
}  // namespace drovanix
