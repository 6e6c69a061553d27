/*
 * Checks the byte layout that CArchive writes and reads, and what it does once something fails.
 * Store and LoadString run one string through an archive on a memory file, so the string tests can
 * compare exact bytes one way and feed handmade bytes the other way. The later tests cover
 * numbers, a disk file with a small buffer, and the read-ahead that Close and GetBytesLeft must
 * account for. A failure sticks: later reads yield zero or empty values and the status stays as it
 * was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CMemFile.h"
#include "testing/TemporaryFolder.h"

namespace {

std::vector<BYTE> Bytes(std::initializer_list<int> values) {
  std::vector<BYTE> bytes;
  for (int v : values) bytes.push_back(static_cast<BYTE>(v));
  return bytes;
}

// Closes the archive before taking the bytes, because output may still sit in its buffer until
// then.
std::vector<BYTE> Store(const CString& text) {
  CMemFile file;
  CArchive archive(&file, CArchive::store);
  archive << text;
  EXPECT_TRUE(archive.Close());
  return file.Bytes();
}

CString LoadString(std::vector<BYTE> bytes, CArchive::Status* status = nullptr) {
  CMemFile file(std::move(bytes));
  CArchive archive(&file, CArchive::load);
  // A non-empty start value shows whether the load really replaced the text, which matters where
  // an empty result is expected.
  CString text("untouched");
  archive >> text;
  if (status) *status = archive.GetStatus();
  return text;
}

// The length takes one byte up to 254, then 0xFF and a little-endian word up to 65533, then 0xFF
// 0xFFFF and a 32-bit value. 65534 already needs the long form, since the word 0xFFFE marks wide
// text. 70000 is 0x00011170, hence 70 11 01 00.
TEST(CArchiveString, LengthPrefixesAtTheBoundaries) {
  const struct {
    int length;
    std::vector<BYTE> prefix;
  } cases[] = {
      {0, Bytes({0x00})},
      {254, Bytes({0xFE})},
      {255, Bytes({0xFF, 0xFF, 0x00})},
      {65533, Bytes({0xFF, 0xFD, 0xFF})},
      {65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
      {65535, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
      {70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
  };
  for (const auto& item : cases) {
    std::string text(static_cast<size_t>(item.length), 'a');
    // A running alphabet rather than one repeated letter, so that lost or shifted bytes show up in
    // the comparison.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    const std::vector<BYTE> bytes = Store(CString(text));
    // Must stop the test on a mismatch: the two comparisons below read bytes up to this size.
    ASSERT_EQ(bytes.size(), item.prefix.size() + text.size()) << item.length;
    EXPECT_TRUE(std::equal(item.prefix.begin(), item.prefix.end(), bytes.begin())) << item.length;
    EXPECT_EQ(std::memcmp(bytes.data() + item.prefix.size(), text.data(), text.size()), 0) << item.length;

    // Starts as a failure so that statusOk can only come from the archive.
    CArchive::Status status = CArchive::statusBadString;
    EXPECT_EQ(LoadString(bytes, &status).ToStdString(), text) << item.length;
    EXPECT_EQ(status, CArchive::statusOk);
  }
}

TEST(CArchiveString, NonAsciiTextKeepsItsBytesAndByteLength) {
  // 130 x "é" (2 bytes each) + "€" (3 bytes): 131 characters but 263 bytes, so the word form.
  std::string text;
  for (int i = 0; i < 130; ++i) text += "\xc3\xa9";
  text += "\xe2\x82\xac";
  ASSERT_EQ(text.size(), 263u);
  const std::vector<BYTE> bytes = Store(CString(text));
  EXPECT_EQ(bytes[0], 0xFF);
  // 263 is 0x0107, stored as 07 01, so 7 | (1 << 8) gives it back.
  EXPECT_EQ(bytes[1] | (bytes[2] << 8), 263);
  EXPECT_EQ(LoadString(bytes).ToStdString(), text);
}

// The length counts 16-bit units, not characters: three characters take four units here. The pair
// D83D DE00 decodes as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is four bytes in UTF-8.
TEST(CArchiveString, ReadsTheWideFormOfUnicodePrograms) {
  // Marker 0xFF 0xFFFE, length 4 in UTF-16 units: "A", "é", then U+1F600 as a surrogate pair.
  EXPECT_EQ(LoadString(Bytes({0xFF, 0xFE, 0xFF, 0x04, 0x41, 0x00, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE})),
            "A\xc3\xa9\xf0\x9f\x98\x80");
  // A lone surrogate becomes U+FFFD; the marker with an empty string is an empty string.
  EXPECT_EQ(LoadString(Bytes({0xFF, 0xFE, 0xFF, 0x01, 0x00, 0xDC})), "\xef\xbf\xbd");
  CArchive::Status status = CArchive::statusBadString;
  EXPECT_EQ(LoadString(Bytes({0xFF, 0xFE, 0xFF, 0x00}), &status), "");
  EXPECT_EQ(status, CArchive::statusOk);

  // 300 wide units use the word form after the marker.
  std::vector<BYTE> wide = Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01});
  // The word 2C 01 in the prefix is 0x012C = 300; each unit is the letter followed by a zero high
  // byte.
  for (int i = 0; i < 300; ++i) {
    wide.push_back('z');
    wide.push_back(0);
  }
  EXPECT_EQ(LoadString(wide).ToStdString(), std::string(300, 'z'));
}

TEST(CArchiveString, TruncatedOrImpossibleStringsFailCleanly) {
  const std::vector<BYTE> whole = Store(CString(std::string(300, 'x')));
  // The stored string has 303 bytes, three of them prefix. Cuts 0 to 8 go byte by byte through the
  // prefix and the first characters, then 105, 202 and 299 fall inside the text.
  for (size_t cut = 0; cut < whole.size(); cut += (cut < 8 ? 1 : 97)) {
    CArchive::Status status = CArchive::statusOk;
    const CString text = LoadString(std::vector<BYTE>(whole.begin(), whole.begin() + cut), &status);
    EXPECT_EQ(status, CArchive::statusEndOfFile) << "cut at " << cut;
    EXPECT_TRUE(text.IsEmpty()) << "cut at " << cut;
  }
  // A 64-bit length of 2^40 followed by nothing: refused, without trying to allocate it.
  CArchive::Status status = CArchive::statusOk;
  // All ones in the 32-bit field lead on to a 64-bit length; the 1 in its sixth byte stands for
  // 2^40.
  LoadString(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 1, 0, 0}), &status);
  EXPECT_EQ(status, CArchive::statusBadString);
  // A billion announced, four present.
  LoadString(Bytes({0xFF, 0xFF, 0xFF, 0x00, 0xCA, 0x9A, 0x3B, 'a', 'b', 'c', 'd'}), &status);
  // 0x3B9ACA00 is 1,000,000,000. Unlike the length above it is accepted as a length, and the
  // failure comes from the data running out.
  EXPECT_EQ(status, CArchive::statusEndOfFile);
}

TEST(CArchive, NumbersAreLittleEndianWithWindowsWidths) {
  CMemFile file;
  {
    CArchive archive(&file, CArchive::store);
    // The operand's type picks the width, so the casts matter: BOOL takes four bytes and bool one,
    // and a wrong choice would shift everything after it.
    archive << 108 << static_cast<UINT>(0xA1B2C3D4u) << 1.0 << static_cast<BOOL>(TRUE) << true << false
            << static_cast<LONGLONG>(-2) << static_cast<WORD>(0x0102) << 0.5f;
  }  // the destructor closes a storing archive
  const std::vector<BYTE> expected = Bytes({
      0x6C, 0x00, 0x00, 0x00,                          // int32 108
      0xD4, 0xC3, 0xB2, 0xA1,                          // uint32
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // double 1.0
      0x01, 0x00, 0x00, 0x00,                          // BOOL: four bytes
      0x01, 0x00,                                      // bool: one byte each
      0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // int64 -2
      0x02, 0x01,                                      // WORD
      0x00, 0x00, 0x00, 0x3F,                          // float 0.5
  });
  EXPECT_EQ(file.Bytes(), expected);
}

TEST(CArchive, ReadingPastTheEndFailsOnceAndYieldsZeros) {
  CMemFile file(Bytes({0x6C, 0x00, 0x00, 0x00, 0x07}));
  CArchive archive(&file, CArchive::load);
  int version = 0, second = -1, third = -1;
  CString name("x");
  archive >> version;
  EXPECT_TRUE(archive.IsOk());
  // Only the byte 0x07 is left for second. The partial value is dropped, so the result is 0 and
  // not 7, and the two reads after it fail as well.
  archive >> second >> name >> third;
  EXPECT_EQ(version, 108);
  EXPECT_EQ(second, 0);
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_EQ(third, 0);
  EXPECT_EQ(archive.GetStatus(), CArchive::statusEndOfFile);
  EXPECT_FALSE(archive.Close());
}

TEST(CArchive, WrongDirectionAndMissingFileAreFailures) {
  CMemFile file;
  CArchive storing(&file, CArchive::store);
  int value = 5;
  storing >> value;
  EXPECT_EQ(value, 0);
  EXPECT_EQ(storing.GetStatus(), CArchive::statusWrongDirection);
  // The first failure blocks the right direction too, so the file must still be empty after Close.
  storing << 1;  // ignored after the failure
  storing.Close();
  EXPECT_TRUE(file.Bytes().empty());

  CArchive none(nullptr, CArchive::load);
  none >> value;
  EXPECT_EQ(none.GetStatus(), CArchive::statusClosed);
}

TEST(CArchive, FileRoundTripAcrossBufferBoundaries) {
  quivane::testing::TemporaryFolder folder("archive");
  const std::string path = (folder / "template.qzrt").string();
  std::vector<CString> names;
  // Lengths run from 0 to 391, so both the one-byte and the word prefix occur, and some strings
  // are longer than the 256-byte buffer.
  for (int i = 0; i < 50; ++i) names.push_back(CString(std::string(static_cast<size_t>(i * 37 % 400), 'n')));
  {
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    CArchive archive(&file, CArchive::store, 256);  // small buffer: values straddle refills
    for (int i = 0; i < 50; ++i) archive << i << names[static_cast<size_t>(i)] << i * 0.25 << (i % 2 == 0);
    ASSERT_TRUE(archive.Close());
  }
  CFile file;
  ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
  CArchive archive(&file, CArchive::load, 256);
  for (int i = 0; i < 50; ++i) {
    int index = -1;
    CString name;
    double quarter = -1.0;
    bool even = false;
    archive >> index >> name >> quarter >> even;
    ASSERT_TRUE(archive.IsOk()) << i;
    EXPECT_EQ(index, i);
    EXPECT_EQ(name, names[static_cast<size_t>(i)]);
    // Multiples of 0.25 this small are exact in binary, so comparing with == is sound.
    EXPECT_EQ(quarter, i * 0.25);
    EXPECT_EQ(even, i % 2 == 0);
  }
  BYTE extra = 0;
  // One more byte must fail, which proves that the loop consumed everything that was stored.
  archive >> extra;
  EXPECT_EQ(archive.GetStatus(), CArchive::statusEndOfFile);

  CFile missing;
  EXPECT_FALSE(missing.Open((folder / "missing.qzr").string().c_str(), CFile::modeRead));
  EXPECT_FALSE(missing.Open(folder.Path().string().c_str(), CFile::modeRead));  // a folder
}

TEST(CArchive, CloseGivesBackWhatWasReadAhead) {
  CMemFile file(Bytes({1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
  {
    CArchive archive(&file, CArchive::load);
    int first = 0;
    archive >> first;
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(archive.Close());
  }
  // Only the first int was used, so Close must set the position to 4, where another reader would
  // find the 2.
  EXPECT_EQ(file.GetPosition(), 4u);
}

TEST(CArchive, BytesLeftCountsWhatWasReadAhead) {
  std::vector<BYTE> bytes(5000, 0);
  CMemFile file(bytes);
  CArchive archive(&file, CArchive::load, 256);
  EXPECT_EQ(archive.GetBytesLeft(), 5000u);
  int value = 0;
  archive >> value;  // the archive has read a whole buffer ahead
  // 5000 less the four bytes of the int: what sits unread in the buffer still counts as left.
  EXPECT_EQ(archive.GetBytesLeft(), 4996u);
  std::vector<BYTE> rest(4996);
  archive.Read(rest.data(), 4996);
  EXPECT_EQ(archive.GetBytesLeft(), 0u);
  archive >> value;  // past the end: failed
  EXPECT_EQ(archive.GetBytesLeft(), 0u);

  CMemFile output;
  CArchive storing(&output, CArchive::store);
  EXPECT_EQ(storing.GetBytesLeft(), 0u);
}

TEST(CArchive, BadDataReportedByAReaderFailsTheArchive) {
  CMemFile file(Bytes({7, 0, 0, 0, 8, 0, 0, 0}));
  CArchive archive(&file, CArchive::load);
  int kind = 0;
  archive >> kind;
  // Lets code that finds a nonsensical value fail the archive itself; the 8 that follows is
  // intact, yet it reads as 0.
  archive.ReportBadData();
  int next = -1;
  archive >> next;
  EXPECT_EQ(archive.GetStatus(), CArchive::statusBadData);
  EXPECT_EQ(next, 0);
}

}  // namespace
