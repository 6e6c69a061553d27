// LAS 1.2 files: the bytes the writer lays down, what the reader gets back, the text source.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/las/CLasReader.h"
#include "platform/las/CLasTextReader.h"
#include "platform/las/CLasWriter.h"
#include "platform/las/tests/LasSamples.h"
#include "testing/CommaLocale.h"
#include "testing/FileContent.h"
#include "testing/TemporaryFolder.h"
#include "testing/WriteFailures.h"

namespace fs = std::filesystem;
using quivane::testing::FileContent;
using quivane::testing::TemporaryFolder;

namespace {

// Tests the LAS writer and readers against real files in temporary folders. WriteSample sends
// three known points through CLasWriter; its file is then compared byte by byte, read back through
// CLasReader, kept as the older file while a later write fails, or cut and altered to see the
// reader refuse it. The text tests feed CLasTextReader hand-made lines under a comma locale where
// one can be set, and the last test passes the scale and offset it chooses on to the writer.
const std::string& kWkt = quivane::testing::kSampleLasWkt;

LasHeader SampleHeader() { return quivane::testing::SampleLasHeader(); }

// Copies the bytes in the host's order, so the expected numbers hold on a little-endian machine.
// memcpy avoids a misaligned read at odd offsets such as 105 or 107.
template <class T>
T At(const std::string& bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// The values exercise rounding at the 0.01 scale: x = 500000.004 falls to 0 steps from its offset
// and z = 251.126 becomes 25113. The first two points keep the default return number 1, the third
// is a second return.
std::vector<LasPoint> SamplePoints() {
  std::vector<LasPoint> points(3);
  points[0].x = 500000.004, points[0].y = 4999990.0, points[0].z = 240.0;
  points[1].x = 500005.5, points[1].y = 4999995.25, points[1].z = 260.5, points[1].classification = 2;
  points[2].x = 500010.0, points[2].y = 5000000.0, points[2].z = 251.126, points[2].returnNumber = 2;
  return points;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns a path. The file lies in the caller's folder, which has to outlive its
// use.
fs::path WriteSample(const TemporaryFolder& folder) {
  const fs::path path = folder / "sample.las";
  CLasWriter writer;
  EXPECT_TRUE(writer.Open(path, SampleHeader()));
  for (const LasPoint& point : SamplePoints()) EXPECT_TRUE(writer.WritePoint(point));
  EXPECT_TRUE(writer.Close());
  return path;
}

TEST(LasWriter, LaysTheHeaderTheProjectionRecordAndThePointsAtTheFormatsOffsets) {
  TemporaryFolder folder("las");
  const std::string bytes = FileContent(WriteSample(folder));
  // The WKT has 48 characters, so the points start at 329 and the file is 329 + 60 = 389 bytes
  // long.
  const std::size_t pointsStart = 227 + 54 + kWkt.size();
  ASSERT_EQ(bytes.size(), pointsStart + 3 * 20);
  EXPECT_EQ(bytes.substr(0, 4), "LASF");
  EXPECT_EQ(bytes[24], 1);
  EXPECT_EQ(bytes[25], 2);
  // The text has 23 characters; nine zero bytes fill the 32-byte field.
  EXPECT_EQ(bytes.substr(26, 32), std::string("Jurla - Tavrel Software") + std::string(9, '\0'));
  EXPECT_EQ(bytes.substr(58, 32), std::string("Jurla - Tavrel Software") + std::string(9, '\0'));
  EXPECT_EQ(At<std::uint16_t>(bytes, 94), 227);
  EXPECT_EQ(At<std::uint32_t>(bytes, 96), pointsStart);
  EXPECT_EQ(At<std::uint32_t>(bytes, 100), 1u);
  EXPECT_EQ(bytes[104], 0);
  EXPECT_EQ(At<std::uint16_t>(bytes, 105), 20);
  EXPECT_EQ(At<std::uint32_t>(bytes, 107), 3u);
  EXPECT_EQ(At<std::uint32_t>(bytes, 111), 2u);  // two first returns, one second
  EXPECT_EQ(At<std::uint32_t>(bytes, 115), 1u);
  EXPECT_EQ(At<double>(bytes, 131), 0.01);
  EXPECT_EQ(At<double>(bytes, 163), 5000000.0);  // y offset
  EXPECT_EQ(At<double>(bytes, 179), 500010.0);   // max x before min x
  EXPECT_EQ(At<double>(bytes, 187), 500000.0);
  EXPECT_EQ(At<double>(bytes, 211), 260.5);
  // The projection record: user id, id 2112, the WKT as data without a terminating zero.
  EXPECT_EQ(bytes.substr(229, 16), std::string("LASF_Projection") + '\0');
  // Offsets inside the record count from 227: the id at 227 + 18, the length at 227 + 20, the data
  // at 227 + 54.
  EXPECT_EQ(At<std::uint16_t>(bytes, 245), 2112);
  EXPECT_EQ(At<std::uint16_t>(bytes, 247), kWkt.size());
  EXPECT_EQ(bytes.substr(281, kWkt.size()), kWkt);
  // The second point: integers of 0.01 units from the offsets, class 2.
  const std::size_t second = pointsStart + 20;
  // x is (500005.5 - 500000) / 0.01 = 550 and y is (4999995.25 - 5000000) / 0.01 = -475, so points
  // below an offset become negative integers. The z offset is 0, which leaves 260.5 / 0.01 =
  // 26050.
  EXPECT_EQ(At<std::int32_t>(bytes, second), 550);
  EXPECT_EQ(At<std::int32_t>(bytes, second + 4), -475);
  EXPECT_EQ(At<std::int32_t>(bytes, second + 8), 26050);
  EXPECT_EQ(bytes[second + 14], 1 | (1 << 3));
  EXPECT_EQ(bytes[second + 15], 2);
}

TEST(LasReader, ReadsBackTheHeaderRecordsAndPoints) {
  TemporaryFolder folder("las");
  CLasReader reader;
  ASSERT_TRUE(reader.Open(WriteSample(folder)));
  const LasHeader& header = reader.Header();
  EXPECT_EQ(LasHeader::GetText(header.systemIdentifier), "Jurla - Tavrel Software");
  EXPECT_EQ(LasHeader::GetText(header.generatingSoftware), "Jurla - Tavrel Software");
  EXPECT_EQ(header.pointRecordCount, 3u);
  EXPECT_EQ(header.minY, 4999990.0);
  EXPECT_EQ(header.maxZ, 260.5);
  const LasVariableRecord* projection = header.FindVariableRecord(kLasProjectionUserId, kLasOgcWktRecordId);
  ASSERT_NE(projection, nullptr);
  EXPECT_EQ(std::string(projection->data.begin(), projection->data.end()), kWkt);
  const std::vector<LasPoint> expected = SamplePoints();
  LasPoint point;
  for (const LasPoint& want : expected) {
    ASSERT_TRUE(reader.ReadPoint(point));
    // Rounding to the nearest step of 0.01 moves a coordinate by at most half a step, hence the
    // 0.005.
    EXPECT_NEAR(point.x, want.x, 0.005);
    EXPECT_NEAR(point.y, want.y, 0.005);
    EXPECT_NEAR(point.z, want.z, 0.005);
    EXPECT_EQ(point.classification, want.classification);
    EXPECT_EQ(point.returnNumber, want.returnNumber);
  }
  // The end of the points is reported as false, once the three have been read.
  EXPECT_FALSE(reader.ReadPoint(point));
}

TEST(LasWriter, RefusesWhatTheFormatCannotHold) {
  TemporaryFolder folder("las");
  LasHeader header = SampleHeader();
  CLasWriter writer;
  ASSERT_TRUE(writer.Open(folder / "a.las", header));
  LasPoint far;
  // 3e7 / 0.01 is 3e9 steps, while an int32 ends at 2147483647.
  far.x = 500000.0 + 3e7;  // beyond 2^31 steps of 0.01
  EXPECT_FALSE(writer.WritePoint(far));
  far.x = std::nan("");
  EXPECT_FALSE(writer.WritePoint(far));
  EXPECT_TRUE(writer.Close());  // a refused point leaves the file whole
  // The record's length field has 16 bits, so 70000 bytes exceed its limit of 65535.
  header.variableRecords[0].data.assign(70000, 'x');
  EXPECT_FALSE(writer.Open(folder / "b.las", header));
  // Starts again from a valid header, so that the point format is the one reason left for a
  // refusal.
  header = SampleHeader();
  header.pointDataFormat = 1;
  EXPECT_FALSE(writer.Open(folder / "c.las", header));
  // The header is valid here; the folder named in the path was never created, so no file can be
  // made in it.
  EXPECT_FALSE(writer.Open(folder / "missing" / "d.las", SampleHeader()));
}

// A write that fails leaves the older file at the target as it was, and nothing beside it.
TEST(LasWriter, AFailedWriteKeepsTheOlderFile) {
  TemporaryFolder folder("las");
  const fs::path path = WriteSample(folder);
  const std::string older = FileContent(path);
  {
    // The limit lies above the 329 bytes of header and record but below the 20 kB of points, so
    // Open succeeds and the failure comes later. The block ends the limiter's lifetime before the
    // folder is inspected.
    quivane::testing::CFileSizeLimit fullDisk(4096);
    ASSERT_TRUE(fullDisk.Active());
    CLasWriter writer;
    ASSERT_TRUE(writer.Open(path, SampleHeader()));
    LasPoint point = SamplePoints()[1];
    bool written = true;
    // Buffering decides whether a WritePoint or only Close meets the limit. The loop therefore
    // stops at a refusal without demanding one, and the test insists on Close returning false.
    for (int i = 0; i < 1000 && written; ++i) written = writer.WritePoint(point);  // 20 kB
    EXPECT_FALSE(writer.Close());
  }
  EXPECT_EQ(FileContent(path), older);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.Path()))
    names.push_back(entry.path().filename().string());
  // A single name in the folder shows that the temporary file was removed.
  EXPECT_EQ(names, std::vector<std::string>{"sample.las"});
}

TEST(LasReader, RefusesDamagedFilesAndNeverReadsPastTheirEnd) {
  TemporaryFolder folder("las");
  const std::string bytes = FileContent(WriteSample(folder));
  const fs::path damaged = folder / "damaged.las";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the reader opens it. Each call replaces the previous content.
  auto write = [&](const std::string& content) { std::ofstream(damaged, std::ios::binary) << content; };
  CLasReader reader;
  // Every truncation either fails to open or yields fewer points, never garbage past the end.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    write(bytes.substr(0, length));
    if (!reader.Open(damaged)) continue;
    LasPoint point;
    int count = 0;
    while (reader.ReadPoint(point)) ++count;
    EXPECT_LT(count, 3) << length;
  }
  std::string wrong = bytes;
  wrong[0] = 'X';
  write(wrong);
  EXPECT_FALSE(reader.Open(damaged));
  // Each case starts again from the intact bytes, so a refusal can be traced to a single change.
  wrong = bytes;
  wrong[104] = 1;  // point format 1
  write(wrong);
  EXPECT_FALSE(reader.Open(damaged));
  wrong = bytes;
  // Byte 107 is the lowest byte of the little-endian point count, which turns 3 into 100.
  wrong[107] = 100;  // more points than the file holds
  write(wrong);
  EXPECT_FALSE(reader.Open(damaged));
}

