#include "app/products/tests/SampleProjectFile.h"

#include <gdal_priv.h>

#include <string>

#include "app/project/CDEMUtils.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "examples/SampleProject.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/photogrammetry/CPgon.h"

namespace fs = std::filesystem;

bool WriteSampleProjectFile(CLadrimoAppModel& app, const fs::path& sceneFolder, const fs::path& projectFile,
                            const char* templateName) {
  // The images, orientations and area exactly as the sample job reads them.
  CSampleProject sample;
  std::string error;
  if (!sample.Load(sceneFolder, error)) return false;
  fs::create_directories(projectFile.parent_path());
  CLadrimoDoc document(&app);
  document.SetPathName(projectFile.c_str());
  document.m_ProjectionCode = 1;  // UTM
  document.m_ZoneCode = 32;
  document.m_Datum = app.FindDatumByName("World Geodetic System 1984");
  if (!document.RebuildTransformations()) return false;
  document.m_ReferenceSurfaceSource = 1;
  document.m_UserDEMPath = sample.ReferencePath().c_str();

  CCameraPassport* passport = CCameraPassport::New(CString((sceneFolder / "frame" / "synthetic-camera.bcc").c_str()));
  if (!passport) return false;
  document.m_Passports.SetAt(passport->GetName(), passport);
  GDALDataset* reference = GDALDataset::Open(sample.ReferencePath().c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  if (!reference) return false;
  CDEMUtils sampler(reference);
  bool ok = true;
  for (INT_PTR i = 0; ok && i < sample.Images().GetSize(); ++i) {
    const imageStruct* record = sample.Images()[i];
    CVorlImage* image = document.AddProjectImage(record->path);
    ok = image != nullptr;
    if (!ok) break;
    image->m_pPassport = passport;
    image->m_PassportName = passport->GetName();
    image->m_Orientation = *record->pOrientation;
    ok = document.BuildImageFootprints(image, &sampler) == 1;
  }
  GDALClose(reference);
  if (!ok) return false;

  const Wml::Point2<double>* vertices = nullptr;
  int count = 0;
  if (!sample.Area()->GetContour(0, vertices, count) || count < 3) return false;
  // A shapefile ring repeats its first vertex at its end; an area's outline does not.
  if (count > 3 && vertices[count - 1].X() == vertices[0].X() && vertices[count - 1].Y() == vertices[0].Y()) --count;
  auto* area = new CReconstructionArea(&document);
  area->m_Name = "area";
  area->m_TemplateName = templateName;
  for (int i = 0; i < count; ++i) area->m_Polygon.Add(vertices[i]);
  document.m_Areas.SetAt(area->m_Name, area);
  return document.OnSaveDocument(projectFile.c_str()) != FALSE;
}
