#include "core/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace drovanix {
namespace {

struct ParseCase {
  const char* name;
  std::string text;
  Url expected;
};

class UrlParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UrlParseTest, SplitsIntoParts) {
  const Result<Url> parsed = parseUrl(GetParam().text);
  ASSERT_TRUE(parsed.ok()) << parsed.error().text();
  const Url& url = parsed.value();
  const Url& expected = GetParam().expected;
  EXPECT_EQ(url.scheme, expected.scheme);
  EXPECT_EQ(url.userInfo, expected.userInfo);
  EXPECT_EQ(url.host, expected.host);
  EXPECT_EQ(url.path, expected.path);
  EXPECT_EQ(url.rawQuery, expected.rawQuery);
  EXPECT_EQ(url.fragment, expected.fragment);
}

INSTANTIATE_TEST_SUITE_P(
    Accepted, UrlParseTest,
    ::testing::Values(
        ParseCase{"Full", "https://user:pw@api.example.com:8443/v1/enroll?a=b#top",
                  {"https", "user:pw", "api.example.com:8443", "/v1/enroll", "a=b", "top"}},
        ParseCase{"SchemeLowerCasedHostNot", "HtTpS://API.Example.COM/",
                  {"https", std::nullopt, "API.Example.COM", "/", "", ""}},
        ParseCase{"SchemeWithDigitsPlusDashDot", "svn+ssh-2.x://h",
                  {"svn+ssh-2.x", std::nullopt, "h", "", "", ""}},
        ParseCase{"NoScheme", "api.example.com/path",
                  {"", std::nullopt, "", "api.example.com/path", "", ""}},
        ParseCase{"SchemeMustStartWithLetter", "1http://h",
                  {"", std::nullopt, "", "1http://h", "", ""}},
        ParseCase{"NoAuthorityHasEmptyHost", "http:foo",
                  {"http", std::nullopt, "", "foo", "", ""}},
        ParseCase{"EmptyUserInfoIsPresent", "https://@h/",
                  {"https", "", "h", "/", "", ""}},
        ParseCase{"LastAtEndsUserInfo", "https://a@b@h/p",
                  {"https", "a@b", "h", "/p", "", ""}},
        ParseCase{"AtInPathIsNotUserInfo", "https://h/a@b",
                  {"https", std::nullopt, "h", "/a@b", "", ""}},
        ParseCase{"EmptyPortKept", "https://h:/",
                  {"https", std::nullopt, "h:", "/", "", ""}},
        ParseCase{"BracketedIpv6WithPort", "http://[::1]:8080/x",
                  {"http", std::nullopt, "[::1]:8080", "/x", "", ""}},
        ParseCase{"AuthorityEndsAtQuery", "https://h?q=1",
                  {"https", std::nullopt, "h", "", "q=1", ""}},
        ParseCase{"AuthorityEndsAtFragment", "https://h#f",
                  {"https", std::nullopt, "h", "", "", "f"}},
        ParseCase{"BareQuestionMarkAndNumberSign", "https://h/?#",
                  {"https", std::nullopt, "h", "/", "", ""}},
        ParseCase{"QuestionMarkInFragmentIsNoQuery", "https://h/#a?b",
                  {"https", std::nullopt, "h", "/", "", "a?b"}},
        ParseCase{"PathAndFragmentDecodedQueryNot", "https://h/a%20b%2Fc?x=%41#%66%72ag",
                  {"https", std::nullopt, "h", "/a b/c", "x=%41", "frag"}},
        ParseCase{"EscapeDecodesToAnyByte", "https://h/%00%ff",
                  {"https", std::nullopt, "h", std::string("/\0\xFF", 3), "", ""}},
        ParseCase{"NonAsciiKept", "https://b\xC3\xBC\x63her.example/\xE2\x82\xAC",
                  {"https", std::nullopt, "b\xC3\xBC\x63her.example", "/\xE2\x82\xAC", "", ""}},
        ParseCase{"Empty", "", {"", std::nullopt, "", "", "", ""}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct RejectCase {
  const char* name;
  std::string text;
};

class UrlRejectTest : public ::testing::TestWithParam<RejectCase> {};

TEST_P(UrlRejectTest, Fails) {
  const Result<Url> parsed = parseUrl(GetParam().text);
  EXPECT_FALSE(parsed.ok()) << "host " << parsed.value().host;
}

INSTANTIATE_TEST_SUITE_P(
    Rejected, UrlRejectTest,
    ::testing::Values(
        RejectCase{"Nul", std::string("https://h/\0", 11)},
        RejectCase{"Tab", "https://h/\tx"},
        RejectCase{"LineFeedInFragment", "https://h/#a\nb"},
        RejectCase{"UnitSeparator", "https://h\x1F/"},
        RejectCase{"Delete", "https://h/\x7F"},
        RejectCase{"PercentAtEnd", "https://h/%"},
        RejectCase{"PercentOneDigit", "https://h/%4"},
        RejectCase{"PercentNotHex", "https://h/%zz"},
        RejectCase{"BadEscapeInQuery", "https://h/?a=%g1"},
        RejectCase{"BadEscapeInFragment", "https://h/#%2"},
        RejectCase{"PortWithLetter", "https://h:80a/"},
        RejectCase{"PortNegative", "https://h:-1/"},
        RejectCase{"UnclosedBracket", "http://[::1/"},
        RejectCase{"TextAfterBracket", "http://[::1]x/"},
        RejectCase{"BracketedPortNotDigits", "http://[::1]:a/"},
        // A backslash would let a later reader take "evil.example" for the
        // host while this parser saw "localhost".
        RejectCase{"BackslashInUserInfo", "http://evil.example\\@localhost/"},
        RejectCase{"BackslashInHost", "http://localhost\\evil.example/"},
        RejectCase{"SpaceInHost", "https://exa mple.com/"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace drovanix