// Three of the lines are points although they differ in form: spaces, commas with a plus sign, and
// leading blanks with a tab, an exponent and a surplus word. The # line, the blank line and the
// line without numbers do not count.
TEST(LasTextReader, ReadsXyzLinesInAnyLocaleAndFillsTheHeader) {
  TemporaryFolder folder("las");
  const std::string comma = quivane::testing::SetCommaNumericLocale(folder.Path());
  const fs::path text = folder / "points.txt";
  std::ofstream(text) << "# x y z\n500000.250000 5000000.500000 250.125000\n\n"
                      << "500010,4999990,+260.5\n  499990.0\t5000001.0 -3e1 extra\nnot a point\n";
  CLasTextReader reader;
  // A refused column layout leaves the reader usable: the same object opens the file with the next
  // call.
  EXPECT_FALSE(reader.Open(text, "xyzi"));
  ASSERT_TRUE(reader.Open(text, "xyz"));
  const LasHeader& header = reader.Header();
  // Count and bounds are expected before the first ReadPoint, so Open itself has to go through the
  // lines.
  EXPECT_EQ(header.pointRecordCount, 3u);
  EXPECT_EQ(header.minX, 499990.0);
  EXPECT_EQ(header.maxY, 5000001.0);
  EXPECT_EQ(header.minZ, -30.0);
  EXPECT_EQ(header.scale[0], 0.01);
  EXPECT_EQ(header.offset[0], 500000.0);  // whole multiples of 100000 units below the centre
  // The y bounds 4999990 and 5000001 have their centre at 4999995.5, just short of 5000000, so the
  // next multiple below is 4900000.
  EXPECT_EQ(header.offset[1], 4900000.0);
  LasPoint point;
  ASSERT_TRUE(reader.ReadPoint(point));
  EXPECT_EQ(point.x, 500000.25);
  EXPECT_EQ(point.z, 250.125);
  EXPECT_EQ(point.classification, 0);
  ASSERT_TRUE(reader.ReadPoint(point));
  EXPECT_EQ(point.z, 260.5);
  ASSERT_TRUE(reader.ReadPoint(point));
  EXPECT_EQ(point.z, -30.0);
  EXPECT_FALSE(reader.ReadPoint(point));
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  if (!comma.empty()) std::setlocale(LC_NUMERIC, "C");
}

