/*
 * These helpers build a small working project on disk and in memory for the product tests. The
 * host and log classes hook into global slots when constructed and let go when destroyed, so a
 * test keeps them as local objects. CSmallProject ties folder, application model, document and
 * drawing kit together; its images refer to a passport, so AddPassport comes first.
 * AddTwoStripBlock combines these steps into a complete aerial block.
 */
#include "app/products/tests/ProductFixtures.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "app/common/SessionLog.h"
#include "app/common/dialogs/CInputValueDlg.h"
#include "app/project/CCellCornerSurfaceSampler.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "app/project/tests/ProjectFixtures.h"
#include "engine/clouds/CDrawingAccess.h"
#include "platform/drawing/Cad.h"
#include "platform/maths/Matrix3.h"
#include "platform/mfc-ui/testing/ModalDriver.h"
#include "platform/photogrammetry/CCameraPassport.h"

namespace fs = std::filesystem;

namespace products::testing {

// SetProductHost returns the host it replaces, and the destructor puts that one back. Nested hosts
// must therefore end in the reverse order of their creation.
CTestHost::CTestHost() : m_pPrevious(SetProductHost(this)) {}
CTestHost::~CTestHost() { SetProductHost(m_pPrevious); }

CLogLines::CLogLines() {
  // The sink holds a pointer to this object, so the object must stay at its address while it
  // collects.
  SetSessionLogSink([this](const CString& line) { m_Texts.push_back(line); });
}

// This clears the sink instead of restoring an earlier one, so only one collector should live at a
// time.
CLogLines::~CLogLines() { SetSessionLogSink(nullptr); }

// The text may stand anywhere in a line; a match at its very start gives position 0, hence the
// test for >= 0.
bool CLogLines::Contains(const char* text) const {
  for (const CString& line : m_Texts)
    if (line.Find(text) >= 0) return true;
  return false;
}

std::string ReadText(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void AnswerThreadPrompt(bool ok, bool* asked) {
  // Call this before the code that opens the dialog. The answer is queued, so the dialog's event
  // loop carries it out after this handler has returned. The flag behind asked must still exist by
  // then.
  WhenModal<CInputValueDlg>([ok, asked](CInputValueDlg* dialog) {
    if (asked) *asked = true;
    QMetaObject::invokeMethod(dialog, ok ? "accept" : "reject", Qt::QueuedConnection);
  });
}

void WriteSolidImage(const fs::path& path, int width, int height, unsigned char red, unsigned char green,
                     unsigned char blue) {
  ladrimo::testing::RegisterGdal();
  fs::create_directories(path.parent_path());
  GDALDataset* image = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.c_str(), width, height,
                                                                                3, GDT_Byte, nullptr);
  // A fatal assertion leaves only this helper, and the calling test goes on.
  ASSERT_NE(image, nullptr);
  const unsigned char colour[3] = {red, green, blue};
  for (int band = 0; band < 3; ++band) {
    std::vector<unsigned char> cells(static_cast<size_t>(width) * height, colour[band]);
    ASSERT_EQ(image->GetRasterBand(band + 1)->RasterIO(GF_Write, 0, 0, width, height, cells.data(), width,
                                                       height, GDT_Byte, 0, 0),
              CE_None);
  }
  // Closing writes out what GDAL still holds in its cache, so the file can be read only after
  // this.
  GDALClose(image);
}

void WriteFloatGrid(const fs::path& path, int width, int height, double left, double top, double cellSize,
                    const std::function<float(int, int)>& heightAt) {
  ladrimo::testing::RegisterGdal();
  fs::create_directories(path.parent_path());
  GDALDataset* grid = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.c_str(), width, height, 1,
                                                                               GDT_Float32, nullptr);
  ASSERT_NE(grid, nullptr);
  // The cell height is negative because rows run from north to south: row 0 lies just below top.
  double geoTransform[6] = {left, cellSize, 0.0, top, 0.0, -cellSize};
  grid->SetGeoTransform(geoTransform);
  grid->GetRasterBand(1)->SetNoDataValue(-9999.0);
  std::vector<float> cells(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      cells[static_cast<size_t>(row) * width + column] = heightAt(column, row);
  ASSERT_EQ(grid->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, width, height, cells.data(), width, height,
                                             GDT_Float32, 0, 0),
            CE_None);
  GDALClose(grid);
}

// The template folder is set before AddTemplates uses the model, and the document is created on
// that model. The drawing kit is installed last, once the document and its layers exist.
CSmallProject::CSmallProject() : m_Folder("products") {
  ladrimo::testing::RegisterGdal();
  m_App.m_TemplateFolder = (m_Folder.Path() / "templates").c_str();
  ladrimo::testing::AddTemplates(m_App);
  m_pDocument = std::make_unique<CLadrimoDoc>(&m_App);
  fs::create_directories(ProjectFolder());
  m_pDocument->SetPathName((ProjectFolder() / "P.qzr").c_str());
  for (const char* name : {"Default", "Holes", "Dense"}) {
    CString layer;
    layer.Format("Template_%s", name);
    CadAddLayer(m_pDocument->m_hDrawing, layer, 3, 0xEE6BA7FD, -3);
  }
  SetDrawingAccess(&m_Kit);
}

// The kit is uninstalled before it is destroyed. The document is released here because m_Kit is
// declared after it and would otherwise be gone first.
CSmallProject::~CSmallProject() {
  SetDrawingAccess(nullptr);
  m_pDocument.reset();
}

