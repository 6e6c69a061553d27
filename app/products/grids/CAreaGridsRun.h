// The DSM or DTM grids of a project's areas, or of one area: the run behind the grid dialog
// ("Building DSM" / "Building DTM").
//
// For each listed area (enabled, with reconstruction results, not a hole): the area mask, the
// library's builder (the fusion of "Build DSM", BuildDsmRun, over the area's .r5 tiles in DSM mode,
// CloudsToDTMGrid over its .cloud files in DTM mode; the modes are those of ProductHooks.h) into
// <area>_TempDSM.gtif / _TempDTM.gtif, the mask written as AreaMap.tif (when the images have
// footprints, see AreaMask.h), the grid moved to <area>_DSM.gtif / _DTM.gtif and placed on the
// drawing on the area's template layer. At the end a summary box gives the areas processed and
// skipped and the grids built.
//
// An area is counted as skipped when it was never reconstructed (over all areas), already shows a
// grid of the mode, its template is
// unknown, its template layer is missing, it has no tile with heights (DSM) or no cloud file
// (DTM), the builder fails or its finished grid cannot be opened; the run goes on with the next
// area. All but the grid already shown and the unknown template say why in the session log. The
// line of a DSM built over an area some of whose tiles failed says from how many tiles it was
// built; every DSM's line gives the shares of its cells in the area that were measured and that
// closing the gaps filled. The builder runs off the user-interface thread (LibraryCall.h); its preview
// callback must switch to that thread itself.
#pragma once

#include <functional>
#include <vector>

#include "app/shell/frame/ProductHooks.h"
#include "engine/clouds/GridTypes.h"
#include "platform/mfc/CString.h"

class CLadrimoDoc;
class CProgressCtrl;
class CReconstructionArea;
class QWidget;
namespace quivane::clouds {
struct DSMCellCounts;
}

class CAreaGridsRun {
 public:
  struct Settings {
    CLadrimoDoc* document = nullptr;
    CReconstructionArea* area = nullptr;  // null: all areas
    int closeGaps = 0;                    // DSM mode: fill the gaps of the finished grid
    int mode = kGridModeDsm;
    int* abortFlag = nullptr;
    CProgressCtrl* progress = nullptr;               // the dialog's bar, driven by the builder
    QWidget* window = nullptr;                       // parent of the questions; owner of progress
    GridPreviewFunc preview = nullptr;               // each block of the grid being built
    std::function<void(const CString&)> setCaption;  // "Building DSM for area '%s' (%d/%d)..."
  };

  // Every listed area is either processed (its grid built) or skipped. Over all areas, the enabled
  // ones that have no reconstruction results are listed and skipped (the log says so).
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
  // The summary box's text for the counts and the elapsed time: the areas processed (listed and not
  // skipped), skipped, and the grids built.
  static CString FormatSummary(int mode, const Counts& counts, const CString& elapsed, bool aborted);

 private:
  bool ListAreas(std::vector<CReconstructionArea*>& areas);
  bool BuildArea(CReconstructionArea& area, int index, int count);
  // `cells` receives the DSM's cells in the area, measured and filled.
  bool RunBuilder(CReconstructionArea& area, const CString& output, double cellSize, struct AreaMask& mask,
                  uint64_t layer, quivane::clouds::DSMCellCounts& cells);
  bool PlaceGrid(CReconstructionArea& area, const CString& path, uint64_t layer);
  // PlaceGrid; when the grid cannot be opened the log says so.
  bool PlaceNewGrid(CReconstructionArea& area, const CString& path, uint64_t layer);
  bool IsDtm() const;
  bool HasGrid(const CReconstructionArea& area) const;
  // The session-log line of an area whose builder returned 0 (the builder's own reasons do not
  // reach the session log).
  void LogBuilderFailure(const CReconstructionArea& area) const;
  bool Aborted() const;

  Settings m_Settings;
  Counts m_Counts;
  std::vector<CReconstructionArea*> m_NotReconstructed;  // over all areas: enabled, not "Holes"
};
