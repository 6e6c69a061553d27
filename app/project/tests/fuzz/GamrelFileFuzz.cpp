// Fuzz driver of the Gamrel project file (.gbx): whatever the bytes, the reader ends with a
// result; a file read holds a passport, finite image orientations and no more images than its
// count.
#include <cmath>
#include <string>

#include "app/project/CGamrelProjectFile.h"
#include "app/project/tests/GbxFixtures.h"
#include "app/project/tests/ProjectFixtures.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "testing/fuzz/FuzzDriver.h"

namespace {

using quivane::fuzz::FuzzFailure;

}  // namespace

// Gives the fuzzer one well-formed file for each of versions 203, 206 and 208, so mutation starts
// from bytes that get past the reader's first checks. The passports are static because the content
// holds only the raw pointers from get(), which must stay valid while GbxBytes runs.
std::vector<std::string> FuzzSeeds() {
  static auto cameraA = ladrimo::testing::MakePassport(CPT_BCC, "Camera A", 6000, 4000);
  static auto cameraB = ladrimo::testing::MakePassport(CPT_CVC, "Camera B", 4000, 3000);
  std::vector<std::string> seeds;
  for (int version : {203, 206, 208}) {
    ladrimo::testing::GbxContent content;
    content.version = version;
    content.userWkt = "LOCAL_CS[\"site\"]";
    content.passports = {cameraA.get()};
    // Of the three versions only 208 passes this test, so the 203 and 206 seeds hold Camera A
    // alone. Both images name Camera A, which leaves Camera B in the 208 seed as a passport that
    // no image uses.
    if (version >= 207) content.passports.push_back(cameraB.get());
    content.images = {{"C:\\flight\\IMG_1.tif", 1, 500000, 5000000, 1200, {0.01, -0.02, 1.5}, "Camera A"},
                      {"C:\\flight\\IMG_2.tif", 0, 500100, 5000000, 1200, {0, 0, 0}, "Camera A"}};
    seeds.push_back(ladrimo::testing::GbxBytes(content));
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path input = quivane::fuzz::WriteFuzzFile("input.gbx", data, size);
  CGamrelProjectFile file;
  const CGamrelProjectFile::ReadResult result = file.Read(input.c_str());
  // Tested before the early return below, because kNotFinite is not kRead and would otherwise
  // leave without this check.
  if (result == CGamrelProjectFile::kNotFinite && file.m_NotFiniteImage.IsEmpty()) {
    FuzzFailure("a refused image that is not named");
  }
  if (result != CGamrelProjectFile::kRead) return 0;
  if (file.TakePassports().empty()) FuzzFailure("a file read without a passport");
  // Fewer images than the count are accepted; only an excess is a failure.
  if (file.m_Images.size() > static_cast<size_t>(file.m_ImageCount))
    FuzzFailure("more images than the count");
  for (const CGamrelImageRecord& image : file.m_Images) {
    const double values[6] = {image.centre.X(), image.centre.Y(), image.centre.Z(),
                              image.angles[0],  image.angles[1],  image.angles[2]};
    // The three centre coordinates and the three angles go through one test, which fails on NaN
    // and on either infinity.
    for (double value : values) {
      if (!std::isfinite(value)) FuzzFailure("an image orientation that is not finite was read");
    }
  }
  return 0;
}