CCameraPassport* CSmallProject::AddPassport() {
  CCameraPassport* passport = ladrimo::testing::MakePassport(CPT_BCC, "Cam", 64, 48).release();
  // After release() the document's map holds the bare pointer. The key is the fixed name "Cam", so
  // one passport per project is meant.
  m_pDocument->m_Passports.SetAt(passport->GetName(), passport);
  return passport;
}

void CSmallProject::AddImage(const char* name, CCameraPassport* passport, double x, double y, double z,
                             unsigned char red, unsigned char green, unsigned char blue) {
  const fs::path file = m_Folder.Path() / "images" / (std::string(name) + ".tif");
  // The picture has the 64 x 48 pixels that AddPassport gives its camera.
  WriteSolidImage(file, 64, 48, red, green, blue);
  ASSERT_NE(ladrimo::testing::AddFrameImage(*m_pDocument, file, passport, x, y, z), nullptr) << name;
}

void CSmallProject::AddImageOverGround(const char* name, CCameraPassport* passport, double x, double y,
                                       double z, double kappa, double groundHeight) {
  const fs::path file = m_Folder.Path() / "images" / (std::string(name) + ".tif");
  // The tiny grey file only has to exist; the interior orientation below is built from the
  // passport, not from these pixels.
  WriteSolidImage(file, 8, 6, 128, 128, 128);
  CVorlImage* image = m_pDocument->AddProjectImage(file.c_str());
  ASSERT_NE(image, nullptr) << name;
  image->m_pPassport = passport;
  image->m_PassportName = passport->GetName();
  image->m_Orientation.BuildINTWithoutDistortion(passport, 0.0);
  image->m_Orientation.SetN(Wml::Point3<double>(x, y, z));
  Wml::Matrix3<double> rotation;
  // Only kappa is set, so the camera looks straight down and the footprint merely turns about the
  // vertical.
  rotation.FromEulerAnglesXYZ(0.0, 0.0, kappa);
  image->m_Orientation.SetRotMat(rotation);

  // Flat ground reaching far beyond what the image sees.
  const double cell = std::max(1.0, (z - groundHeight) / 50.0);
  // With the camera 6500 m above ground, a cell is 6500 / 50 = 130 m and the grid spans 52 km, 26
  // km to each side. Below 50 m the cell stays at 1 m.
  const int side = 400;
  GDALDataset* ground =
      GetGDALDriverManager()->GetDriverByName("MEM")->Create("", side, side, 1, GDT_Float32, nullptr);
  ASSERT_NE(ground, nullptr);
  double geoTransform[6] = {x - side / 2 * cell, cell, 0.0, y + side / 2 * cell, 0.0, -cell};
  ground->SetGeoTransform(geoTransform);
  ground->GetRasterBand(1)->SetNoDataValue(-9999.0);
  ASSERT_EQ(ground->GetRasterBand(1)->Fill(groundHeight), CE_None);
  {
    // The inner block ends the sampler before the dataset it reads is closed.
    CCellCornerSurfaceSampler sampler(ground);
    EXPECT_EQ(m_pDocument->BuildImageFootprints(image, &sampler), 1) << name;
  }
  GDALClose(ground);
  ASSERT_NE(image->m_hFootprint, 0u) << name;
}

CReconstructionArea* CSmallProject::AddArea(const char* name, const char* templateName, double left,
                                            double bottom, double side) {
  ladrimo::testing::AddArea(*m_pDocument, name, templateName, left, bottom, side);
  CReconstructionArea* area = nullptr;
  m_pDocument->m_Areas.Lookup(name, area);
  // Vertices gather in a list shared by the drawing calls, so leftovers from an earlier shape
  // would become part of this outline.
  CadClearVertices();
  for (INT_PTR i = 0; i < area->m_Polygon.GetSize(); ++i)
    CadAddVertex(area->m_Polygon[i].X(), area->m_Polygon[i].Y(), 0.0);
  area->m_hOutline = CadAddPolyline(m_pDocument->m_hDrawing, 0, 1);
  return area;
}

CReconstructionArea* AddTwoStripBlock(CSmallProject& project) {
  CCameraPassport* passport = project.AddPassport();
  // The passport gets its final values before any image is added, because each image's orientation
  // is built from it on adding. The principal point is the raster's centre, (640 - 1) / 2 and
  // (1152 - 1) / 2.
  passport->SetRasterSize(640, 1152);
  passport->SetPrincipalPoint(319.5, 575.5);
  passport->SetPixelSize(0.12);
  passport->SetFocalLength(120.0);
  const double ground = 250.0, z = ground + 6500.0, turn = 1.0 * 3.14159265358979 / 180.0;
  // The focal length is 1000 pixels, so a pixel covers 6.5 m and a footprint 4160 x 7488 m. The
  // base is 40 % of 4160, the strip distance 70 % of 7488.
  const double x0 = 500000.0, y0 = 5000000.0, base = 1664.0, stripDistance = 5242.0;
  int index = 0;
  for (int strip = 0; strip < 2; ++strip) {
    for (int frame = 0; frame < 2; ++frame) {
      // F1 and F2 form the southern strip, F3 and F4 the northern one.
      const std::string name = "F" + std::to_string(++index);
      project.AddImageOverGround(name.c_str(), passport, x0 + frame * base, y0 + strip * stripDistance, z,
                                 turn, ground);
    }
  }
  project.Document().m_GSD = 6.5;
  // The first strip's frames reach about 3740 m south of its line.
  return project.AddArea("a", "Default", x0 + base / 2 - 425.0, y0 - 3740.0 - 212.0, 850.0);
}

}  // namespace products::testing
