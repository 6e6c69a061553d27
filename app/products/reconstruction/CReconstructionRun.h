// The reconstruction of a project's areas, or of one area, through the library's area
// reconstructor (CAreaVorler): the run behind the "Reconstruction Process" dialog.
//
// In order: the areas are listed (earlier results asked about), the image records and the holes
// made, the number of threads asked; then for each area its set-up and the tile loop of the chosen
// algorithm (9 without camera passports, 5 for a partial run, else 8), the area report for each
// area reconstructed; at the end the run report, the summary box (or "Process canceled by user")
// and the log lines.
//
// The library's set-up and tile loop run off the user-interface thread (LibraryCall.h), so the
// window stays alive; the rest runs on the user-interface thread. The abort flag stops the tile
// loop from starting tiles; later areas still run their set-up and a loop that stops at once.
//
// The library's log lines (a refused set-up, each tile without output and why) go to the session
// log as they come and into the reports: the area's report, written for every area whose set-up
// passed, and the run's report. When every tile of an area failed and its tiles are wider than the
// image footprints, a line says so. The run's own feedback (CReconstructionFeedback) collects the
// lines and hands each finished tile to Settings::showTile.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "app/products/reconstruction/CReconstructionFeedback.h"
#include "app/products/reconstruction/ReconstructionReports.h"
#include "engine/reconstruction/CAreaVorler.h"

class CLadrimoDoc;
class CPgon;
class CProgressCtrl;
class CReconstructionArea;
class CReconstructionImages;
class CReconstructionTemplate;
class QWidget;

class CReconstructionRun {
 public:
  struct Settings {
    CLadrimoDoc* document = nullptr;
    int partialRun = 0;                     // 1: algorithm 5 instead of 8
    CReconstructionArea* area = nullptr;    // null: all areas
    int* abortFlag = nullptr;               // 1 = abort (the dialog's)
    CProgressCtrl* areaProgress = nullptr;  // the dialog's progress bar of the current area
    QWidget* window = nullptr;              // parent of the questions; owner of areaProgress
    // Each tile finished on the loop's reporting thread, on the user-interface thread (may be empty).
    std::function<void(const std::string& path)> showTile;
  };

  explicit CReconstructionRun(const Settings& settings);
  ~CReconstructionRun();
  CReconstructionRun(const CReconstructionRun&) = delete;
  CReconstructionRun& operator=(const CReconstructionRun&) = delete;

  // RunReconstruction's steps; returns when the run has ended (also after a cancel).
  void Run();

  const ReconstructionRunOutcome& Outcome() const { return m_Outcome; }

  // A line of the library's log: into the session log and the run's outcome. User-interface thread.
  void AddLibraryLine(const CString& line);

 private:
  bool CollectAreas();
  void CollectHoles();
  void RunArea(CReconstructionArea& area, int threads, int& started);
  // The area's results and report, and why it produced nothing when its tiles are too wide.
  void RecordAreaResults(CReconstructionArea& area, const CReconstructionTemplate& tpl, CAreaVorler& vorler,
                         const Reconstruction_Parameters& parameters);
  // The library's set-up of the area, off the user-interface thread; false when it refused.
  bool SetUpArea(CAreaVorler& vorler, CReconstructionArea& area, CProgressCtrl* progress, uint64_t layer);
  void Finish();
  bool Aborted() const;

  Settings m_Settings;
  CLadrimoDoc& m_Doc;
  std::filesystem::path m_ProjectFolder;
  std::vector<CReconstructionArea*> m_Areas;
  std::unique_ptr<CReconstructionImages> m_pImages;
  std::unique_ptr<CPgon> m_pHoles;
  ReconstructionRunOutcome m_Outcome;
  // Where the library's set-ups and tile loops of this run report.
  CReconstructionFeedback m_Feedback;
};
