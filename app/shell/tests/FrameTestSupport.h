// What the project-frame tests share: a started application (private settings and template
// folder, the templates "Default", "Holes" and "Dense", the main frame and the project document
// template), small project files written with the project model, and the opened project's
// frame, view and panes.
#pragma once

#include <QApplication>
#include <filesystem>
#include <functional>
#include <string>

#include "app/project/CLadrimoDoc.h"
#include "app/project/tests/ProjectFixtures.h"
#include "app/shell/CLadrimoApp.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/frame/CLadrimoFrame.h"
#include "app/shell/frame/CLadrimoView.h"
#include "app/shell/frame/CProjectDocument.h"
#include "app/shell/tests/ShellTestSupport.h"

namespace ladrimo::testing {

// The application with its main frame and project template, as the start-up makes them.
class CFrameFixture {
 public:
  CFrameFixture();
  ~CFrameFixture();

  CLadrimoApp& Application() { return *m_pApplication; }
  CMainFrame& MainFrame() { return *m_pFrame; }
  const std::filesystem::path& Folder() const { return m_Settings.Path(); }
  std::filesystem::path TemplateFolder() const;

  // Opens the project file as File > Open does; null when it fails.
  CProjectDocument* Open(const std::filesystem::path& path);
  // The frame and view of a document.
  static CLadrimoFrame* FrameOf(CProjectDocument* document);
  static CLadrimoView* ViewOf(CProjectDocument* document);

  // Lets queued events run for the given time.
  static void Pump(int milliseconds = 0);

 private:
  CPrivateSettings m_Settings;
  CLadrimoApp* m_pApplication = nullptr;
  CMainFrame* m_pFrame = nullptr;
};

// Writes a project <folder>/<name>/<name>.qzr with the project model: an area per entry of
// "name:template" (squares of 100 m in a row from (500000, 5000000)), no images. The
// application model decides the templates' colours.
std::filesystem::path WriteAreaProject(CLadrimoAppModel& app, const std::filesystem::path& folder,
                                       const char* name, const std::vector<std::string>& areas);

// A Float32 grid file (GeoTIFF, no-data -9999) of width x height cells of cellSize, its upper-left
// corner at (left, top), heights from the function of the cell's column and row.
void WriteGrid(const std::filesystem::path& path, int width, int height, double left, double top,
               double cellSize, const std::function<float(int column, int row)>& value);

}  // namespace ladrimo::testing
