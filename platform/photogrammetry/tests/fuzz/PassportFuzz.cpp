// Fuzz driver of the camera passport files and certificates: whatever the text, a passport that
// loads can be saved, and what it saves loads again.
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/photogrammetry/CBCCCameraPassport.h"
#include "platform/photogrammetry/CCBtoBCC.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/photogrammetry/tests/fuzz/FuzzPassports.h"
#include "testing/fuzz/FuzzDriver.h"

namespace {

using quivane::fuzz::FuzzFailure;
using quivane::fuzz::FuzzFolder;

// Stream buffer iterators take every byte, blanks and line ends included. A file that cannot be
// opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A passport that was accepted must survive a save and a load unchanged in kind.
void ExpectSavesAndLoadsBack(const CCameraPassport& passport) {
  const std::filesystem::path path =
      FuzzFolder() / (std::string("again") + CCameraPassport::FileExtension(passport.GetType()));
  if (passport.Save(path.c_str()) != 1) FuzzFailure("a passport that loaded cannot be saved");
  std::unique_ptr<CCameraPassport> again(CCameraPassport::New(CString(path.c_str())));
  // The null test must come first, since GetType is called on the result. The kind is compared,
  // not the camera's values.
  if (again == nullptr || again->GetType() != passport.GetType())
    FuzzFailure("a saved passport does not load");
}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  std::vector<std::string> seeds;
  for (int type : {CPT_BCC, CPT_CVC, CPT_CVCMSP, CPT_RDR}) {
    std::unique_ptr<CCameraPassport> passport = quivane::fuzz::FilledPassport(type);
    const std::filesystem::path path =
        FuzzFolder() / (std::string("seed") + CCameraPassport::FileExtension(type));
    // A kind that cannot be saved merely adds no seed.
    if (passport->Save(path.c_str()) == 1) seeds.push_back(ReadFile(path));
  }
  // The loop above yields only passport files, so this certificate is written out by hand to give
  // the CCBtoBCC path a well-formed start.
  seeds.push_back(
      "FENX-CAMERA-CERTIFICATE 1 CCB\nName = c\nRasterWidth = 11310\nRasterHeight = 17310\nPixelSize = "
      "0.0052\n"
      "FocalLength = 100.5\nPrincipalPointOffsetX = 0.021\nPrincipalPointOffsetY = -0.013\nRadialK1 = "
      "-2.1e-05\n"
      "RadialK2 = 3.3e-09\nRadialK3 = -1.2e-13\nDecenteringP1 = 1.5e-06\nDecenteringP2 = -2.5e-06\nEND\n");
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input has the same name whatever it holds, so the name says nothing of the kind; the text
  // is therefore also offered to each kind in turn below.
  const std::filesystem::path path = quivane::fuzz::WriteFuzzFile("input.txt", data, size);
  const CString file(path.c_str());
  std::unique_ptr<CCameraPassport> read(CCameraPassport::New(file));
  // Null means that the text was not recognised as a passport, which is a valid outcome.
  if (read != nullptr) ExpectSavesAndLoadsBack(*read);
  for (int type : {CPT_BCC, CPT_CVC, CPT_CVCMSP, CPT_RDR}) {
    std::unique_ptr<CCameraPassport> passport(CCameraPassport::New(type));
    if (passport->Load(file) == 1) ExpectSavesAndLoadsBack(*passport);
  }
  CBCCCameraPassport converted;
  // The converted passport is checked only when the conversion reports 1, and is held to the same
  // round trip as a loaded one.
  if (CCBtoBCC(file, &converted) == 1) ExpectSavesAndLoadsBack(converted);
  return 0;
}
