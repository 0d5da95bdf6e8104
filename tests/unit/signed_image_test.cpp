// Configuring signed and unsigned launchers on small PE images built here:
// one section, optionally followed by a certificate table that holds a fake
// PKCS#7 blob (only its DER header matters to the code under test).

#include "configure/signed_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/trailer.h"

namespace drovanix::configure {
namespace {

// The PE signature sits at 0x80, and unsignedImage writes this offset into e_lfanew at 0x3c.
constexpr std::uint64_t peHeader = 0x80;
// The optional header follows the 4-byte PE signature and the 20-byte COFF file header: 0x80 + 24
// = 0x98.
constexpr std::uint64_t optionalHeader = peHeader + 4 + 20;
// CheckSum lies 64 bytes into the optional header in both forms, at 0x98 + 64 = 0xd8.
constexpr std::uint64_t checkSumField = optionalHeader + 64;
// The only section's raw data fills 0x200 to 0x400. An unsigned image is therefore 0x400 bytes,
// and a certificate table appended to it starts at 0x400, already 8-byte aligned.
constexpr std::uint64_t sectionData = 0x200;
constexpr std::uint64_t sectionSize = 0x200;

// The two forms differ here only in where the data directories start and in the size of a
// 16-directory optional header.
enum class Form { pe32, pe32Plus };

// NumberOfRvaAndSizes sits 92 bytes into a PE32 optional header and 108 into PE32+, 16 bytes later
// because several PE32+ fields are 8 bytes wide.
std::uint64_t directoryCountField(Form form) {
  return optionalHeader + (form == Form::pe32 ? 92 : 108);
}
// The security directory is entry 4, after the 4-byte count and four 8-byte entries: 0xf4 + 36 =
// 0x118 for PE32 and 0x104 + 36 = 0x128 for PE32+. Its first word is the table's file offset and
// its second is the table's size.
std::uint64_t securityEntry(Form form) { return directoryCountField(form) + 4 + 4 * std::uint64_t{8}; }
// This is 96 or 112 bytes of fields plus 16 directories of 8 bytes each.
std::uint64_t optionalHeaderSize(Form form) { return form == Form::pe32 ? 224 : 240; }
// The section table follows the optional header directly: at 0x178 for PE32 and at 0x188 for
// PE32+.
std::uint64_t sectionHeader(Form form) { return optionalHeader + optionalHeaderSize(form); }

// Little-endian stores. Bits beyond the width are dropped, and the caller must keep every written
// byte inside the image.
void put16(Bytes& image, std::uint64_t at, std::uint64_t value) {
  image[at] = static_cast<char>(value & 0xff);
  image[at + 1] = static_cast<char>((value >> 8) & 0xff);
}
void put32(Bytes& image, std::uint64_t at, std::uint64_t value) {
  put16(image, at, value & 0xffff);
  put16(image, at + 2, (value >> 16) & 0xffff);
}
// Builds the little-endian word by shifting in its bytes from the highest address down.
std::uint32_t get32(ByteView image, std::uint64_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(image[at + i]);
  return value;
}

// Builds a valid unsigned image: a DOS header, PE and COFF headers for one AMD64 section, an
// optional header with 16 data directories left zero, a .text section header and patterned section
// data. Every field not written stays zero. A zero security directory is what makes the image
// unsigned.
Bytes unsignedImage(Form form, std::uint32_t checkSum = 0x1234) {
  Bytes image(sectionData + sectionSize, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  put32(image, 0x3c, peHeader);
  // The explicit length 4 keeps the two NUL bytes of the signature.
  image.replace(peHeader, 4, ByteView("PE\0\0", 4));
  put16(image, peHeader + 4, 0x8664);                    // machine
  put16(image, peHeader + 4 + 2, 1);                     // one section
  // SizeOfOptionalHeader, which decides where the section table starts.
  put16(image, peHeader + 4 + 16, optionalHeaderSize(form));
  put16(image, optionalHeader, form == Form::pe32 ? 0x10b : 0x20b);
  put32(image, checkSumField, checkSum);
  put32(image, directoryCountField(form), 16);
  image.replace(sectionHeader(form), 5, ".text");
  // At +16 and +20 the section header holds SizeOfRawData and PointerToRawData. All headers end
  // well before 0x200.
  put32(image, sectionHeader(form) + 16, sectionSize);
  put32(image, sectionHeader(form) + 20, sectionData);
  // The pattern keeps the section from being all zeros, so a misplaced or lost byte shows in
  // comparisons and checksums.
  for (std::uint64_t i = 0; i < sectionSize; ++i) {
    image[sectionData + i] = static_cast<char>((i * 37 + 11) & 0xff);
  }
  return image;
}

// A WIN_CERTIFICATE entry holding a DER SEQUENCE of `content` bytes, padded
// to 8 bytes and counting its padding in dwLength, as signing tools write it.
Bytes certificateEntry(std::uint64_t content, std::uint16_t type = 2) {
  // A short-form length is used below 0x80, otherwise the 0x82 long form with two length bytes, so
  // `content` must stay below 0x10000. For 300 the header is 30 82 01 2c.
  Bytes der = content < 0x80 ? Bytes{'\x30', static_cast<char>(content)}
                             : Bytes{'\x30', '\x82', static_cast<char>(content >> 8),
                                     static_cast<char>(content & 0xff)};
  // Filler content; only its length matters.
  for (std::uint64_t i = 0; i < content; ++i) der += static_cast<char>(0xa0 + i % 31);
  // Eight header bytes: dwLength, wRevision and wCertificateType, filled in once the padded size
  // is known.
  Bytes entry(8, '\0');
  entry += der;
  // Content 300 gives 8 + 4 + 300 = 312 bytes and no padding. Content 0x41 gives 8 + 2 + 65 = 75
  // bytes, padded by 5 to 80.
  entry.append((8 - entry.size() % 8) % 8, '\0');
  // dwLength is written after padding, so it counts the padding.
  put32(entry, 0, entry.size());
  // Revision 0x0200. The default type 2 is PKCS#7 signed data, the only type the refusal cases
  // show being accepted for the last entry.
  put16(entry, 4, 0x0200);
  put16(entry, 6, type);
  return entry;
}

// Appends the entries at the image's current end as the certificate table and points the security
// directory at that file offset, with the total size of all entries. The table is only aligned if
// the image size is already a multiple of 8.
Bytes withCertificates(Bytes image, Form form, const std::vector<Bytes>& entries) {
  const std::uint64_t table = image.size();
  for (const Bytes& entry : entries) image += entry;
  put32(image, securityEntry(form), table);
  put32(image, securityEntry(form) + 4, image.size() - table);
  return image;
}

// A one-entry signed image. With the default content of 300, the table is 312 bytes at 0x400.
Bytes signedImage(Form form, std::uint64_t signatureContent = 300, std::uint32_t checkSum = 0x1234) {
  return withCertificates(unsignedImage(form, checkSum), form,
                          {certificateEntry(signatureContent)});
}

// The payload is payloadSize letters cycling from a to z.
Bytes trailer(std::size_t payloadSize, std::string_view magic = trailerMagicV1) {
  Bytes payload;
  for (std::size_t i = 0; i < payloadSize; ++i) payload += static_cast<char>('a' + i % 26);
  return encodeTrailer(payload, magic);
}

// Unwraps placeTrailer. A failure is recorded as a test failure and yields empty bytes, so the
// caller's comparison fails instead of reading a value that is not there.
Bytes placed(ByteView image, ByteView trailerBytes) {
  auto result = placeTrailer(image, trailerBytes);
  EXPECT_TRUE(result.ok()) << result.error().text();
  return result.ok() ? result.value() : Bytes();
}

// An empty `end` always matches.
bool endsWith(ByteView text, ByteView end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

TEST(PeChecksum, FoldsCarriesSkipsTheFieldAndAddsTheLength) {
  // Words 0x0201 + 0xffff carry into 0x0201; the field (bytes 4 to 7) counts
  // as zero; the odd last byte is a half word; then the length, 9.
  const Bytes image("\x01\x02\xff\xff\xaa\xbb\xcc\xdd\x03", 9);
  // Traced: 0x0201 + 0xffff = 0x10200, which folds to 0x0201. The half word 0x0003 gives 0x0204,
  // and adding 9 gives 0x020d. In the second check, offset 100 lies outside the four bytes, so
  // nothing is skipped: 0xffff + 0xffff folds to 0xffff, and adding 4 gives 0x10003.
  EXPECT_EQ(peChecksum(image, 4), 0x020du);
  // The length is added after the fold, so the result may exceed 16 bits.
  EXPECT_EQ(peChecksum(Bytes(4, '\xff'), 100), 0x10003u);
}

// For both forms the layout must point at the fields the builders wrote. A signed image's table
// must start at 0x400, where the section data ends, and hold the 312-byte entry.
TEST(ReadPeLayout, FindsTheFieldsOfBothForms) {
  for (Form form : {Form::pe32, Form::pe32Plus}) {
    const Bytes image = signedImage(form);
    const PeLayout layout = readPeLayout(image);
    ASSERT_EQ(layout.problem, PeProblem::none) << peProblemText(layout.problem);
    EXPECT_EQ(layout.checkSumOffset, checkSumField);
    EXPECT_EQ(layout.securityEntryOffset, securityEntry(form));
    EXPECT_EQ(layout.certificateTableOffset, sectionData + sectionSize);
    EXPECT_EQ(layout.certificateTableSize, image.size() - sectionData - sectionSize);
    // Here the end of the last section's raw data coincides with the table start.
    EXPECT_EQ(layout.imageDataEnd, sectionData + sectionSize);
  }
}

// On an unsigned image the trailer is appended at the end. Placing again, with another magic and
// size, drops the earlier trailer instead of stacking a second one.
TEST(PlaceTrailer, AppendsToAnUnsignedImageAndReplacesItsEarlierTrailer) {
  for (Form form : {Form::pe32, Form::pe32Plus}) {
    const Bytes image = unsignedImage(form);
    const Bytes first = placed(image, trailer(200, trailerMagicV2));
    EXPECT_EQ(first, image + trailer(200, trailerMagicV2));
    // A plain append leaves the checksum alone, as configuring always has.
    EXPECT_EQ(get32(first, checkSumField), 0x1234u);
    // Only the new trailer remains, not both.
    EXPECT_EQ(placed(first, trailer(3)), image + trailer(3));
  }
}

// The section data runs to the very end of the file. Bytes up to imageDataEnd are not taken for an
// earlier trailer, even when they decode as one.
TEST(PlaceTrailer, NeverCutsIntoSectionDataThatLooksLikeATrailer) {
  // The section's last bytes form a valid trailer; they belong to the image.
  Bytes image = unsignedImage(Form::pe32Plus);
  const Bytes lookalike = trailer(10);
  // Overwrites the section's last bytes with a valid trailer. The file still ends at 0x400.
  image.replace(image.size() - lookalike.size(), lookalike.size(), lookalike);
  EXPECT_EQ(placed(image, trailer(5)), image + trailer(5));
}

// Every payload size from 1 to 8 meets a different padding; both header
// forms, both DER length forms, checksum set or not.
struct SignedCase {
  Form form;
  std::uint64_t signatureContent;
  std::uint32_t checkSum;
};

// Runs the test below once for each SignedCase listed in INSTANTIATE_TEST_SUITE_P.
class SignedPlacement : public ::testing::TestWithParam<SignedCase> {};

TEST_P(SignedPlacement, TrailerEndsTheCertificateTableAndTheSignedBytesStayUnchanged) {
  const SignedCase c = GetParam();
  const Bytes image = signedImage(c.form, c.signatureContent, c.checkSum);
  const std::uint64_t table = sectionData + sectionSize;
  // End of the DER blob: the 8-byte entry header, the tag and length bytes, then the content. For
  // 300 this is 0x400 + 8 + 4 + 300 = 0x400 + 312. Any entry padding lies beyond it.
  const std::uint64_t signatureEnd = table + 8 + c.signatureContent + (c.signatureContent < 0x80 ? 2 : 4);
  // Eight consecutive trailer sizes meet every remainder modulo 8.
  for (std::size_t payload = 1; payload <= 8; ++payload) {
    SCOPED_TRACE("payload " + std::to_string(payload));
    const Bytes t = trailer(payload);
    const Bytes out = placed(image, t);

    EXPECT_TRUE(endsWith(out, t));
    // No more padding than the table's 8-byte multiple needs.
    const std::uint64_t tableSize = (signatureEnd - table + t.size() + 7) / 8 * 8;
    // Example with a 37-byte trailer and content 300: 312 + 37 = 349, rounded to 352, so the file
    // ends at 0x400 + 352.
    EXPECT_EQ(out.size(), table + tableSize);
    // The table stays where it was. The directory size and the only entry's dwLength both grow to
    // the end of the file, so the trailer lies inside the last certificate entry.
    EXPECT_EQ(get32(out, securityEntry(c.form)), table);
    EXPECT_EQ(get32(out, securityEntry(c.form) + 4), out.size() - table);
    EXPECT_EQ(get32(out, table), out.size() - table) << "dwLength of the only entry";

    // What the signature covers: everything in front of the table except the
    // CheckSum field and the security entry; and the signature blob itself.
    Bytes before = image.substr(0, signatureEnd);
    // Both copies stop at signatureEnd, so any padding and the trailer are checked separately
    // below.
    Bytes after = out.substr(0, signatureEnd);
    // CheckSum, the directory size and the entry's dwLength may change, so they are zeroed in both
    // copies. The directory's offset word is not zeroed and must match.
    for (Bytes* b : {&before, &after}) {
      put32(*b, checkSumField, 0);
      put32(*b, securityEntry(c.form) + 4, 0);
      put32(*b, table, 0);
    }
    EXPECT_EQ(after, before);
    // Only zero padding may lie between the blob and the trailer.
    EXPECT_EQ(out.substr(signatureEnd, out.size() - t.size() - signatureEnd),
              Bytes(out.size() - t.size() - signatureEnd, '\0'));

    if (c.checkSum == 0) {
      EXPECT_EQ(get32(out, checkSumField), 0u) << "an unset checksum stays unset";
    } else {
      // peChecksum skips the CheckSum field, so the stored value can be checked against a sum over
      // the output itself. 0x1234 is arbitrary, so a value still equal to it would mean it was not
      // recomputed.
      EXPECT_EQ(get32(out, checkSumField), peChecksum(out, checkSumField));
      EXPECT_NE(get32(out, checkSumField), c.checkSum);
    }
  }
}

// Content 300 gives a long-form DER length and no entry padding, for both forms. 0x41 gives a
// short-form length and 5 padding bytes. 1000 with CheckSum 0 covers an unset checksum.
INSTANTIATE_TEST_SUITE_P(Forms, SignedPlacement,
                         ::testing::Values(SignedCase{Form::pe32Plus, 300, 0x1234},
                                           SignedCase{Form::pe32, 300, 0x1234},
                                           SignedCase{Form::pe32Plus, 0x41, 0x1234},
                                           SignedCase{Form::pe32Plus, 1000, 0}));

// Placing the same trailer again changes nothing. A small trailer after a 16 KiB one gives the
// same bytes as on the pristine image, so the earlier trailer and its padding leave the table
// entirely.
TEST(PlaceTrailer, ReconfiguringASignedImageSupersedesWithoutGrowth) {
  const Bytes image = signedImage(Form::pe32Plus);
  const Bytes big = trailer(16384, trailerMagicV2);
  const Bytes once = placed(image, big);
  EXPECT_EQ(placed(once, big), once);
  EXPECT_EQ(placed(once, trailer(7)), placed(image, trailer(7)));
  EXPECT_EQ(placed(placed(once, trailer(7)), big), once);
}

// Trailers appended behind the table are dropped, so the result matches placing on the image
// before anything was appended.
TEST(PlaceTrailer, RepairsASignedImageConfiguredByAPlainAppend) {
  const Bytes image = signedImage(Form::pe32Plus);
  const Bytes appended = image + trailer(50) + trailer(9, trailerMagicV2);
  EXPECT_EQ(placed(appended, trailer(20)), placed(image, trailer(20)));
}

// The first entry (content 90, padded to 104 bytes) must stay byte for byte. Only the last entry's
// dwLength grows to the end of the file, while the directory size covers both entries.
TEST(PlaceTrailer, ExtendsOnlyTheLastOfSeveralCertificates) {
  const Form form = Form::pe32Plus;
  const Bytes first = certificateEntry(90);
  const Bytes image =
      withCertificates(unsignedImage(form), form, {first, certificateEntry(200)});
  const std::uint64_t table = sectionData + sectionSize;
  const Bytes out = placed(image, trailer(30));
  EXPECT_EQ(out.substr(table, first.size()), first);
  EXPECT_EQ(get32(out, table + first.size()), out.size() - table - first.size());
  EXPECT_EQ(get32(out, securityEntry(form) + 4), out.size() - table);
  EXPECT_TRUE(endsWith(out, trailer(30)));
}

// A label for the trace, a builder that runs only inside the test, and the exact error text
// expected.
struct Refusal {
  std::string name;
  std::function<Bytes()> image;
  std::string error;
};

// Applies `edit` to the by-value copy and returns it.
Bytes edited(Bytes image, const std::function<void(Bytes&)>& edit) {
  edit(image);
  return image;
}

// Shorthands for the refusal cases: PE32+, and 0x400, where signedImage's table starts.
const Form f = Form::pe32Plus;
const std::uint64_t tableAt = sectionData + sectionSize;

// Each image breaks one rule and gets a valid trailer. Cases that share a text reach it by
// different routes. For example, 63 bytes is one short of the 64-byte DOS header, and a
// SizeOfOptionalHeader of 140 ends before the PE32+ security entry at 144. In the last three
// cases, tableAt + 8, + 9 and + 10 are the DER tag, the 0x82 length-form byte and the first length
// byte (0x012c becomes 0x082c).
std::vector<Refusal> refusals() {
  return {
      {"too short for a DOS header", [] { return unsignedImage(f).substr(0, 63); },
       "executable is too short for a DOS header"},
      {"no MZ", [] { return edited(unsignedImage(f), [](Bytes& b) { b[0] = 'X'; }); },
       "executable has no MZ signature"},
      {"PE header beyond the file",
       [] { return edited(unsignedImage(f), [](Bytes& b) { put32(b, 0x3c, b.size() - 10); }); },
       "PE header lies beyond the end of the file"},
      {"PE header offset near 4 GiB",
       [] { return edited(unsignedImage(f), [](Bytes& b) { put32(b, 0x3c, 0xfffffff0); }); },
       "PE header lies beyond the end of the file"},
      {"no PE signature", [] { return edited(unsignedImage(f), [](Bytes& b) { b[peHeader] = 'X'; }); },
       "executable has no PE signature"},
      {"PE header past the first 64 KiB",
       [] {
         // The file grows by 64 KiB of zeros and e_lfanew points at 0x10000, which holds no PE
         // signature, so this limit must be checked before the signature is.
         return edited(unsignedImage(f) + Bytes(0x10000, '\0'),
                       [](Bytes& b) { put32(b, 0x3c, 0x10000); });
       },
       "PE headers reach beyond the first 64 KiB"},
      {"certificate table shorter than an entry header",
       [] { return edited(signedImage(f), [](Bytes& b) { put32(b, securityEntry(f) + 4, 4); }); },
       "certificate table is too short for a certificate entry"},
      {"optional header cut off", [] { return unsignedImage(f).substr(0, optionalHeader + 100); },
       "optional header is truncated"},
      {"unknown optional header magic",
       [] { return edited(unsignedImage(f), [](Bytes& b) { put16(b, optionalHeader, 0x107); }); },
       "optional header is neither PE32 nor PE32+"},
      {"only four data directories",
       [] { return edited(unsignedImage(f), [](Bytes& b) { put32(b, directoryCountField(f), 4); }); },
       "optional header has no security directory entry"},
      {"optional header too small for the security entry",
       [] { return edited(unsignedImage(f), [](Bytes& b) { put16(b, peHeader + 4 + 16, 140); }); },
       "optional header has no security directory entry"},
      {"section table cut off", [] { return unsignedImage(f).substr(0, sectionHeader(f) + 20); },
       "section table is truncated"},
      {"section data beyond the file", [] { return unsignedImage(f).substr(0, sectionData + 16); },
       "section data lies beyond the end of the file"},
      {"table offset plus size overflows 32 bits",
       [] {
         return edited(signedImage(f), [](Bytes& b) {
           // 0xfffffff8 + 0x10 wraps to 8 in 32 bits. The expected text shows that the sum must
           // not be allowed to wrap back into the file.
           put32(b, securityEntry(f), 0xfffffff8);
           put32(b, securityEntry(f) + 4, 0x10);
         });
       },
       "certificate table lies beyond the end of the file"},
      {"table size beyond the file",
       [] { return edited(signedImage(f), [](Bytes& b) { put32(b, securityEntry(f) + 4, 0x10000); }); },
       "certificate table lies beyond the end of the file"},
      {"table inside the section data",
       [] { return edited(signedImage(f), [](Bytes& b) { put32(b, securityEntry(f), sectionData); }); },
       "certificate table overlaps the image"},
      {"table not 8-byte aligned",
       [] {
         // Three extra bytes put the table at 0x403.
         Bytes image = unsignedImage(f) + "abc";
         return withCertificates(image, f, {certificateEntry(100)});
       },
       "certificate table is not 8-byte aligned"},
      {"data after the table that is no trailer", [] { return signedImage(f) + "overlay data"; },
       "certificate table is not at the end of the file"},
      {"table size not a multiple of its entries",
       [] {
         // Four zero bytes after the only entry are counted in the directory size (312 + 4 = 316)
         // and cannot form an entry.
         return edited(signedImage(f) + Bytes(4, '\0'), [](Bytes& b) {
           put32(b, securityEntry(f) + 4, b.size() - tableAt);
         });
       },
       "certificate table size does not match its entries"},
      {"table ends before the padding of its last entry",
       [] {
         // Content 301 gives 8 + 4 + 301 = 313 bytes, padded to 320. Cutting to 313 and matching
         // dwLength leaves the last entry without its padding.
         Bytes entry = certificateEntry(301);
         entry.resize(8 + 4 + 301);
         put32(entry, 0, entry.size());
         return withCertificates(unsignedImage(f), f, {entry});
       },
       "certificate table size does not match its entries"},
      {"entry longer than the table",
       [] { return edited(signedImage(f), [](Bytes& b) { put32(b, tableAt, b.size() - tableAt + 8); }); },
       "certificate table entry is malformed"},
      {"entry shorter than its header",
       [] { return edited(signedImage(f), [](Bytes& b) { put32(b, tableAt, 4); }); },
       "certificate table entry is malformed"},
      {"last certificate of another type",
       [] { return withCertificates(unsignedImage(f), f, {certificateEntry(100, 1)}); },
       "last certificate is not a PKCS#7 signature"},
      {"signature without a SEQUENCE tag",
       [] { return edited(signedImage(f), [](Bytes& b) { b[tableAt + 8] = '\x31'; }); },
       "signature is not a DER-encoded PKCS#7 blob"},
      {"signature of indefinite length",
       [] { return edited(signedImage(f), [](Bytes& b) { b[tableAt + 9] = '\x80'; }); },
       "signature is not a DER-encoded PKCS#7 blob"},
      {"signature longer than its entry",
       [] { return edited(signedImage(f), [](Bytes& b) { b[tableAt + 10] = '\x08'; }); },
       "signature is longer than its certificate entry"},
  };
}

// Every case gets the same valid trailer, so each failure comes from the image. ASSERT_FALSE ends
// the test at the first case that wrongly succeeds.
TEST(PlaceTrailer, RefusesDamagedOrUnexpectedImages) {
  for (const Refusal& refusal : refusals()) {
    SCOPED_TRACE(refusal.name);
    const auto result = placeTrailer(refusal.image(), trailer(10));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text(), refusal.error);
  }
}

// A trailer that does not decode exactly is refused even on a valid signed image. This covers
// plain text, a missing first byte and one extra byte in front.
TEST(PlaceTrailer, RefusesATrailerTheLauncherWouldNotRead) {
  const Bytes image = signedImage(Form::pe32Plus);
  for (const Bytes& bad : {Bytes("not a trailer"), trailer(10).substr(1),
                           Bytes("x") + trailer(10)}) {
    const auto result = placeTrailer(image, bad);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text(), "configuration trailer is malformed");
  }
}

// ------------------------------------------------ key-signed configurations

// A trailer followed by a signature block; placing never checks the
// signature, so any 64 bytes serve.
Bytes keySigned(ByteView trailerBytes, char signatureByte = '\x5a') {
  // The trailer comes first, then 64 signature bytes, then the block magic as the last bytes.
  return Bytes(trailerBytes) + Bytes(64, signatureByte) + "DROVANIX_SIGNED_V1";
}

// What signing an image configured by a plain append gives: zero padding up
// to the table's 8-byte boundary, then the certificate table.
Bytes signedAfterConfiguring(Form form, ByteView configuration) {
  Bytes image = unsignedImage(form) + Bytes(configuration);
  // Zero padding up to a multiple of 8 keeps the table aligned and leaves the configuration in
  // front of the table, inside the signed bytes.
  image.append((8 - image.size() % 8) % 8, '\0');
  return withCertificates(image, form, {certificateEntry(300)});
}

// For each starting image, a key-signed configuration and a plain trailer replace each other in
// either order. The result equals placing either one directly. In the third image, trailer(9) sits
// in front of the table.
TEST(PlaceTrailer, ReplacesEarlierConfigurationsSignedOrNotWithoutGrowth) {
  struct Case {
    std::string name;
    Bytes image;
  };
  const Bytes plain = trailer(40, trailerMagicV2);
  const Bytes signedWithKey = keySigned(trailer(12));
  for (const Case& c : std::vector<Case>{{"unsigned", unsignedImage(f)},
                                         {"signed", signedImage(f)},
                                         {"signed with a signed-in configuration",
                                          signedAfterConfiguring(f, trailer(9))}}) {
    SCOPED_TRACE(c.name);
    const Bytes withKeySigned = placed(c.image, signedWithKey);
    EXPECT_TRUE(endsWith(withKeySigned, signedWithKey));
    EXPECT_EQ(placed(withKeySigned, plain), placed(c.image, plain));
    EXPECT_EQ(placed(placed(c.image, plain), signedWithKey), withKeySigned);
    // Signed again, by the same key: a new signature of the same size.
    const Bytes resigned = keySigned(trailer(12), '\x33');
    // A new signature of the same length replaces the old one, and the size does not change.
    EXPECT_EQ(placed(withKeySigned, resigned), placed(c.image, resigned));
    EXPECT_EQ(placed(withKeySigned, resigned).size(), withKeySigned.size());
  }
}

// A mix of key-signed and plain configurations appended behind the table is removed entirely.
TEST(PlaceTrailer, KeySignedConfigurationsAppendedAfterTheTableAreRemovedToo) {
  const Bytes image = signedImage(f);
  const Bytes appended = image + keySigned(trailer(50)) + trailer(9) + keySigned(trailer(3));
  EXPECT_EQ(placed(appended, trailer(20)), placed(image, trailer(20)));
}

TEST(PlaceTrailer, LeavesTheSignedInConfigurationAsItWas) {
  const Bytes signedIn = trailer(9);
  const Bytes image = signedAfterConfiguring(f, signedIn);
  // The offset is read back because the padding after trailer(9) moves the table past 0x400.
  const std::uint64_t table = get32(image, securityEntry(f));
  const Bytes out = placed(image, keySigned(trailer(30)));
  EXPECT_TRUE(endsWith(out, keySigned(trailer(30))));
  // Only the fields the signature leaves out changed in front of the table.
  Bytes before = image.substr(0, table);
  // Only the bytes in front of the table are compared, and they include the signed-in trailer.
  Bytes after = out.substr(0, table);
  for (Bytes* b : {&before, &after}) {
    put32(*b, checkSumField, 0);
    put32(*b, securityEntry(f) + 4, 0);
  }
  EXPECT_EQ(after, before);
}

TEST(PlaceTrailer, KeepsBytesThatOnlyEndLikeASignatureBlock) {
  // No trailer in front of the block's magic: the bytes are not a
  // configuration, so nothing is cut.
  const Bytes image = unsignedImage(f) + Bytes(64, 'x') + "DROVANIX_SIGNED_V1";
  // Nothing is cut; the new trailer is appended.
  EXPECT_EQ(placed(image, trailer(5)), image + trailer(5));
  // Section data that ends like a key-signed configuration belongs to the
  // program.
  Bytes lookalike = unsignedImage(f);
  const Bytes configuration = keySigned(trailer(10));
  lookalike.replace(lookalike.size() - configuration.size(), configuration.size(), configuration);
  EXPECT_EQ(placed(lookalike, trailer(5)), lookalike + trailer(5));
}

// Each is refused as malformed: a block whose trailer lacks its first byte, a block behind bytes
// that are no trailer, a magic without the 64 signature bytes, and a valid block followed by a
// second magic.
TEST(PlaceTrailer, RefusesASignatureBlockWithoutItsTrailer) {
  const Bytes image = signedImage(f);
  for (const Bytes& bad : {keySigned(trailer(10)).substr(1), keySigned("no trailer"),
                           trailer(10) + "DROVANIX_SIGNED_V1",
                           keySigned(trailer(10)) + "DROVANIX_SIGNED_V1"}) {
    const auto result = placeTrailer(image, bad);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text(), "configuration trailer is malformed");
  }
}

}  // namespace
}  // namespace drovanix::configure
