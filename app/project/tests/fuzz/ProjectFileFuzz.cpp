// Fuzz driver of the project file (.qzr): whatever the bytes, a file is refused or read; what is
// read holds only valid area names and finite orientations, saves, reads again, and saves again
// to the same bytes.
#include <cmath>
#include <string>

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "app/project/ProjectNames.h"
#include "app/project/tests/ProjectFixtures.h"
#include "platform/mfc-ui/core/CMessageBoxAnswers.h"
#include "testing/FileContent.h"
#include "testing/fuzz/FuzzDriver.h"

namespace {

using quivane::fuzz::FuzzFailure;
using quivane::fuzz::FuzzFolder;

// One application model serves the seeds and the inputs that follow. It is built at the first
// call, and the template folder and templates that FuzzSeeds puts into it stay there for the
// documents made later.
CLadrimoAppModel& App() {
  static CLadrimoAppModel app;
  return app;
}

// Walks both maps of a document that has just been read and reports the first broken rule it
// meets. It runs before the save, so a bad value is reported as a reading fault and not as a
// difference between two saved files.
void ExpectSoundContent(const CLadrimoDoc& document) {
  for (auto* pair = document.m_Areas.PGetFirstAssoc(); pair; pair = document.m_Areas.PGetNextAssoc(pair)) {
    if (!IsValidAreaName(pair->value->m_Name)) FuzzFailure("an area of an invalid name was read");
  }
  for (auto* pair = document.m_Images.PGetFirstAssoc(); pair; pair = document.m_Images.PGetNextAssoc(pair)) {
    const CVorlImage* image = pair->value;
    // Satellite images are passed over: the centre test applies only to images that use
    // m_Orientation.
    if (image->IsSatellite()) continue;
    const Wml::Point3<double>& centre = image->m_Orientation.GetN();
    if (!std::isfinite(centre.X()) || !std::isfinite(centre.Y()) || !std::isfinite(centre.Z())) {
      FuzzFailure("an image centre that is not finite was read");
    }
  }
}

}  // namespace

// The order matters: GDAL is registered and the template folder is set before the templates are
// added, and the document is built on a model that already has them. The seed is the saved file's
// bytes, so it has the form that OnSaveDocument writes.
std::vector<std::string> FuzzSeeds() {
  ladrimo::testing::RegisterGdal();
  App().m_TemplateFolder = (FuzzFolder() / "templates").c_str();
  ladrimo::testing::AddTemplates(App());
  CLadrimoDoc document(&App());
  ladrimo::testing::BuildRoundTripProject(document, FuzzFolder() / "seed");
  const std::filesystem::path path = FuzzFolder() / "seed" / "Round" / "Round.qzr";
  if (!document.OnSaveDocument(path.c_str())) FuzzFailure("the seed project cannot be saved");
  return {quivane::testing::FileContent(path)};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CMessageBoxAnswers boxes;  // missing image files are said with a message
  const std::filesystem::path input = quivane::fuzz::WriteFuzzFile("input.qzr", data, size);
  CLadrimoDoc document(&App());
  if (!document.ReadProjectFile(input.c_str())) {
    // Find gives -1 when the text is absent, so the refusal must contain the full path that was
    // passed in.
    if (document.OpenFailure().Find(input.c_str()) < 0) FuzzFailure("a refusal that does not name the file");
    return 0;
  }
  ExpectSoundContent(document);
  const std::filesystem::path first = FuzzFolder() / "first.qzr", second = FuzzFolder() / "second.qzr";
  // A first save may fail without counting as a fault, since the input can hold values that only a
  // damaged file has. After that the rules are strict: the second document comes from a file this
  // program wrote, so it must both read and save.
  if (!document.OnSaveDocument(first.c_str())) return 0;  // values a passport cannot store again
  CLadrimoDoc again(&App());
  if (!again.ReadProjectFile(first.c_str())) FuzzFailure("a saved project does not read again");
  if (!again.OnSaveDocument(second.c_str())) FuzzFailure("a project read again cannot be saved");
  // The two saved files are compared with each other and not with the input, because different
  // input bytes may read as the same project.
  if (quivane::testing::FileContent(first) != quivane::testing::FileContent(second)) {
    FuzzFailure("a project saved, read and saved again changed its bytes");
  }
  return 0;
}
