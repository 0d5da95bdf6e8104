// Which configuration a launcher acts on: unsigned or signed image, with or
// without a configuration key built in, on small PE images built here and
// "signed" the way signing tools lay the certificate table out.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/memory_file.h"
#include "core/trailer.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/p256_keys.h"
#include "tests/unit/test_images.h"

namespace drovanix {
namespace {

using testing::FakePlatform;
using testing::P256Key;
using testing::put32;
using testing::securityEntry;
using testing::signedImage;
using testing::v1Trailer;
using testing::v2Trailer;

const std::string missing = "launcher configuration is missing";
const std::string notCovered = "launcher configuration is not covered by the launcher's signature";
const std::string notKeySigned = "launcher configuration is not signed with the configuration key";
const std::string badSignature = "launcher configuration signature is invalid";
const std::string badTable = "launcher signature table is invalid";
const std::string badLength = "launcher configuration length is invalid";

const Bytes& launcherImage = testing::smallLauncherImage();
const std::size_t sectionEnd = launcherImage.size();

// Quick-support names tell apart which configuration a run acted on.
const Bytes signedInName = "rustdesk-qs-licensed-signed-in.exe";
const Bytes outsideName = "rustdesk-qs-licensed-outside.exe";
const Bytes signedInTrailer = v1Trailer(signedInName);
const Bytes outsideTrailer = v1Trailer(outsideName);

const P256Key& builtInKey() {
  static const P256Key key;
  return key;
}

const P256Key& otherKey() {
  static const P256Key key;
  return key;
}

Bytes keySigned(const Bytes& trailer, const P256Key& key = builtInKey()) {
  return trailer + key.sign(trailer) + Bytes(signatureMagic);
}

// The signed form with the first payload byte changed after signing.
Bytes tampered(Bytes keySignedTrailer) {
  keySignedTrailer[0] = static_cast<char>(keySignedTrailer[0] ^ 1);
  return keySignedTrailer;
}

// `bytes` written into the end of the certificate table of a signed file
// that ends with its table, as anyone can do without touching the signature.
Bytes inTable(Bytes signedFile, ByteView bytes) {
  signedFile.append(bytes);
  put32(signedFile, securityEntry + 4,
        static_cast<std::uint32_t>(signedFile.size() - testing::get32(signedFile, securityEntry)));
  return signedFile;
}

Bytes withEntry(Bytes file, std::uint32_t offset, std::uint32_t size) {
  put32(file, securityEntry, offset);
  put32(file, securityEntry + 4, size);
  return file;
}

const Bytes signedWithout = signedImage(launcherImage);
const Bytes signedWith = signedImage(launcherImage + signedInTrailer);
const Bytes notAnImage = Bytes("MZ") + Bytes(300, '\x01');

struct RuleCase {
  std::string name;
  Bytes file;
  bool keyBuiltIn;
  std::string outcome;  // the quick-support name acted on, or the launcher's error
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

class ConfigRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ConfigRuleTest, ActsOnWhatThePublisherChose) {
  const RuleCase& c = GetParam();
  FakePlatform fake;
  const Bytes key = c.keyBuiltIn ? builtInKey().publicPoint() : Bytes();
  fake.platform().configurationKey = key;
  Result<LauncherConfig> config = testing::readAsLauncher(fake, c.file);
  EXPECT_EQ(config.ok() ? config.value().filename : config.error().text(), c.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Unsigned, ConfigRuleTest,
    ::testing::Values(
        RuleCase{"Plain", launcherImage + outsideTrailer, false, outsideName},
        // A launcher built without a key reads its end as it always has.
        RuleCase{"KeySignedWithoutKey", launcherImage + keySigned(outsideTrailer), false, missing},
        RuleCase{"KeySigned", launcherImage + keySigned(outsideTrailer), true, outsideName},
        RuleCase{"KeySignedV2",
                 launcherImage + keySigned(v2Trailer(R"({"mode":"managed","filename":"n"})")),
                 true, "n"},
        RuleCase{"KeySignedAfterAnotherConfiguration",
                 launcherImage + signedInTrailer + keySigned(outsideTrailer), true, outsideName},
        RuleCase{"OnePayloadByteChanged",
                 launcherImage + tampered(keySigned(outsideTrailer)), true, badSignature},
        RuleCase{"OtherKey", launcherImage + keySigned(outsideTrailer, otherKey()), true,
                 badSignature},
        RuleCase{"PlainWithKey", launcherImage + outsideTrailer, true, notKeySigned},
        RuleCase{"NothingWithKey", launcherImage, true, missing},
        // The signature covers the form: a V1 signature on a V2 trailer.
        RuleCase{"FormChanged",
                 [] {
                   Bytes config = keySigned(v1Trailer("x"));
                   config.replace(v1Trailer("x").size() - 1, 1, "2");
                   return launcherImage + config;
                 }(),
                 true, badSignature},
        RuleCase{"NotAnImagePlain", notAnImage + outsideTrailer, false, outsideName},
        RuleCase{"NotAnImageKeySigned", notAnImage + keySigned(outsideTrailer), true,
                 outsideName},
        RuleCase{"NotAnImagePlainWithKey", notAnImage + outsideTrailer, true, notKeySigned},
        // Whatever its security entry says, a file Windows would not load.
        RuleCase{"NoPeSignature",
                 [] {
                   Bytes file = inTable(signedWithout, outsideTrailer);
                   file[0x80] = 'X';
                   return file;
                 }(),
                 false, outsideName},
        RuleCase{"SectionDataPastTheEnd",
                 [] {
                   Bytes file = inTable(signedWithout, outsideTrailer);
                   put32(file, 0x188 + 16, 0x100000);
                   return file;
                 }(),
                 false, outsideName}),
    [](const auto& testCase) { return testCase.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Signed, ConfigRuleTest,
    ::testing::Values(
        RuleCase{"SignedIn", signedWith, false, signedInName},
        RuleCase{"SignedInWithKey", signedWith, true, signedInName},
        // Its signature block is signed bytes like the rest.
        RuleCase{"SignedInKeySigned",
                 signedImage(launcherImage + keySigned(signedInTrailer, otherKey())), true,
                 signedInName},
        RuleCase{"SignedInAndPlainInTable", inTable(signedWith, outsideTrailer), false,
                 signedInName},
        RuleCase{"SignedInAndPlainAfterTable", signedWith + outsideTrailer, false, signedInName},
        RuleCase{"SignedInAndOverlayAfterTable", signedWith + "overlay data", false, signedInName},
        RuleCase{"SignedInAndKeySignedInTable", inTable(signedWith, keySigned(outsideTrailer)),
                 true, outsideName},
        RuleCase{"SignedInAndKeySignedAfterTable", signedWith + keySigned(outsideTrailer), true,
                 outsideName},
        RuleCase{"SignedInAndKeySignedInTableWithoutKey",
                 inTable(signedWith, keySigned(outsideTrailer)), false, signedInName},
        RuleCase{"SignedInAndChangedInTable",
                 inTable(signedWith, tampered(keySigned(outsideTrailer))), true, signedInName},
        RuleCase{"SignedInAndOtherKeyInTable",
                 inTable(signedWith, keySigned(outsideTrailer, otherKey())), true, signedInName},
        RuleCase{"PlainInTable", inTable(signedWithout, outsideTrailer), false, notCovered},
        RuleCase{"PlainInTableWithKey", inTable(signedWithout, outsideTrailer), true, notCovered},
        RuleCase{"PlainAfterTable", signedWithout + outsideTrailer, false, notCovered},
        RuleCase{"KeySignedInTableWithoutKey", inTable(signedWithout, keySigned(outsideTrailer)),
                 false, notCovered},
        RuleCase{"KeySignedInTable", inTable(signedWithout, keySigned(outsideTrailer)), true,
                 outsideName},
        RuleCase{"ChangedInTable", inTable(signedWithout, tampered(keySigned(outsideTrailer))),
                 true, badSignature},
        RuleCase{"OtherKeyInTable", inTable(signedWithout, keySigned(outsideTrailer, otherKey())),
                 true, badSignature},
        RuleCase{"Nothing", signedWithout, false, missing},
        RuleCase{"NothingWithKey", signedWithout, true, missing},
        // Signing pads with at most 7 zeros; anything else in between means
        // the trailer does not end where the table starts.
        RuleCase{"EightZerosInFront", signedImage(launcherImage + signedInTrailer + Bytes(8, '\0')),
                 false, missing},
        RuleCase{"OtherBytesInFront", signedImage(launcherImage + signedInTrailer + "x"), false,
                 missing},
        RuleCase{"SignedInLengthInvalid",
                 signedImage(launcherImage + testing::littleEndian32(0) + Bytes(trailerMagicV1)),
                 false, badLength},
        // A damaged configuration stops the run wherever it lies.
        RuleCase{"SignedInAndLengthInvalidInTable",
                 inTable(signedWith, testing::littleEndian32(0) + Bytes(trailerMagicV1)), false,
                 badLength}),
    [](const auto& testCase) { return testCase.param.name; });

// The security entry is set, but describes no table that could be there.
INSTANTIATE_TEST_SUITE_P(
    TableOutOfRange, ConfigRuleTest,
    ::testing::Values(
        RuleCase{"StartPastTheEnd", withEntry(signedWith, 0x10000, 8), false, badTable},
        RuleCase{"SizePastTheEnd",
                 withEntry(signedWith, testing::get32(signedWith, securityEntry), 0x10000), false,
                 badTable},
        RuleCase{"OffsetPlusSizeOverflows", withEntry(signedWith, 0xfffffff8, 0x10), false,
                 badTable},
        RuleCase{"SizeOnlyOverflows", withEntry(signedWith, 0x408, 0xffffffff), false, badTable},
        RuleCase{"InsideTheSectionData",
                 withEntry(signedWith, static_cast<std::uint32_t>(sectionEnd - 8), 8), false,
                 badTable},
        RuleCase{"InsideTheHeaders", withEntry(signedWith, 0x80, 8), false, badTable},
        RuleCase{"NotAligned",
                 withEntry(launcherImage + "abc" + Bytes(8, '\0'),
                           static_cast<std::uint32_t>(sectionEnd + 3), 8), false,
                 badTable},
        RuleCase{"SmallerThanAnEntryHeader", withEntry(signedWith, 0x408, 4), false, badTable},
        RuleCase{"OffsetWithoutSize", withEntry(signedWith, 0x408, 0), false, badTable},
        RuleCase{"SizeWithoutOffset", withEntry(signedWith, 0, 16), false, badTable},
        // Whether it is signed cannot be told from the window the launcher reads.
        RuleCase{"HeadersBeyondTheFirst64KiB",
                 [] {
                   Bytes file = launcherImage + Bytes(0x10000, '\0') + outsideTrailer;
                   file.replace(0x10000, 0x100, launcherImage.substr(0x80, 0x100));
                   put32(file, 0x3c, 0x10000);
                   return file;
                 }(),
                 false, badTable}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(ConfigRuleTest, SignedInIsFoundBehindEachPaddingSigningLeaves) {
  std::set<std::size_t> paddings;
  for (std::size_t extra = 0; extra < 8; ++extra) {
    const Bytes name = "rustdesk-qs-licensed-" + Bytes(extra, 'p') + ".exe";
    const Bytes file = signedImage(launcherImage + v1Trailer(name));
    paddings.insert(testing::get32(file, securityEntry) - sectionEnd - v1Trailer(name).size());
    Result<LauncherConfig> config = testing::readAsLauncher(file);
    ASSERT_TRUE(config.ok()) << config.error().text();
    EXPECT_EQ(config.value().filename, name);
  }
  EXPECT_EQ(paddings, (std::set<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(ConfigRuleTest, ACheckThatCannotBeMadeIsAnError) {
  FakePlatform fake;
  const Bytes key = builtInKey().publicPoint();
  fake.platform().configurationKey = key;
  fake.crypto.verifyError = Error("BCryptImportKeyPair failed with status 0xC000000D");
  Result<LauncherConfig> config =
      testing::readAsLauncher(fake, launcherImage + keySigned(outsideTrailer));
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error().text(),
            "verify launcher configuration signature: BCryptImportKeyPair failed with status "
            "0xC000000D");
}

TEST(ConfigRuleTest, NothingIsVerifiedWithoutAKeyOrASignatureBlock) {
  for (const Bytes& file : {inTable(signedWith, keySigned(outsideTrailer)),
                            launcherImage + keySigned(outsideTrailer)}) {
    FakePlatform fake;
    static_cast<void>(testing::readAsLauncher(fake, file));
    EXPECT_EQ(fake.crypto.verifyCalls, 0);
  }
  FakePlatform fake;
  const Bytes key = builtInKey().publicPoint();
  fake.platform().configurationKey = key;
  static_cast<void>(testing::readAsLauncher(fake, signedWith + outsideTrailer));
  EXPECT_EQ(fake.crypto.verifyCalls, 0);
}

// ------------------------------------------- the record for the configure tool

struct Found {
  ConfigPlace place;
  ConfigVoucher voucher;
  bool keySigned;
  bool operator==(const Found&) const = default;
};

void PrintTo(const Found& found, std::ostream* out) {
  *out << "place " << int(found.place) << ", voucher " << int(found.voucher) << ", "
       << (found.keySigned ? "key-signed" : "plain");
}

Found foundOf(const FoundConfig& config) {
  return Found{config.place, config.voucher, !config.signature.empty()};
}

struct LocationCase {
  std::string name;
  Bytes file;
  bool imageSigned;
  std::optional<Found> atEnd;
  std::optional<Found> signedIn;
  ConfigChoice actsOn;
  std::string error;  // the launcher's, when it acts on none
};

void PrintTo(const LocationCase& c, std::ostream* out) { *out << c.name; }

class ConfigLocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(ConfigLocationTest, SaysWhereWhatVouchesAndWhatIsActedOn) {
  const LocationCase& c = GetParam();
  MemoryFile file(c.file);
  testing::FakeCrypto crypto;
  const Bytes key = builtInKey().publicPoint();
  ConfigLocation where;
  Error error =
      locateLauncherConfig(file, static_cast<std::int64_t>(c.file.size()), key, crypto, where);
  EXPECT_EQ(error.text(), c.error);
  EXPECT_EQ(where.imageSigned, c.imageSigned);
  ASSERT_EQ(where.atEnd.has_value(), c.atEnd.has_value());
  if (c.atEnd) {
    EXPECT_EQ(foundOf(*where.atEnd), *c.atEnd);
  }
  ASSERT_EQ(where.signedIn.has_value(), c.signedIn.has_value());
  if (c.signedIn) {
    EXPECT_EQ(foundOf(*where.signedIn), *c.signedIn);
  }
  EXPECT_EQ(where.actsOn, c.actsOn);
}

constexpr Found signedInFound{ConfigPlace::beforeCertificateTable,
                              ConfigVoucher::launcherSignature, false};

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigLocationTest,
    ::testing::Values(
        LocationCase{"UnsignedKeySigned", launcherImage + keySigned(outsideTrailer), false,
                     Found{ConfigPlace::endOfFile, ConfigVoucher::configurationKey, true},
                     std::nullopt, ConfigChoice::atEnd, ""},
        LocationCase{"UnsignedPlain", launcherImage + outsideTrailer, false,
                     Found{ConfigPlace::endOfFile, ConfigVoucher::nothing, false}, std::nullopt,
                     ConfigChoice::none, notKeySigned},
        LocationCase{"SignedIn", signedWith, true, std::nullopt, signedInFound,
                     ConfigChoice::signedIn, ""},
        LocationCase{"SignedInAndPlainInTable", inTable(signedWith, outsideTrailer), true,
                     Found{ConfigPlace::inCertificateTable, ConfigVoucher::nothing, false},
                     signedInFound, ConfigChoice::signedIn, ""},
        LocationCase{"SignedInAndKeySignedInTable",
                     inTable(signedWith, keySigned(outsideTrailer)), true,
                     Found{ConfigPlace::inCertificateTable, ConfigVoucher::configurationKey, true},
                     signedInFound, ConfigChoice::atEnd, ""},
        LocationCase{"ChangedAfterTable", signedWithout + tampered(keySigned(outsideTrailer)),
                     true, Found{ConfigPlace::endOfFile, ConfigVoucher::nothing, true},
                     std::nullopt, ConfigChoice::none, badSignature},
        // What was found before the reader stopped is kept.
        LocationCase{"SignedInDamagedAndPlainInTable",
                     inTable(signedImage(launcherImage + testing::littleEndian32(0) +
                                         Bytes(trailerMagicV1)),
                             outsideTrailer),
                     true, Found{ConfigPlace::inCertificateTable, ConfigVoucher::nothing, false},
                     std::nullopt, ConfigChoice::none, badLength}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(ConfigLocationTest, KeepsTheFormPayloadAndSignature) {
  const Bytes json = R"({"mode":"managed"})";
  const Bytes config = keySigned(v2Trailer(json));
  const Bytes file = inTable(signedImage(launcherImage + signedInTrailer), config);
  MemoryFile input(file);
  testing::FakeCrypto crypto;
  ConfigLocation where;
  Error error = locateLauncherConfig(input, static_cast<std::int64_t>(file.size()),
                                     builtInKey().publicPoint(), crypto, where);
  ASSERT_FALSE(error) << error.text();
  const FoundConfig* acted = where.actedOn();
  ASSERT_NE(acted, nullptr);
  EXPECT_EQ(acted->magic, trailerMagicV2);
  EXPECT_EQ(acted->payload, json);
  EXPECT_EQ(acted->signature, config.substr(v2Trailer(json).size(), p256SignatureSize));
  ASSERT_TRUE(where.signedIn);
  EXPECT_EQ(where.signedIn->magic, trailerMagicV1);
  EXPECT_EQ(where.signedIn->payload, signedInName);
}

}  // namespace
}  // namespace drovanix
