// The sample project as a project document of Ladrimo.
#include "examples/SampleDocument.h"

#include <gdal_priv.h>

#include "app/project/CCellCornerSurfaceSampler.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "examples/SampleProject.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/photogrammetry/CPgon.h"
#include "platform/tools/LocalPaths.h"

namespace fs = std::filesystem;

namespace {

// The images exactly as the sample job reads them, with their footprints on the reference surface.
bool AddImages(CSampleProject& sample, const fs::path& sceneFolder, CLadrimoDoc& document,
               std::string& error) {
  const fs::path passportPath = sceneFolder / "frame" / "synthetic-camera.bcc";
  CCameraPassport* passport = CCameraPassport::New(CString(passportPath.c_str()));
  if (!passport) {
    error = "cannot read the camera passport " + passportPath.string();
    return false;
  }
  // The document finds the passport under its own name; each image below gets both the pointer and
  // that name, so the two must stay in step.
  document.m_Passports.SetAt(passport->GetName(), passport);
  GDALDatasetUniquePtr reference(OpenLocalRaster(sample.ReferencePath().c_str()));
  if (!reference) {
    error = "cannot open the reference surface " + sample.ReferencePath().string();
    return false;
  }
  // Works on the raw dataset pointer, so the dataset has to outlive it: declared earlier, it is
  // closed later.
  CCellCornerSurfaceSampler sampler(reference.get());
  for (INT_PTR i = 0; i < sample.Images().GetSize(); ++i) {
    const imageStruct* record = sample.Images()[i];
    CVorlImage* image = document.AddProjectImage(record->path);
    if (!image) {
      error = "cannot open the image " + std::string(record->path.GetString());
      return false;
    }
    // Camera and orientation are set before BuildImageFootprints, which places the image on the
    // ground. The orientation is copied, so the image doesn't depend on the sample's record.
    image->m_pPassport = passport;
    image->m_PassportName = passport->GetName();
    image->m_Orientation = *record->pOrientation;
    if (document.BuildImageFootprints(image, &sampler) != 1) {
      error = "cannot place the image " + std::string(record->path.GetString());
      return false;
    }
  }
  return true;
}

}  // namespace

bool BuildSampleDocument(const fs::path& sceneFolder, CLadrimoDoc& document, const char* areaName,
                         const char* templateName, std::string& error) {
  CSampleProject sample;
  if (!sample.Load(sceneFolder, error)) return false;
  document.m_ProjectionCode = 1;  // UTM
  document.m_ZoneCode = 32;
  if (document.m_pApp) document.m_Datum = document.m_pApp->FindDatumByName("World Geodetic System 1984");
  // Comes after the projection, zone and datum, the settings that the transformations rest on.
  if (!document.RebuildTransformations()) {
    error = "the coordinate system of the sample cannot be built";
    return false;
  }
  document.m_ReferenceSurfaceSource = 1;
  document.m_UserDEMPath = sample.ReferencePath().c_str();
  document.m_ReferenceSurfacePath = document.m_UserDEMPath;
  // A failure from here on leaves the document partly filled; the caller should drop it.
  if (!AddImages(sample, sceneFolder, document, error)) return false;

  const Wml::Point2<double>* vertices = nullptr;
  int count = 0;
  // Only the first contour is used, and fewer than three vertices enclose no area.
  if (!sample.Area()->GetContour(0, vertices, count) || count < 3) {
    error = "the area polygon of the sample has too few vertices";
    return false;
  }
  // A shapefile ring repeats its first vertex at its end; an area's outline does not.
  if (count > 3 && vertices[count - 1].X() == vertices[0].X() && vertices[count - 1].Y() == vertices[0].Y())
    --count;
  // Made after the last check that can fail, so no early return has to free it.
  auto* area = new CReconstructionArea(&document);
  area->m_Name = areaName;
  area->m_TemplateName = templateName;
  // A closed square arrives with 5 vertices and is stored with 4; the test for more than 3 above
  // keeps a triangle's three.
  for (int i = 0; i < count; ++i) area->m_Polygon.Add(vertices[i]);
  // Filed under its name, which is how a caller gets the area back.
  document.m_Areas.SetAt(area->m_Name, area);
  return true;
}
