/*
 * Tests the base64url codec, the random token helper and the claim-nonce store, all run against a
 * FakePlatform whose files, crypto and event log the tests seed and then inspect.
 * loadOrCreateClaimNonce is expected to make the ProgramData directory protected and look for a
 * nonce file named from the token. It then reads and validates an existing file, or else draws
 * random bytes and creates the file exclusively. The fake.files.fault hook fails chosen operations
 * or simulates a concurrent run creating the same file. eventsOf filters the fake's log to the
 * named kinds, so the order of file operations can be asserted.
 */
#include "core/claim_nonce.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base64url.h"
#include "tests/unit/fake_platform.h"

namespace drovanix {
namespace {

using testing::FakePlatform;
using testing::eventsOf;

// The one message for any saved content that fails validation, whatever the defect is.
constexpr const char* invalidNonce = "saved installation nonce is invalid";
constexpr const char* nonceDirectory = "C:\\ProgramData\\DrovanixDesk";
// Nonce file path for the token abc, which load() uses by default. The file name is fixed by the
// token, so every test with that token expects exactly this path.
constexpr const char* abcNoncePath =
    "C:\\ProgramData\\DrovanixDesk\\managed-install-"
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.nonce";

// ------------------------------------------------------------ base64url

struct EncodeCase {
  // Raw bytes and their expected unpadded base64url text; each case is checked in both directions.
  std::string data;
  std::string text;
};

class Base64UrlEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

// Round trip: encoding must give the text exactly, and decoding that text must give the bytes
// back.
TEST_P(Base64UrlEncodeTest, EncodesWithoutPaddingAndDecodesBack) {
  EXPECT_EQ(encodeBase64Url(GetParam().data), GetParam().text);
  EXPECT_EQ(decodeBase64Url(GetParam().text), GetParam().data);
}

// RFC 4648 test vectors, and the two characters where the URL-safe alphabet
// differs from the standard one.
INSTANTIATE_TEST_SUITE_P(Vectors, Base64UrlEncodeTest,
                         ::testing::Values(EncodeCase{"", ""}, EncodeCase{"f", "Zg"},
                                           EncodeCase{"fo", "Zm8"}, EncodeCase{"foo", "Zm9v"},
                                           EncodeCase{"foob", "Zm9vYg"},
                                           EncodeCase{"fooba", "Zm9vYmE"},
                                           EncodeCase{"foobar", "Zm9vYmFy"},
                                           EncodeCase{"\xFB\xFF\xBF", "-_-_"},
                                           EncodeCase{std::string("\0\0", 2), "AAA"}));

// CR and LF are dropped wherever they appear. Two characters carry 12 bits: 8 form the byte and 4
// are left over, which is why "Zh" and "Zg" agree.
TEST(Base64UrlDecodeTest, SkipsLineBreaksAndIgnoresUnusedLowBits) {
  EXPECT_EQ(decodeBase64Url("Zm\r\n9v\n"), "foo");
  // "Zh" carries the same byte as "Zg"; the spare bits are not checked.
  EXPECT_EQ(decodeBase64Url("Zh"), "f");
}

// Each text is refused whole. The cases cover padding, the standard alphabet's + and /, space and
// tab. "Zm9vY" has a fifth character that carries only 6 bits, so it cannot complete a byte.
TEST(Base64UrlDecodeTest, RefusesPaddingForeignCharactersAndLoneCharacter) {
  for (const char* text : {"Zg==", "Zm9v+A", "Zm9v/A", "Zm 9v", "Zm9v\t", "Zm9vY"}) {
    EXPECT_EQ(decodeBase64Url(text), std::nullopt) << text;
  }
}

// --------------------------------------------------------- randomToken

TEST(RandomTokenTest, EncodesTheRequestedNumberOfRandomBytes) {
  FakePlatform fake;
  const Result<std::string> managed = randomToken(fake.platform(), 24);
  const Result<std::string> credentials = randomToken(fake.platform(), 32);
  ASSERT_TRUE(managed.ok() && credentials.ok());
  // 24 bytes are 192 bits, exactly 32 characters of 6 bits. 32 bytes are 256 bits: 42 full
  // characters plus one for the last 4 bits, so 43, with no padding.
  EXPECT_EQ(managed.value().size(), 32u);
  EXPECT_EQ(credentials.value().size(), 43u);
  EXPECT_EQ(decodeBase64Url(managed.value())->size(), 24u);
  // The two tokens must differ in their first 32 characters, so each call must draw its own bytes
  // from the generator.
  EXPECT_NE(managed.value().substr(0, 32), credentials.value().substr(0, 32));
}

// The generator's error is returned unchanged, with no text added to it.
TEST(RandomTokenTest, PassesTheGeneratorErrorOn) {
  FakePlatform fake;
  fake.crypto.randomError = Error("random source broken");
  const Result<std::string> token = randomToken(fake.platform(), 24);
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error().text(), "random source broken");
}

// ------------------------------------------------------- readClaimNonce

struct SavedNonceCase {
  const char* name;
  // Exact bytes placed in the file before it is read.
  std::string content;
  std::string expected;  // empty: refused as invalid
};

class ReadClaimNonceTest : public ::testing::TestWithParam<SavedNonceCase> {};

// Valid cases must return the trimmed text, and every invalid one must return the single
// invalidNonce message.
TEST_P(ReadClaimNonceTest, AcceptsOnlyAWellFormedNonce) {
  FakePlatform fake;
  fake.files.addFile("C:\\ProgramData\\saved.nonce", GetParam().content);
  const Result<std::string> nonce = readClaimNonce(fake.platform(), "C:\\ProgramData\\saved.nonce");
  if (GetParam().expected.empty()) {
    ASSERT_FALSE(nonce.ok());
    EXPECT_EQ(nonce.error().text(), invalidNonce);
  } else {
    ASSERT_TRUE(nonce.ok()) << nonce.error().text();
    EXPECT_EQ(nonce.value(), GetParam().expected);
  }
  // Never repaired or removed.
  EXPECT_EQ(fake.files.find("C:\\ProgramData\\saved.nonce")->content, GetParam().content);
}

const std::string bytes16 = std::string(22, 'A');  // 22 characters carry 16 bytes
// These lengths sit on both edges of the accepted range of 16 to 64 decoded bytes. 86 characters
// give 516 bits, so 64 bytes; 87 give 522 bits, so 65 bytes. 20 give exactly 120 bits, which is 15
// bytes.
const std::string bytes64 = std::string(86, 'w');
const std::string bytes15 = std::string(20, 'A');
const std::string bytes65 = std::string(87, 'w');

INSTANTIATE_TEST_SUITE_P(
    Saved, ReadClaimNonceTest,
    ::testing::Values(
        SavedNonceCase{"Accepts16Bytes", bytes16, bytes16},
        SavedNonceCase{"Accepts64Bytes", bytes64, bytes64},
        SavedNonceCase{"Refuses15Bytes", bytes15, ""},
        SavedNonceCase{"Refuses65Bytes", bytes65, ""},
        SavedNonceCase{"AsWrittenWithLineFeed", bytes16 + "\n", bytes16},
        SavedNonceCase{"CarriageReturnLineFeedTrimmed", bytes16 + "\r\n", bytes16},
        SavedNonceCase{"SpacesAroundTrimmed", "  \t" + bytes16 + "  ", bytes16},
        SavedNonceCase{"UnicodeSpacesTrimmed", "\xC2\xA0" + bytes16 + "\xE3\x80\x80", bytes16},
        // Line breaks inside are skipped by the decoder but kept in the text.
        SavedNonceCase{"LineBreakInsideKept", "AAAAAAAAAAA\r\nAAAAAAAAAAA\n",
                       "AAAAAAAAAAA\r\nAAAAAAAAAAA"},
        SavedNonceCase{"UrlSafeCharactersAccepted", "-_-_-_-_-_-_-_-_-_-_-_", "-_-_-_-_-_-_-_-_-_-_-_"},
        SavedNonceCase{"RefusesEmptyFile", "", ""},
        SavedNonceCase{"RefusesOnlyWhiteSpace", " \r\n", ""},
        SavedNonceCase{"RefusesPadding", std::string(22, 'A') + "==", ""},
        SavedNonceCase{"RefusesPlus", std::string(21, 'A') + "+", ""},
        SavedNonceCase{"RefusesSlash", std::string(21, 'A') + "/", ""},
        SavedNonceCase{"RefusesSpaceInside", std::string(11, 'A') + " " + std::string(11, 'A'), ""},
        SavedNonceCase{"RefusesLoneLastCharacter", std::string(25, 'A'), ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A missing file keeps the notFound kind and the platform's open message rather than becoming
// invalidNonce, so absence can be told apart from bad content.
TEST(ReadClaimNonceErrorTest, MissingFileKeepsItsKind) {
  FakePlatform fake;
  const Result<std::string> nonce = readClaimNonce(fake.platform(), "C:\\ProgramData\\none.nonce");
  ASSERT_FALSE(nonce.ok());
  EXPECT_TRUE(nonce.error().is(ErrorKind::notFound));
  EXPECT_EQ(nonce.error().text(),
            "open C:\\ProgramData\\none.nonce: The system cannot find the file specified.");
}

// ----------------------------------------------- loadOrCreateClaimNonce

class LoadOrCreateClaimNonceTest : public ::testing::Test {
 protected:
  // Defaults the token to abc, so tests can expect abcNoncePath.
  Result<ClaimNonce> load(const std::string& token = "abc") {
    return loadOrCreateClaimNonce(fake.platform(), token);
  }
  // Lists every path under the nonce directory, the directory itself included.
  std::vector<std::string> nonceFiles() const { return fake.files.pathsUnder(nonceDirectory); }

  FakePlatform fake;
};

TEST_F(LoadOrCreateClaimNonceTest, FirstRunCreatesThe33ByteFileNamedByTheTokenDigest) {
  const Result<ClaimNonce> created = load("abc");
  ASSERT_TRUE(created.ok()) << created.error().text();
  // The file holds the 32-character text of 24 random bytes plus a line feed, 33 bytes in all, and
  // is created with mode 0600.
  EXPECT_EQ(created.value().path, abcNoncePath);
  EXPECT_EQ(created.value().nonce.size(), 32u);
  EXPECT_EQ(decodeBase64Url(created.value().nonce)->size(), 24u);

  const testing::FakeNode* file = fake.files.find(abcNoncePath);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->content, created.value().nonce + "\n");
  EXPECT_EQ(file->content.size(), 33u);
  EXPECT_EQ(file->mode, 0600u);
}

TEST_F(LoadOrCreateClaimNonceTest, DirectoryIsCreatedProtectedBeforeTheNonceIsLookedFor) {
  ASSERT_TRUE(load().ok());
  const std::string directory = nonceDirectory;
  // Filtered to these kinds, the first run must show: the directory made protected in one step,
  // one stat that finds no file, then an exclusive create and a close. No read and no separate
  // protect step happen.
  EXPECT_EQ(eventsOf(fake.events, {"mkdir-protected", "protect", "stat", "read", "create", "close"}),
            (testing::EventLog{"mkdir-protected " + directory, std::string("stat ") + abcNoncePath,
                               std::string("create ") + abcNoncePath,
                               std::string("close ") + abcNoncePath}));
  // The recorded rule text must match exactly, so any change to the directory's protection rule
  // shows up here.
  EXPECT_EQ(fake.files.find(nonceDirectory)->appliedRule,
            "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
}

// The nonce directory is protected alone: the enrollment directory inside it
// keeps the owner by which it is judged later, and the saved nonce is locked
// down itself before it is read.
TEST_F(LoadOrCreateClaimNonceTest, SavedNonceIsProtectedBeforeItIsReadAndNothingElseIsTouched) {
  const std::string enrollment = std::string(nonceDirectory) + "\\Enrollment";
  fake.files.addDirectory(enrollment);
  fake.files.find(enrollment)->owner = testing::userOwner;
  fake.files.addFile(abcNoncePath, bytes16 + "\n");

  const Result<ClaimNonce> saved = load();

  ASSERT_TRUE(saved.ok()) << saved.error().text();
  EXPECT_EQ(saved.value().nonce, bytes16);
  // An existing directory is locked and protected first. Then the file itself is locked and
  // protected, and only then read. The enrollment directory gets no event of these kinds.
  EXPECT_EQ(eventsOf(fake.events, {"lock", "protect", "read"}),
            (testing::EventLog{std::string("lock ") + nonceDirectory,
                               std::string("protect ") + nonceDirectory,
                               std::string("lock ") + abcNoncePath,
                               std::string("protect ") + abcNoncePath,
                               std::string("read ") + abcNoncePath}));
  EXPECT_EQ(fake.files.find(abcNoncePath)->appliedRule, "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)");
  // Its owner is unchanged, so protecting the nonce directory did not reach the enrollment
  // directory inside it.
  EXPECT_EQ(fake.files.find(enrollment)->owner, testing::userOwner);
}

TEST_F(LoadOrCreateClaimNonceTest, SavedNonceWithASecondNameIsRefusedUnread) {
  fake.files.addDirectory(nonceDirectory);
  fake.files.addFile(abcNoncePath, bytes16);
  // A second link makes the file refused before any read, and no new file is created in its place.
  fake.files.find(abcNoncePath)->numberOfLinks = 2;
  const Result<ClaimNonce> nonce = load();
  ASSERT_FALSE(nonce.ok());
  EXPECT_EQ(nonce.error().text(), "service state contains an unsafe hard link");
  EXPECT_TRUE(eventsOf(fake.events, {"read", "create"}).empty());
}

// A user who made the directory before the first installation may have put
// a nonce of their choosing in it; it goes aside with the directory.
TEST_F(LoadOrCreateClaimNonceTest, NonceInADirectoryAUserMadeIsNeverUsed) {
  fake.files.addDirectory(nonceDirectory);
  fake.files.find(nonceDirectory)->owner = testing::userOwner;
  fake.files.addFile(abcNoncePath, bytes16 + "\n");

  // The user-owned directory is moved aside once and comes back owned by administrators. A fresh
  // nonce is written, and the planted one is never returned.
  const Result<ClaimNonce> nonce = load();

  ASSERT_TRUE(nonce.ok()) << nonce.error().text();
  EXPECT_NE(nonce.value().nonce, bytes16);
  EXPECT_EQ(fake.files.find(abcNoncePath)->content, nonce.value().nonce + "\n");
  EXPECT_EQ(fake.files.find(nonceDirectory)->owner, testing::administratorsOwner);
  EXPECT_EQ(eventsOf(fake.events, {"move"}).size(), 1u);
}

TEST_F(LoadOrCreateClaimNonceTest, SecondRunReusesTheNonceAndLeavesTheFileAlone) {
  const Result<ClaimNonce> first = load();
  ASSERT_TRUE(first.ok());
  // Cleared so that only the second run's events are checked.
  fake.events.clear();

  const Result<ClaimNonce> second = load();
  ASSERT_TRUE(second.ok()) << second.error().text();
  EXPECT_EQ(second.value().nonce, first.value().nonce);
  EXPECT_EQ(second.value().path, first.value().path);
  // One random draw in total: the second run only reads the file, and writes, creates or removes
  // nothing.
  EXPECT_EQ(fake.crypto.randomCalls, 1);
  EXPECT_TRUE(eventsOf(fake.events, {"create", "write", "remove"}).empty());
  EXPECT_EQ(fake.files.find(abcNoncePath)->content, first.value().nonce + "\n");
}

TEST_F(LoadOrCreateClaimNonceTest, SavedNonceIsReturnedWithoutItsLineBreak) {
  fake.files.addDirectory(nonceDirectory);
  fake.files.addFile(abcNoncePath, "  " + bytes16 + "\r\n");
  const Result<ClaimNonce> saved = load();
  ASSERT_TRUE(saved.ok()) << saved.error().text();
  EXPECT_EQ(saved.value().nonce, bytes16);
  // Leading spaces and CR LF are trimmed from the returned text. No random bytes are drawn,
  // because the saved nonce is used.
  EXPECT_EQ(fake.crypto.randomCalls, 0);
}

TEST_F(LoadOrCreateClaimNonceTest, DifferentTokensGetDifferentFilesThatDoNotNameThem) {
  const std::string tokenA(40, 'a');
  // The two tokens differ only in the case of their last character, yet they must get distinct
  // files and nonces.
  const std::string tokenB = std::string(39, 'a') + "A";
  const Result<ClaimNonce> a = load(tokenA);
  const Result<ClaimNonce> b = load(tokenB);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a.value().path, b.value().path);
  EXPECT_NE(a.value().nonce, b.value().nonce);
  for (const Result<ClaimNonce>* nonce : {&a, &b}) {
    // Each name is 16 characters of prefix, 64 hex digits and a 6-character suffix, 86 in all, and
    // never contains a run of the token's text.
    const std::string name = nonce->value().path.substr(std::string(nonceDirectory).size() + 1);
    EXPECT_EQ(name.size(), 86u) << name;
    EXPECT_EQ(name.find("aaaa"), std::string::npos) << name;
  }
  EXPECT_EQ(nonceFiles().size(), 3u);  // the directory and two files
}

TEST_F(LoadOrCreateClaimNonceTest, InvalidSavedNonceIsNeitherRepairedNorReplaced) {
  fake.files.addDirectory(nonceDirectory);
  fake.files.addFile(abcNoncePath, "not a nonce");
  const Result<ClaimNonce> nonce = load();
  ASSERT_FALSE(nonce.ok());
  EXPECT_EQ(nonce.error().text(), invalidNonce);
  EXPECT_EQ(fake.files.find(abcNoncePath)->content, "not a nonce");
  // Invalid content fails with invalidNonce and stays in place. No random bytes are drawn, so the
  // bad file is not replaced.
  EXPECT_EQ(fake.crypto.randomCalls, 0);
}

TEST_F(LoadOrCreateClaimNonceTest, UnreadableNonceFileFailsWithItsReadError) {
  fake.files.addDirectory(nonceDirectory);
  fake.files.addFile(abcNoncePath, bytes16);
  // The hook fails an operation by returning a non-empty Error; here only the read of the nonce
  // file fails.
  fake.files.fault = [](const std::string& operation, const std::string& path) {
    return operation == "read" && path == abcNoncePath
               ? Error("read " + path + ": Access is denied.")
               : Error();
  };
  const Result<ClaimNonce> nonce = load();
  ASSERT_FALSE(nonce.ok());
  EXPECT_EQ(nonce.error().text(), std::string("read ") + abcNoncePath + ": Access is denied.");
  // No create follows a failed read, so the existing file is not replaced.
  EXPECT_TRUE(eventsOf(fake.events, {"create"}).empty());
}

// Another launcher with the same token creates the file between this run's
// read and its exclusive creation.
struct RaceCase {
  const char* name;
  std::string otherRunsContent;
  std::string expectedNonce;  // empty: the read of the unwritten file fails
};

class ClaimNonceRaceTest : public ::testing::TestWithParam<RaceCase> {};

TEST_P(ClaimNonceRaceTest, LoserAdoptsTheWinnersFile) {
  FakePlatform fake;
  // The hook puts the other run's file in place at this run's create and reports no fault, so the
  // exclusive create meets an existing file.
  fake.files.fault = [&](const std::string& operation, const std::string& path) {
    if (operation == "create") fake.files.addFile(path, GetParam().otherRunsContent);
    return Error();
  };
  const Result<ClaimNonce> nonce = loadOrCreateClaimNonce(fake.platform(), "abc");
  // An empty file left by the other run fails validation like any other invalid content.
  if (GetParam().expectedNonce.empty()) {
    ASSERT_FALSE(nonce.ok());
    EXPECT_EQ(nonce.error().text(), invalidNonce);
  } else {
    ASSERT_TRUE(nonce.ok()) << nonce.error().text();
    EXPECT_EQ(nonce.value().nonce, GetParam().expectedNonce);
    EXPECT_EQ(nonce.value().path, abcNoncePath);
  }
  // The winner's file is never overwritten or removed by the loser.
  EXPECT_EQ(fake.files.find(abcNoncePath)->content, GetParam().otherRunsContent);
  EXPECT_TRUE(eventsOf(fake.events, {"remove"}).empty());
}

INSTANTIATE_TEST_SUITE_P(Race, ClaimNonceRaceTest,
                         ::testing::Values(RaceCase{"Written", bytes16 + "\n", bytes16},
                                           RaceCase{"NotYetWritten", "", ""}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A half-made nonce file would fail every later run with this token.
class ClaimNonceWriteFailureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ClaimNonceWriteFailureTest, LeavesNoFileAndTheNextRunStartsAfresh) {
  FakePlatform fake;
  const std::string failing = GetParam();
  fake.files.fault = [&](const std::string& operation, const std::string& path) {
    // Fails the named step of writing the new file; the error text is passed through unchanged.
    return operation == failing ? Error(failing + " " + path + ": The disk is full.") : Error();
  };
  const Result<ClaimNonce> nonce = loadOrCreateClaimNonce(fake.platform(), "abc");
  ASSERT_FALSE(nonce.ok());
  EXPECT_EQ(nonce.error().text(), failing + " " + abcNoncePath + ": The disk is full.");
  EXPECT_FALSE(fake.files.exists(abcNoncePath));
  // Closed before it is removed, as Windows cannot delete an open file.
  EXPECT_EQ(eventsOf(fake.events, {"close", "remove"}),
            (testing::EventLog{std::string("close ") + abcNoncePath,
                               std::string("remove ") + abcNoncePath}));

  // With faults removed, the same token must succeed and write a complete file, which requires the
  // failed attempt to have left nothing behind.
  fake.files.fault = nullptr;
  const Result<ClaimNonce> retry = loadOrCreateClaimNonce(fake.platform(), "abc");
  ASSERT_TRUE(retry.ok()) << retry.error().text();
  EXPECT_EQ(fake.files.find(abcNoncePath)->content, retry.value().nonce + "\n");
}

// The two steps after the create: writing the content and closing the file.
INSTANTIATE_TEST_SUITE_P(Step, ClaimNonceWriteFailureTest, ::testing::Values("write", "close"));

TEST_F(LoadOrCreateClaimNonceTest, FailedCreationLeavesNoFile) {
  fake.files.fault = [](const std::string& operation, const std::string& path) {
    return operation == "create" ? Error("open " + path + ": Access is denied.") : Error();
  };
  const Result<ClaimNonce> nonce = load();
  ASSERT_FALSE(nonce.ok());
  EXPECT_EQ(nonce.error().text(), std::string("open ") + abcNoncePath + ": Access is denied.");
  // A failed exclusive create leaves no file, and the platform's open message is returned as is.
  EXPECT_FALSE(fake.files.exists(abcNoncePath));
}

TEST_F(LoadOrCreateClaimNonceTest, RandomFailureCreatesNoFile) {
  fake.crypto.randomError = Error("random source broken");
  const Result<ClaimNonce> nonce = load();
  ASSERT_FALSE(nonce.ok());
  EXPECT_EQ(nonce.error().text(), "random source broken");
  // A generator failure returns its error unchanged and leaves no nonce file.
  EXPECT_FALSE(fake.files.exists(abcNoncePath));
}

TEST_F(LoadOrCreateClaimNonceTest, UnprotectableDirectoryFailsWithItsErrorUnchanged) {
  // A plain file sits where the directory belongs. The fixed message is returned, and nothing is
  // read or created.
  fake.files.addFile(nonceDirectory, "a file where the directory belongs");
  const Result<ClaimNonce> nonce = load();
  ASSERT_FALSE(nonce.ok());
  EXPECT_EQ(nonce.error().text(), "could not create service state directory");
  EXPECT_TRUE(eventsOf(fake.events, {"read", "create"}).empty());
}

class ProgramDataUnavailableTest : public ::testing::TestWithParam<std::optional<std::string>> {};

TEST_P(ProgramDataUnavailableTest, CreatesNothing) {
  FakePlatform fake;
  // A missing and an empty ProgramData path must both fail before anything is created or any
  // random byte is drawn.
  fake.files.programData = GetParam();
  const auto before = fake.files.pathsUnder("C:\\ProgramData");
  const Result<ClaimNonce> nonce = loadOrCreateClaimNonce(fake.platform(), "abc");
  ASSERT_FALSE(nonce.ok());
  EXPECT_EQ(nonce.error().text(), "Windows ProgramData directory is unavailable");
  EXPECT_EQ(fake.files.pathsUnder("C:\\ProgramData"), before);
  EXPECT_EQ(fake.crypto.randomCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(KnownFolder, ProgramDataUnavailableTest,
                         ::testing::Values(std::nullopt, std::optional<std::string>("")));

}  // namespace
}  // namespace drovanix
