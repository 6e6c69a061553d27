/*
 * Writes small rasters to disk and fills documents with numbers simple enough for tests to work
 * out results by hand. BuildRoundTripProject ties the pieces together: it sets up the coordinate
 * system, then writes the reference surface, and then adds passports, images and areas. Both
 * raster writers register GDAL's drivers themselves, so a test can call them without preparation.
 * Frame images keep a plain pointer to their passport, so the passport has to live as long as the
 * image. AddTemplates is a separate call on the application model, and its template names match
 * those the round-trip areas use.
 */
#include "app/project/tests/ProjectFixtures.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <vector>

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/project/CVorlImage.h"
#include "engine/common/NoDataHeight.h"
#include "platform/photogrammetry/CCameraPassport.h"

namespace fs = std::filesystem;

namespace ladrimo::testing {

void RegisterGdal() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

void WriteImageFile(const fs::path& path, int width, int height, int bands) {
  RegisterGdal();
  fs::create_directories(path.parent_path());
  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
  // The pixels go into a memory dataset first because GDAL's JPEG driver can only copy an existing
  // dataset, not create an empty one to write into.
  GDALDataset* image = memory->Create("", width, height, bands, GDT_Byte, nullptr);
  std::vector<GByte> pixels(static_cast<size_t>(width) * height);
  // The cast wraps at 256, giving a repeating ramp: pixel 36 holds 252 and pixel 37 holds 3. The
  // same buffer goes into every band, so a three-band image is grey.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<GByte>(i * 7);
  for (int band = 1; band <= bands; ++band) {
    EXPECT_EQ(image->GetRasterBand(band)->RasterIO(GF_Write, 0, 0, width, height, pixels.data(), width,
                                                   height, GDT_Byte, 0, 0),
              CE_None);
  }
  // The comparison is exact: a name ending in .jpeg or .Jpg gets a GeoTIFF.
  const bool jpeg = path.extension() == ".jpg" || path.extension() == ".JPG";
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(jpeg ? "JPEG" : "GTiff");
  GDALDataset* copy = driver->CreateCopy(path.c_str(), image, FALSE, nullptr, nullptr, nullptr);
  EXPECT_NE(copy, nullptr) << path;
  if (copy) GDALClose(copy);
  GDALClose(image);
}

void WriteSurface(const fs::path& path, double left, double top, double cellSize, int size, float height) {
  RegisterGdal();
  fs::create_directories(path.parent_path());
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDataset* surface = driver->Create(path.c_str(), size, size, 1, GDT_Float32, nullptr);
  ASSERT_NE(surface, nullptr);
  // GDAL's order is left, cell width, row skew, top, column skew, cell height. The height is
  // negative because rows run south: from top 5001000, 100 rows of 20 m end at 4999000.
  double g[6] = {left, cellSize, 0.0, top, 0.0, -cellSize};
  surface->SetGeoTransform(g);
  GDALRasterBand* band = surface->GetRasterBand(1);
  band->SetNoDataValue(kNoDataHeight);
  std::vector<float> values(static_cast<size_t>(size) * size, height);
  EXPECT_EQ(band->RasterIO(GF_Write, 0, 0, size, size, values.data(), size, size, GDT_Float32, 0, 0),
            CE_None);
  GDALClose(surface);
}

std::unique_ptr<CCameraPassport> MakePassport(int kind, const char* name, int width, int height) {
  std::unique_ptr<CCameraPassport> passport(CCameraPassport::New(kind));
  passport->SetName(name);
  passport->SetRasterSize(width, height);
  passport->SetPrincipalPoint((width - 1) / 2.0, (height - 1) / 2.0);
  passport->SetPixelSize(0.006);
  // With 0.006 mm pixels this is 30 / 0.006 = 5000 pixels, so from 1000 m above the ground one
  // pixel covers 0.2 m.
  passport->SetFocalLength(30.0);
  return passport;
}

GDALRPCInfo VerticalRpc() {
  GDALRPCInfo info{};
  info.dfSAMP_OFF = 500.0;
  info.dfLINE_OFF = 500.0;
  info.dfSAMP_SCALE = 500.0;
  info.dfLINE_SCALE = 500.0;
  info.dfLONG_OFF = 10.5;
  info.dfLAT_OFF = 45.5;
  info.dfLONG_SCALE = 0.5;
  info.dfLAT_SCALE = 0.5;
  info.dfHEIGHT_SCALE = 1000.0;
  info.adfSAMP_NUM_COEFF[1] = 1.0;
  info.adfSAMP_DEN_COEFF[0] = 1.0;
  info.adfLINE_NUM_COEFF[2] = -1.0;
  info.adfLINE_DEN_COEFF[0] = 1.0;
  info.dfMIN_LONG = 10.0;
  info.dfMAX_LONG = 11.0;
  info.dfMIN_LAT = 45.0;
  info.dfMAX_LAT = 46.0;
  return info;
}

CVorlImage* AddFrameImage(CLadrimoDoc& document, const fs::path& file, CCameraPassport* passport, double x,
                          double y, double z, double kappa) {
  CVorlImage* image = document.AddProjectImage(file.c_str());
  if (!image) return nullptr;
  image->m_pPassport = passport;
  image->m_PassportName = passport ? passport->GetName() : CString();
  if (passport) image->m_Orientation.BuildINTWithoutDistortion(passport, 0.0);
  image->m_Orientation.SetN(Wml::Point3<double>(x, y, z));
  Wml::Matrix3<double> rotation;
  rotation.FromEulerAnglesXYZ(0.0, 0.0, kappa);
  image->m_Orientation.SetRotMat(rotation);
  return document.BuildImageFootprints(image, nullptr) ? image : nullptr;
}

void AddArea(CLadrimoDoc& document, const char* name, const char* templateName, double left, double bottom,
             double side) {
  auto* area = new CReconstructionArea(&document);
  area->m_Name = name;
  area->m_TemplateName = templateName;
  area->m_Color = 0x0000FF;  // the colour of the test templates, which opening gives every area
  // The corners run counter-clockwise from the lower left, and the first is not repeated at the
  // end.
  area->m_Polygon.Add(Wml::Point2<double>(left, bottom));
  area->m_Polygon.Add(Wml::Point2<double>(left + side, bottom));
  area->m_Polygon.Add(Wml::Point2<double>(left + side, bottom + side));
  area->m_Polygon.Add(Wml::Point2<double>(left, bottom + side));
  document.m_Areas.SetAt(area->m_Name, area);
}

void BuildRoundTripProject(CLadrimoDoc& document, const fs::path& folder) {
  const fs::path project = folder / "Round";
  fs::create_directories(project);
  document.SetPathName((project / "Round.qzr").c_str());
  document.m_ProjectionCode = 1;
  document.m_Datum = document.m_pApp->FindDatumByName("World Geodetic System 1984");
  document.m_ZoneCode = 32;
  // Comes after projection, datum and zone are set, so that the transformations match all three.
  document.RebuildTransformations();
  // Covers 499000 to 501000 east and 4999000 to 5001000 north, which contains the camera centres
  // and the areas below.
  WriteSurface(folder / "reference.tif", 499000.0, 5001000.0, 20.0, 100, 120.0f);
  document.m_UserDEMPath = (folder / "reference.tif").c_str();
  document.m_ReferenceSurfaceSource = 1;
  document.m_GSD = 0.125;

  CCameraPassport* first = MakePassport(CPT_BCC, "Camera A", 6000, 4000).release();
  CCameraPassport* second = MakePassport(CPT_CVC, "Camera B", 4000, 3000).release();
  // The unique_ptr has let go of the passport, so the document's map and the images now share this
  // plain pointer.
  document.m_Passports.SetAt(first->GetName(), first);
  document.m_Passports.SetAt(second->GetName(), second);
  for (int i = 0; i < 3; ++i) {
    const fs::path file = folder / "images" / ("IMG_00" + std::to_string(i + 1) + ".tif");
    WriteImageFile(file);
    ASSERT_NE(AddFrameImage(document, file, i == 2 ? second : first, 500000.0 + 100.0 * i, 5000000.0, 1000.0,
                            0.1 * i),
              nullptr);
  }
  const fs::path satellite = folder / "images" / "sat_nadir.tif";
  WriteImageFile(satellite, 10, 10, 1);
  CVorlImage* rpc = document.AddProjectImage(satellite.c_str());
  ASSERT_NE(rpc, nullptr);
  ASSERT_TRUE(rpc->SetRpcInfo(VerticalRpc()));
  ASSERT_TRUE(document.BuildImageFootprints(rpc, nullptr));

  AddArea(document, "north", "Default", 499900.0, 5000100.0, 200.0);
  AddArea(document, "south", "Dense", 499900.0, 4999700.0, 200.0);
  // Lies wholly inside "north", which spans 499900 to 500100 east and 5000100 to 5000300 north, so
  // the hole really cuts an area.
  AddArea(document, "pond", "Holes", 499950.0, 5000150.0, 20.0);
}

void AddTemplates(CLadrimoAppModel& app) {
  for (const char* name : {"Default", "Holes", "Dense"}) {
    auto* item = new CReconstructionTemplate();
    item->m_Name = name;
    item->m_Color = 0x0000FF;
    item->m_CommandID = app.m_NextTemplateCommandId++;
    app.m_Templates.SetAt(item->m_Name, item);
  }
}

}  // namespace ladrimo::testing
