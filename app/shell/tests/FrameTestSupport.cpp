/*
 * Builds a running application for the frame tests and writes the small project and grid files
 * they open. The fixture's constructor puts the template files on disk, loads them into the
 * application and then creates the main frame; the destructor closes the documents before it
 * deletes the frame and the application. Opening and closing are followed by Pump, so queued
 * events and deferred deletions get a chance to run before the next step.
 */
#include "app/shell/tests/FrameTestSupport.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <vector>

#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/project/tests/ProjectFixtures.h"
#include "app/shell/ProjectPaneMenus.h"
#include "app/shell/frame/ProjectDocumentTemplate.h"
#include "platform/mfc-ui/core/CDocTemplate.h"

namespace fs = std::filesystem;

namespace ladrimo::testing {

namespace {

// ASSERT_TRUE needs a function returning void, so it could not stand in the constructor itself. A
// failed write leaves only this helper, and the fixture goes on building.
void WriteTemplate(const fs::path& folder, const char* name, int colour) {
  CReconstructionTemplate item;
  item.m_Name = name;
  item.m_Color = colour;
  ASSERT_TRUE(WriteTemplateFile((folder / (std::string(name) + ".qzrt")).c_str(), item));
}

}  // namespace

CFrameFixture::CFrameFixture() {
  RegisterGdal();
  const fs::path templates = TemplateFolder();
  fs::create_directories(templates);
  WriteTemplate(templates, "Default", 0xFFFFFF);
  WriteTemplate(templates, "Dense", 0x00FF00);
  WriteTemplate(templates, "Holes", 0x0000FF);
  m_pApplication = new CLadrimoApp;
  m_pApplication->LoadTemplates();
  RegisterProjectPaneMenus();  // as the start-up's PreLoadState does
  m_pFrame = new CMainFrame;
  m_pApplication->m_pMainWnd = m_pFrame;
  EXPECT_TRUE(m_pFrame->LoadFrame(128));
  RegisterProjectDocuments(*m_pApplication);
  m_pFrame->resize(1400, 900);
  m_pFrame->show();
  Pump();
}

CFrameFixture::~CFrameFixture() {
  // Documents go while the main frame still exists, and the Pump after it runs their deferred
  // deletions before the frame is deleted.
  m_pApplication->CloseAllDocuments(TRUE);
  Pump();
  delete m_pFrame;
  // The frame is already gone here, so the application's destructor must not find the old pointer.
  m_pApplication->m_pMainWnd = nullptr;
  delete m_pApplication;
  Pump();
}

fs::path CFrameFixture::TemplateFolder() const { return m_Settings.Path() / "data" / "Template"; }

CProjectDocument* CFrameFixture::Open(const fs::path& path) {
  // The cast gives null both for a failed opening and for a document of another class.
  auto* document = dynamic_cast<CProjectDocument*>(m_pApplication->OpenDocumentFile(path.c_str()));
  Pump();
  return document;
}

CLadrimoFrame* CFrameFixture::FrameOf(CProjectDocument* document) {
  return document ? document->GetFrame() : nullptr;
}

CLadrimoView* CFrameFixture::ViewOf(CProjectDocument* document) {
  return document ? dynamic_cast<CLadrimoView*>(document->GetView(0)) : nullptr;
}

void CFrameFixture::Pump(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  // The body runs before the time is checked, so Pump(0) still makes one pass.
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Outside a running event loop processEvents leaves deleteLater() objects alone, so their
    // deletion is forced here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  } while (timer.elapsed() < milliseconds);
}

fs::path WriteAreaProject(CLadrimoAppModel& app, const fs::path& folder, const char* name,
                          const std::vector<std::string>& areas) {
  const fs::path file = folder / name / (std::string(name) + ".qzr");
  fs::create_directories(file.parent_path());
  CLadrimoDoc document(&app);
  document.SetPathName(file.c_str());
  double left = 500000.0;
  for (const std::string& entry : areas) {
    // "Roof:Dense" splits at 4 into "Roof" and "Dense". Without a colon, npos + 1 wraps to 0 and
    // the whole entry serves as both name and template.
    const size_t colon = entry.find(':');
    AddArea(document, entry.substr(0, colon).c_str(), entry.substr(colon + 1).c_str(), left, 5000000.0,
            100.0);
    // Squares of 100 m at steps of 150 m start at 500000, 500150, 500300 and so on, leaving 50 m
    // gaps.
    left += 150.0;
  }
  EXPECT_TRUE(document.OnSaveDocument(file.c_str()));
  return file;
}

void WriteGrid(const fs::path& path, int width, int height, double left, double top, double cellSize,
               const std::function<float(int, int)>& value) {
  RegisterGdal();
  fs::create_directories(path.parent_path());
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDataset* grid = driver->Create(path.c_str(), width, height, 1, GDT_Float32, nullptr);
  ASSERT_NE(grid, nullptr);
  // The row step is negative because rows run downwards from the top edge: with top 100 and
  // cellSize 2, row 3 starts at 94.
  double transform[6] = {left, cellSize, 0.0, top, 0.0, -cellSize};
  grid->SetGeoTransform(transform);
  GDALRasterBand* band = grid->GetRasterBand(1);
  band->SetNoDataValue(-9999.0);
  std::vector<float> cells(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column)
      cells[static_cast<size_t>(row) * width + column] = value(column, row);
  }
  EXPECT_EQ(band->RasterIO(GF_Write, 0, 0, width, height, cells.data(), width, height, GDT_Float32, 0, 0),
            CE_None);
  // Closing flushes the cells to disk, so the file can be read once this returns.
  GDALClose(grid);
}

}  // namespace ladrimo::testing
