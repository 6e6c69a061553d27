// What the product tests share: a product host without windows (a headless main progress bar,
// counted pane refreshes and saves), the session log's lines, small raster files, and a small
// project of frame images over a flat DSM.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/products/common/CProductHost.h"
#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "engine/clouds/kit/CCadDrawingAccess.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/TProgressTimeToComplete.h"
#include "testing/TemporaryFolder.h"

class CCameraPassport;
class CReconstructionArea;

namespace products::testing {

// Installs itself as the product host while it lives.
class CTestHost : public CProductHost {
 public:
  CTestHost();
  ~CTestHost() override;
  TProgressTimeToComplete* GetMainProgressBar() override { return m_HasMainBar ? &m_MainBar : nullptr; }
  void RefreshProjectPane(CLadrimoDoc&) override { ++m_Refreshes; }
  void SaveProject(CLadrimoDoc&) override { ++m_Saves; }

  TProgressTimeToComplete m_MainBar;
  bool m_HasMainBar = true;
  int m_Refreshes = 0;
  int m_Saves = 0;

 private:
  CProductHost* m_pPrevious;
};

// Collects the session log's texts while it lives (the text of each line, without date and time).
class CLogLines {
 public:
  CLogLines();
  ~CLogLines();
  std::vector<CString> Texts() const { return m_Texts; }
  bool Contains(const char* text) const;

 private:
  std::vector<CString> m_Texts;
};

// The whole text of a file (empty when it cannot be read).
std::string ReadText(const std::filesystem::path& path);

// Answers the next thread prompt of a reconstruction run with OK (its preset) or Cancel; *asked
// becomes true when it was shown (asked may be null).
void AnswerThreadPrompt(bool ok, bool* asked);

// A 3-band 8-bit GeoTIFF image of one colour (red, green, blue in bands 1, 2, 3).
void WriteSolidImage(const std::filesystem::path& path, int width, int height, unsigned char red,
                     unsigned char green, unsigned char blue);

// A Float32 grid (GeoTIFF, no-data -9999) of width x height cells, upper-left corner (left, top),
// north-up cells of cellSize, heights from the function of the column and row.
void WriteFloatGrid(const std::filesystem::path& path, int width, int height, double left, double top,
                    double cellSize, const std::function<float(int column, int row)>& heightAt);

// A project in a temporary folder: <folder>/P/P.qzr (its path set, not written), the templates
// "Default", "Holes" and "Dense", the drawing kit installed for the library, the template layers.
class CSmallProject {
 public:
  CSmallProject();
  ~CSmallProject();

  CLadrimoAppModel& App() { return m_App; }
  CLadrimoDoc& Document() { return *m_pDocument; }
  const std::filesystem::path& Folder() const { return m_Folder.Path(); }
  std::filesystem::path ProjectFolder() const { return m_Folder.Path() / "P"; }

  // A passport of 64 x 48 pixels, 6 micrometre pixels, 30 mm lens (5000 pixels): 0.1 m per pixel
  // 500 m above the ground.
  CCameraPassport* AddPassport();
  // A nadir frame image of one colour, its centre at (x, y, z).
  void AddImage(const char* name, CCameraPassport* passport, double x, double y, double z, unsigned char red,
                unsigned char green, unsigned char blue);
  // A frame image as AddImage makes it, turned by kappa (radians), whose footprint is drawn from
  // flat ground at groundHeight as the application draws it (12 border pixels on the ground).
  void AddImageOverGround(const char* name, CCameraPassport* passport, double x, double y, double z,
                          double kappa, double groundHeight);
  // A square area (or hole) with its outline on the drawing.
  CReconstructionArea* AddArea(const char* name, const char* templateName, double left, double bottom,
                               double side);

 private:
  quivane::testing::TemporaryFolder m_Folder;
  CLadrimoAppModel m_App;
  std::unique_ptr<CLadrimoDoc> m_pDocument;
  CCadDrawingAccess m_Kit;
};

// An aerial block shaped like a scanned-film job: two strips along x of two 640 x 1152 frames each
// (120 mm lens, 0.12 mm pixels, 6.5 km above flat ground at 250 m: 6.5 m ground sample distance,
// footprints of 4.2 x 7.5 km turned by a degree), 60 % forward and 30 % side overlap, and the area
// "a" (template "Default"), an 850 m square in the first strip's forward overlap of which a quarter
// lies south of the block. The document's ground sample distance is 6.5.
CReconstructionArea* AddTwoStripBlock(CSmallProject& project);

}  // namespace products::testing
