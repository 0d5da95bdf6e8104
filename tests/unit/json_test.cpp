#include "core/json.h"

#include <gtest/gtest.h>

#include <array>
#include <concepts>
#include <ostream>
#include <string>
#include <utility>

#include "tests/unit/small_stack.h"

namespace drovanix {
namespace {

using namespace std::string_literals;

// A small record with both kinds of field; each test starts from known values
// so that "left unchanged" is visible.
struct Sample {
  std::string name = "initial-name";
  std::string idServer = "initial-id";
  std::string key = "initial-key";
  bool enabled = false;

  std::array<JsonField, 4> fields() {
    return {{{"name", &name}, {"idServer", &idServer}, {"key", &key}, {"enabled", &enabled}}};
  }
  bool operator==(const Sample&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sample& s) {
  return out << "{name=" << s.name << " idServer=" << s.idServer << " key=" << s.key
             << " enabled=" << s.enabled << "}";
}

Error decodeSample(std::string_view document, Sample& sample) {
  auto fields = sample.fields();
  return decodeJsonObject(document, fields);
}

// Failures name the case instead of dumping its bytes.
template <class Case>
  requires std::same_as<decltype(Case::name), const char*>
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// ---- syntax: what the reader accepts and refuses as a whole document ----

struct SyntaxCase {
  const char* name;
  std::string document;
  bool accepted;
};

class JsonSyntaxTest : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(JsonSyntaxTest, AcceptsOnlyOneValidObjectOrNull) {
  Sample sample;
  const Error error = decodeSample(GetParam().document, sample);
  EXPECT_EQ(error.failed(), !GetParam().accepted) << error.text();
  if (error) {
    EXPECT_FALSE(error.text().empty());
    EXPECT_EQ(sample, Sample()) << "a failed read changed the record";
  }
}

std::string nestedArrays(int depth) {
  return "{\"other\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

std::string nestedObjects(int depth) {
  std::string document;
  for (int i = 0; i < depth; ++i) document += "{\"a\":";
  return document + "null" + std::string(depth, '}');
}

// Arrays and objects taking turns, each level with a member before and after
// the nested value: `inner` at the bottom.
std::string nestedMixed(int depth, const std::string& inner) {
  std::string document = "{\"other\":";
  for (int i = 0; i < depth; ++i) document += i % 2 == 0 ? "[1," : "{\"k\":true,\"v\":";
  document += inner;
  for (int i = depth - 1; i >= 0; --i) document += i % 2 == 0 ? ",\"x\"]" : ",\"w\":null}";
  return document + "}";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonSyntaxTest,
    ::testing::Values(
        SyntaxCase{"EmptyObject", "{}", true},
        SyntaxCase{"SurroundingWhitespace", " \t\r\n{ \t\r\n} \t\r\n", true},
        SyntaxCase{"WhitespaceAroundTokens", "{ \"name\" : \"x\" , \"enabled\" :\ttrue }", true},
        SyntaxCase{"UnknownMembersOfEveryKind",
                   R"({"n":null,"t":true,"f":false,"i":-0,"d":12.5e-3,"e":1E+2,"s":"\"\\\/\b\f\n\r\t\u00e9",)"
                   R"("a":[1,[2,{}],{"x":[]}],"o":{"p":{"q":"r"}}})",
                   true},
        SyntaxCase{"ModeratelyNestedArrays", nestedArrays(100), true},
        SyntaxCase{"ModeratelyNestedObjects", nestedObjects(100), true},
        SyntaxCase{"TopLevelNull", " null ", true},
        SyntaxCase{"Empty", "", false},
        SyntaxCase{"WhitespaceOnly", " \n", false},
        SyntaxCase{"ByteOrderMark", "\xEF\xBB\xBF{}", false},
        SyntaxCase{"TrailingText", "{} x", false},
        SyntaxCase{"SecondValue", "{}{}", false},
        SyntaxCase{"TrailingNul", "{}\0"s, false},
        SyntaxCase{"TrailingCommaInObject", R"({"name":"x",})", false},
        SyntaxCase{"TrailingCommaInArray", R"({"other":[1,2,]})", false},
        SyntaxCase{"LeadingComma", R"({,"name":"x"})", false},
        SyntaxCase{"MissingColon", R"({"name" "x"})", false},
        SyntaxCase{"MissingValue", R"({"name":})", false},
        SyntaxCase{"KeyWithoutValue", R"({"name"})", false},
        SyntaxCase{"UnquotedKey", R"({name:"x"})", false},
        SyntaxCase{"SingleQuotes", R"({'name':'x'})", false},
        SyntaxCase{"UnclosedObject", R"({"name":"x")", false},
        SyntaxCase{"UnclosedNestedArray", R"({"other":[1})", false},
        SyntaxCase{"UnclosedString", R"({"name":"x})", false},
        SyntaxCase{"LeadingZero", R"({"other":01})", false},
        SyntaxCase{"NegativeLeadingZero", R"({"other":-01})", false},
        SyntaxCase{"LeadingPlus", R"({"other":+1})", false},
        SyntaxCase{"BareMinus", R"({"other":-})", false},
        SyntaxCase{"BareFraction", R"({"other":.5})", false},
        SyntaxCase{"EmptyFraction", R"({"other":1.})", false},
        SyntaxCase{"EmptyExponent", R"({"other":1e})", false},
        SyntaxCase{"HexNumber", R"({"other":0x1})", false},
        SyntaxCase{"NaN", R"({"other":NaN})", false},
        SyntaxCase{"CapitalTrue", R"({"other":True})", false},
        SyntaxCase{"ShortNull", R"({"other":nul})", false},
        SyntaxCase{"EscapeX", R"({"other":"\x41"})", false},
        SyntaxCase{"EscapeApostrophe", R"({"other":"\'"})", false},
        SyntaxCase{"CapitalUEscape", R"({"other":"\U0041"})", false},
        SyntaxCase{"ShortUnicodeEscape", R"({"other":"\u12"})", false},
        SyntaxCase{"NonHexUnicodeEscape", R"({"other":"\u12G4"})", false},
        SyntaxCase{"BackslashAtEnd", "{\"other\":\"\\", false},
        SyntaxCase{"RawTabInString", "{\"other\":\"a\tb\"}", false},
        SyntaxCase{"RawLineFeedInString", "{\"other\":\"a\nb\"}", false},
        SyntaxCase{"RawNulInString", "{\"other\":\"a\0b\"}"s, false},
        SyntaxCase{"RawUnitSeparatorInKey", "{\"a\x1F\":1}", false},
        SyntaxCase{"FormFeedIsNotWhitespace", "\f{}", false},
        SyntaxCase{"NoBreakSpaceIsNotWhitespace", "\xC2\xA0{}", false},
        // Any depth is read; a deep document is only refused for a fault in it.
        SyntaxCase{"DeepArrayNesting", nestedArrays(100000), true},
        SyntaxCase{"DeepObjectNesting", nestedObjects(100000), true},
        SyntaxCase{"DeepMixedNesting", nestedMixed(100000, "{}"), true},
        SyntaxCase{"DeepNestingUnclosed", "{\"other\":" + std::string(100000, '['), false},
        SyntaxCase{"DeepNestingOneCloserShort", "{\"other\":" + std::string(100000, '[') + std::string(99999, ']') + "}", false},
        SyntaxCase{"DeepNestingTrailingCommaAtTheBottom", nestedMixed(100000, "[1,]"), false},
        SyntaxCase{"DeepNestingKeyWithoutValueAtTheBottom", nestedMixed(100000, "{\"a\"}"), false},
        SyntaxCase{"ArrayClosedAsObject", R"({"other":[1}})", false},
        SyntaxCase{"ObjectClosedAsArray", R"({"other":{"a":1]})", false},
        SyntaxCase{"CommaBeforeCloser", R"({"other":{"a":[1],}})", false},
        SyntaxCase{"NestedMemberWithoutName", R"({"other":{"a":1,2}})", false},
        SyntaxCase{"WhitespaceInsideNesting", "{\"other\": [ { \"a\" : [ ] , \"b\" : { } } , [ ] ] }", true},
        SyntaxCase{"TopLevelArray", "[]", false},
        SyntaxCase{"TopLevelNumber", "1", false},
        SyntaxCase{"TopLevelString", "\"name\"", false},
        SyntaxCase{"TopLevelTrue", "true", false},
        // A later syntax error voids members that were already matched.
        SyntaxCase{"SyntaxErrorAfterKnownMembers", R"({"name":"x","enabled":true,)", false},
        SyntaxCase{"WrongTypeThenSyntaxError", R"({"name":1,})", false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The reader's own calls do not nest with the document: the deepest
// documents are read on a stack far smaller than one call per level needs.
TEST(JsonDepthTest, DeepDocumentsNeedNoDeepStack) {
  const std::string accepted = nestedMixed(100000, R"({"name":"inner"})");
  const std::string refused = nestedMixed(100000, "[1,]");
  Error acceptedError;
  Error refusedError;
  Sample sample;
  testing::runWithStack(testing::smallStack, [&] {
    acceptedError = decodeSample(accepted, sample);
    refusedError = decodeSample(refused, sample);
  });
  EXPECT_FALSE(acceptedError) << acceptedError.text();
  EXPECT_EQ(refusedError.text(), "invalid character in json input");
}

// ---- member matching ----

struct MatchCase {
  const char* name;
  std::string document;
  Sample expected;
};

class JsonMemberMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(JsonMemberMatchTest, FillsTheMatchingField) {
  Sample sample;
  const Error error = decodeSample(GetParam().document, sample);
  ASSERT_FALSE(error) << error.text();
  EXPECT_EQ(sample, GetParam().expected);
}

Sample with(std::string name, std::string idServer = "initial-id", std::string key = "initial-key",
            bool enabled = false) {
  return Sample{std::move(name), std::move(idServer), std::move(key), enabled};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonMemberMatchTest,
    ::testing::Values(
        MatchCase{"Exact", R"({"name":"n","idServer":"i","key":"k","enabled":true})",
                  with("n", "i", "k", true)},
        MatchCase{"AllCapitals", R"({"NAME":"n","IDSERVER":"i","ENABLED":true})",
                  with("n", "i", "initial-key", true)},
        MatchCase{"LeadingCapital", R"({"Name":"n","IdServer":"i"})", with("n", "i")},
        MatchCase{"KelvinSignFoldsToK", "{\"\xE2\x84\xAA" "EY\":\"k\"}", with("initial-name", "initial-id", "k")},
        MatchCase{"EscapedKelvinSign", R"({"\u212aey":"k"})", with("initial-name", "initial-id", "k")},
        MatchCase{"EscapedKeyMatchesExactly", R"({"n\u0061me":"n"})", with("n")},
        MatchCase{"UnderscoreIsNotIgnored", R"({"id_server":"i","_name":"n","name_":"n"})", Sample()},
        MatchCase{"DashIsNotIgnored", R"({"id-server":"i","na-me":"n"})", Sample()},
        MatchCase{"PrefixOrLongerNameIsNotAMatch", R"({"nam":"n","names":"n","":"n"})", Sample()},
        MatchCase{"UnknownMembersSkippedWithNestedValues",
                  R"({"a":{"name":"inner"},"name":"outer","b":[{"idServer":"inner"}],"c":1})", with("outer")},
        MatchCase{"DeeplyNestedMembersAreNotTheRecords",
                  nestedMixed(20000, R"({"name":"inner","enabled":true})").insert(1, R"("name":"outer",)"),
                  with("outer")},
        MatchCase{"LastOccurrenceWins", R"({"name":"first","name":"second"})", with("second")},
        MatchCase{"FoldedOccurrenceAlsoCounts", R"({"name":"first","NAME":"second"})", with("second")},
        MatchCase{"NullKeepsEarlierValue", R"({"name":"first","name":null})", with("first")},
        MatchCase{"NullKeepsInitialValues", R"({"name":null,"enabled":null})", Sample()},
        MatchCase{"FalseAfterTrue", R"({"enabled":true,"Enabled":false})", Sample()},
        MatchCase{"EmptyStringReplaces", R"({"name":""})", with("")},
        MatchCase{"TopLevelNullKeepsEverything", "null", Sample()}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Two fields whose names differ only in letter case: the exact name wins over
// the earlier folded one, and a key matching neither exactly goes to the first.
struct CaseTwins {
  std::string lower;
  std::string camel;
};

struct TwinCase {
  const char* name;
  bool lowerFirst;
  std::string document;
  CaseTwins expected;
};

class JsonExactBeatsFoldedTest : public ::testing::TestWithParam<TwinCase> {};

TEST_P(JsonExactBeatsFoldedTest, PicksTheField) {
  CaseTwins twins;
  const JsonField lower{"idserver", &twins.lower};
  const JsonField camel{"idServer", &twins.camel};
  const std::array<JsonField, 2> fields =
      GetParam().lowerFirst ? std::array<JsonField, 2>{lower, camel} : std::array<JsonField, 2>{camel, lower};
  ASSERT_FALSE(decodeJsonObject(GetParam().document, fields));
  EXPECT_EQ(twins.lower, GetParam().expected.lower);
  EXPECT_EQ(twins.camel, GetParam().expected.camel);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonExactBeatsFoldedTest,
    ::testing::Values(TwinCase{"CamelKeyLowerFieldFirst", true, R"({"idServer":"v"})", {"", "v"}},
                      TwinCase{"CamelKeyCamelFieldFirst", false, R"({"idServer":"v"})", {"", "v"}},
                      TwinCase{"LowerKeyLowerFieldFirst", true, R"({"idserver":"v"})", {"v", ""}},
                      TwinCase{"LowerKeyCamelFieldFirst", false, R"({"idserver":"v"})", {"v", ""}},
                      TwinCase{"CapitalsGoToFirstField", true, R"({"IDSERVER":"v"})", {"v", ""}},
                      TwinCase{"CapitalsGoToFirstFieldOtherOrder", false, R"({"IDSERVER":"v"})", {"", "v"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- a member of the wrong JSON type ----

class JsonWrongTypeTest : public ::testing::TestWithParam<std::string> {};

TEST_P(JsonWrongTypeTest, FailsAndLeavesTheRecord) {
  Sample sample;
  const Error error = decodeSample(GetParam(), sample);
  EXPECT_TRUE(error.failed());
  EXPECT_EQ(sample, Sample());
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonWrongTypeTest,
                         ::testing::Values(R"({"name":1})", R"({"name":true})", R"({"name":["x"]})",
                                           R"({"name":{}})", R"({"NAME":0})", R"({"enabled":"true"})",
                                           R"({"enabled":1})", R"({"enabled":[]})", R"({"enabled":{}})",
                                           "{\"name\":" + std::string(20000, '[') + std::string(20000, ']') + "}",
                                           // Valid members before and after do not save it.
                                           R"({"idServer":"i","name":2,"key":"k"})"));

// ---- strings: UTF-8 and escapes as read ----

struct TextCase {
  const char* name;
  std::string literal;  // a JSON string literal, quotes included
  std::string expected;
};

class JsonStringReadTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(JsonStringReadTest, DecodesTheText) {
  Sample sample;
  const Error error = decodeSample("{\"name\":" + GetParam().literal + "}", sample);
  ASSERT_FALSE(error) << error.text();
  EXPECT_EQ(sample.name, GetParam().expected);
}

const std::string replacement = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonStringReadTest,
    ::testing::Values(
        TextCase{"SimpleEscapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        TextCase{"UnicodeEscapeEitherCase", R"("\u00e9\u00C9\u0000")", "\xC3\xA9\xC3\x89\0"s},
        TextCase{"MultiByteKept", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        TextCase{"DeleteIsNotAControl", "\"\x7F\"", "\x7F"},
        TextCase{"SurrogatePair", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        TextCase{"LoneHighSurrogate", R"("a\ud800b")", "a" + replacement + "b"},
        TextCase{"LoneLowSurrogate", R"("\udc00")", replacement},
        TextCase{"HighSurrogateThenOrdinaryEscape", R"("\ud800\u0041")", replacement + "A"},
        TextCase{"HighSurrogateThenPair", R"("\ud800\ud800\udc00")", replacement + "\xF0\x90\x80\x80"},
        TextCase{"HighSurrogateAtEnd", R"("\ud800")", replacement},
        TextCase{"InvalidByte", "\"a\xFF" "b\"", "a" + replacement + "b"},
        TextCase{"TruncatedSequenceBeforeQuote", "\"\xE2\x82\"", replacement + replacement},
        TextCase{"Overlong", "\"\xC0\xA2\"", replacement + replacement},
        TextCase{"EncodedSurrogate", "\"\xED\xA0\x80\"", replacement + replacement + replacement},
        TextCase{"ContinuationByteAlone", "\"\x80\"", replacement},
        TextCase{"ValidReplacementCharacterKept", "\"\xEF\xBF\xBD\"", replacement}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- writing ----

struct EscapeCase {
  const char* name;
  std::string text;
  std::string literal;
};

class JsonStringWriteTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonStringWriteTest, EscapesAsTheDocumentsRequire) {
  EXPECT_EQ(encodeJsonString(GetParam().text), GetParam().literal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonStringWriteTest,
    ::testing::Values(
        EscapeCase{"Empty", "", R"("")"},
        EscapeCase{"Plain", "https://api.example.com/x?y=1", R"("https://api.example.com/x?y=1")"},
        EscapeCase{"QuotationMark", "a\"b", R"("a\"b")"},
        EscapeCase{"Backslash", R"(C:\ProgramData\x)", R"("C:\\ProgramData\\x")"},
        EscapeCase{"ShortControlEscapes", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
        EscapeCase{"OtherControls", "\0\x01\x0B\x1F"s, R"("\u0000\u0001\u000b\u001f")"},
        EscapeCase{"HtmlCharacters", "<a>&", R"("\u003ca\u003e\u0026")"},
        EscapeCase{"LineAndParagraphSeparators", "\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
        EscapeCase{"NeighboursOfSeparatorsKept", "\xE2\x80\xA7\xE2\x80\xAA", "\"\xE2\x80\xA7\xE2\x80\xAA\""},
        EscapeCase{"SlashApostropheDeleteKept", "/'\x7F", "\"/'\x7F\""},
        EscapeCase{"MultiByteKept", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        EscapeCase{"ReplacementCharacterKept", "\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},
        EscapeCase{"InvalidByte", "a\xFF" "b", R"("a\ufffdb")"},
        EscapeCase{"TruncatedSequenceEachByte", "\xE2\x82", R"("\ufffd\ufffd")"},
        EscapeCase{"EncodedSurrogate", "\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(JsonObjectWriteTest, MembersInTheGivenOrderWithoutWhitespace) {
  const std::array<std::pair<std::string_view, std::string_view>, 3> members{
      {{"zeta", "1"}, {"alpha", ""}, {"<key>", "a\nb"}}};
  EXPECT_EQ(encodeJsonObject(members), R"({"zeta":"1","alpha":"","\u003ckey\u003e":"a\nb"})");
  EXPECT_EQ(encodeJsonObject(std::span<const std::pair<std::string_view, std::string_view>>()), "{}");
}

TEST(JsonRoundTripTest, WrittenTextsReadBackUnchanged) {
  const std::string texts[] = {"", "<>&", "\xE2\x80\xA8\xE2\x80\xA9", "\"\\/\b\f\n\r\t", "\0\x1F"s,
                               "\xF0\x9F\x98\x80 \xC3\xA9", R"(C:\ProgramData\DrovanixDesk\Enrollment\rustdesk.msi)"};
  for (const std::string& text : texts) {
    Sample sample;
    const std::array<std::pair<std::string_view, std::string_view>, 1> members{{{"name", text}}};
    const Error error = decodeSample(encodeJsonObject(members), sample);
    ASSERT_FALSE(error) << error.text();
    EXPECT_EQ(sample.name, text);
  }
}

}  // namespace
}  // namespace drovanix