// A point list written with decimal commas (a writer that followed the user's locale) would read
// as other coordinates, x = 500000, y = 0, z = 5000000: its lines are no points. What the suite's
// writers write (the C locale's numbers) reads the same in a comma locale.
TEST(LasTextReader, NumbersWithDecimalCommasAreNoPoints) {
  TemporaryFolder folder("las");
  const std::string comma = quivane::testing::SetCommaNumericLocale(folder.Path());
  if (comma.empty()) GTEST_SKIP() << "no locale with a decimal comma";
  const fs::path text = folder / "DSM_g.txt";
  char written[128];
  {
    // Copied into a string because a later setlocale call may overwrite the text its returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "C");  // as the suite's writers write
    std::snprintf(written, sizeof written, "%lf %lf %lf\n", 500001.0, 5000000.5, 251.25);
    std::setlocale(LC_NUMERIC, previous.c_str());
  }
  // The first line is the decimal-comma list and must be dropped. The last uses commas as
  // separators with a blank after or before them and must still count, which makes two points.
  std::ofstream(text) << "500000,000000 5000000,500000 250,125000\n" << written << "500010, 4999990 ,260.5\n";
  CLasTextReader reader;
  ASSERT_TRUE(reader.Open(text, "xyz"));
  EXPECT_EQ(reader.Header().pointRecordCount, 2u);
  LasPoint point;
  ASSERT_TRUE(reader.ReadPoint(point));
  EXPECT_EQ(point.x, 500001.0);
  EXPECT_EQ(point.y, 5000000.5);
  EXPECT_EQ(point.z, 251.25);
  ASSERT_TRUE(reader.ReadPoint(point));
  EXPECT_EQ(point.y, 4999990.0);
  EXPECT_FALSE(reader.ReadPoint(point));
  std::setlocale(LC_NUMERIC, "C");
}

