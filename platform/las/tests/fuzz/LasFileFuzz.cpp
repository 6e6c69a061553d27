// Fuzz driver of the LAS reader and the text-point source: whatever the bytes, the reader never
// yields more points than its header counts; and read as a point list, every point the text
// source gives fits the quantisation it chose, so the writer takes it.
#include <string>

#include "platform/las/CLasReader.h"
#include "platform/las/CLasTextReader.h"
#include "platform/las/CLasWriter.h"
#include "platform/las/tests/LasSamples.h"
#include "testing/FileContent.h"
#include "testing/fuzz/FuzzDriver.h"

namespace {

using quivane::fuzz::FuzzFailure;
using quivane::fuzz::FuzzFolder;

}  // namespace

std::vector<std::string> FuzzSeeds() {
  const LasHeader header = quivane::testing::SampleLasHeader();
  const std::filesystem::path path = FuzzFolder() / "seed.las";
  CLasWriter writer;
  if (!writer.Open(path, header)) FuzzFailure("the seed file cannot be written");
  for (int i = 0; i < 4; ++i) {
    LasPoint point;
    point.x = 500000.0 + 2.5 * i, point.y = 4999990.0 + 2.5 * i, point.z = 240.0 + 5.0 * i;
    point.returnNumber = static_cast<unsigned char>(1 + i % 2);
    writer.WritePoint(point);
  }
  if (!writer.Close()) FuzzFailure("the seed file cannot be written");
  return {quivane::testing::FileContent(path),
          "500000.250000 5000000.500000 250.125000\n500010,4999990,+260.5\n-1e7 3e7 0\n"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path input = quivane::fuzz::WriteFuzzFile("input.las", data, size);
  CLasReader reader;
  if (reader.Open(input)) {
    LasPoint point;
    while (reader.ReadPoint(point)) {
    }
    if (reader.PointsRead() > reader.Header().pointRecordCount)
      FuzzFailure("more points than the header counts");
  }
  CLasTextReader text;
  if (!text.Open(input, "xyz")) return 0;
  CLasWriter writer;
  if (!writer.Open(FuzzFolder() / "points.las", text.Header()))
    FuzzFailure("the text source's header is refused");
  LasPoint point;
  std::uint32_t points = 0;
  while (text.ReadPoint(point)) {
    ++points;
    if (!writer.WritePoint(point)) FuzzFailure("a point the text source read does not fit its quantisation");
  }
  if (points != text.Header().pointRecordCount)
    FuzzFailure("the text source counted other points than it gave");
  if (!writer.Close()) FuzzFailure("the points of the text source cannot be written");
  return 0;
}
