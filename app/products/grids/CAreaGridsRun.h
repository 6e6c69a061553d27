// The DSM or DTM grids of a project's areas, or of one area: the run behind the grid dialog
// ("Building DSM" / "Building DTM").
//
// For each listed area (enabled, with reconstruction results, not a hole): the area mask, the
// library's builder (R5ToDSMGrid_2 over the area's .r5 tiles in DSM mode, CloudsToDTMGrid over its
// .cloud files in DTM mode) into <area>_TempDSM.gtif / _TempDTM.gtif, the mask written as
// AreaMap.tif (when the images have footprints, see AreaMask.h), the grid moved to <area>_DSM.gtif /
// _DTM.gtif and placed on the drawing on the area's template layer. At the end a summary box gives
// the areas processed and skipped and the grids built.
//
// An area is counted as skipped when it already shows a grid of the mode, its template is
// unknown, its template layer is missing, the builder fails or its finished grid cannot be opened;
// the run goes on with the next area. The builder runs off the user-interface thread
// (LibraryCall.h); its preview callback must switch to that thread itself.
#pragma once

#include <functional>
#include <vector>

#include "engine/clouds/GridTypes.h"
#include "platform/mfc/CString.h"

class CLadrimoDoc;
class CProgressCtrl;
class CReconstructionArea;
class QWidget;

class CAreaGridsRun {
 public:
  static constexpr int kDsmMode = 0;
  static constexpr int kDtmMode = 1;

  struct Settings {
    CLadrimoDoc* document = nullptr;
    CReconstructionArea* area = nullptr;  // null: all areas
    int closeGaps = 0;                    // DSM mode: fill the gaps of the finished grid
    int mode = kDsmMode;
    int* abortFlag = nullptr;
    CProgressCtrl* progress = nullptr;  // the dialog's bar, driven by the builder
    QWidget* window = nullptr;          // parent of the questions; owner of progress
    GridPreviewFunc preview = nullptr;  // each block of the grid being built
    std::function<void(const CString&)> setCaption;  // "Building DSM for area '%s' (%d/%d)..."
  };

  struct Counts {
    int listed = 0;
    int skipped = 0;
    int built = 0;
  };

  explicit CAreaGridsRun(const Settings& settings) : m_Settings(settings) {}

  // BuildAreaGrids; returns FALSE when it ended without summary (a cancelled question, or nothing
  // to do for the single area).
  BOOL Run();

  const Counts& GetCounts() const { return m_Counts; }
  // The summary box's text for the counts and the elapsed time.
  static CString FormatSummary(int mode, const Counts& counts, const CString& elapsed, bool aborted);

 private:
  bool ListAreas(std::vector<CReconstructionArea*>& areas);
  bool BuildArea(CReconstructionArea& area, int index, int count);
  int RunBuilder(CReconstructionArea& area, const CString& output, double cellSize, struct AreaMask& mask,
                 uint64_t layer);
  bool PlaceGrid(CReconstructionArea& area, const CString& path, uint64_t layer);
  bool HasGrid(const CReconstructionArea& area) const;
  bool Aborted() const;

  Settings m_Settings;
  Counts m_Counts;
};