// Bounds that 0.01 units cannot hold in the format's integers take a coarser scale, so that the
// writer takes every point; the offsets stay whole multiples of 10^7 steps.
TEST(LasTextReader, QuantisationHoldsEveryBound) {
  // An int32 holds about 2.147e9 steps either side of the offset. Bounds of ±2e7 need 2e9 steps at
  // 0.01 and fit; ±3e7 would need 3e9 and move to 0.1. For 0 to 5e7 the half range of 2.5e7 is
  // already too wide for 0.01, even with the offset at the centre.
  const struct {
    double low, high;
    double scale;
  } cases[] = {
      {499990.0, 500010.0, 0.01}, {-2.0e7, 2.0e7, 0.01}, {-3.0e7, 3.0e7, 0.1},
      {0.0, 5.0e7, 0.1},          {-1.0e9, 1.0e9, 1.0},  {-3.0e12, 3.0e12, 10000.0},
  };
  for (const auto& c : cases) {
    LasHeader header;
    header.minX = header.minY = header.minZ = c.low;
    header.maxX = header.maxY = header.maxZ = c.high;
    ASSERT_TRUE(CLasTextReader::DefaultQuantisation(header)) << c.low;
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_DOUBLE_EQ(header.scale[axis], c.scale) << c.low << " axis " << axis;
      // An offset that is a whole multiple of 10^7 steps gives a whole number here; the tolerance
      // allows for rounding in the division.
      const double steps = header.offset[axis] / (header.scale[axis] * 1e7);
      EXPECT_NEAR(steps, std::round(steps), 1e-9);
    }
    TemporaryFolder folder("las");
    CLasWriter writer;
    ASSERT_TRUE(writer.Open(folder / "bounds.las", header));
    // Quantising keeps the order of values, so if both bounds fit, whatever lies between them fits
    // too.
    for (const double value : {c.low, c.high}) {
      LasPoint point;
      point.x = point.y = point.z = value;
      EXPECT_TRUE(writer.WritePoint(point)) << value;
    }
    EXPECT_TRUE(writer.Close());
  }
  LasHeader infinite;
  // No finite scale can cover an infinite bound, so false is expected rather than a header the
  // writer would refuse.
  infinite.maxX = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(CLasTextReader::DefaultQuantisation(infinite));
}

}  // namespace
