// The point clouds of a project's areas, or of one area: the run behind the "Point Cloud Process"
// dialog. Each listed area's DSM becomes cloud tiles in its Grid folder (BuildPointCloud), with a
// report there; at the end a summary box (or "Process canceled by user") and a log line.
// Runs on the user-interface thread; the builder pumps messages.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/mfc/CString.h"

class CLadrimoDoc;
class CProgressCtrl;
class CReconstructionArea;
class QWidget;

class CPointCloudRun {
 public:
  struct Settings {
    CLadrimoDoc* document = nullptr;
    CReconstructionArea* area = nullptr;  // null: all areas
    int* abortFlag = nullptr;
    CProgressCtrl* areaProgress = nullptr;  // the dialog's bar
    QWidget* window = nullptr;              // parent of the questions
  };

  struct Totals {
    int skipped = 0;
    long long points = 0;
    double squareKilometres = 0.0;
  };

  explicit CPointCloudRun(const Settings& settings) : m_Settings(settings) {}

  // RunPointCloud; returns when the run has ended (also after a cancel).
  void Run();

  const Totals& GetTotals() const { return m_Totals; }
  static CString FormatSummary(const Totals& totals, const CString& elapsed);

 private:
  bool CollectAreas(std::vector<CReconstructionArea*>& areas);
  void RunArea(CReconstructionArea& area, int& started, int listed);

  Settings m_Settings;
  Totals m_Totals;
};

// The area's point-cloud report ("AREA POINT CLOUD - <date> <time>") in its Grid folder; an older
// report there is deleted first. FALSE when it cannot be written.
BOOL WriteAreaPointCloudReport(const CReconstructionArea& area, BOOL built, int points);
