#include "app/products/grids/CAreaGridsRun.h"

#include <gdal_priv.h>

#include <QWidget>
#include <filesystem>
#include <system_error>

#include "app/products/common/CGuiThreadProgress.h"
#include "app/products/common/CProductHost.h"
#include "app/products/common/LibraryCall.h"
#include "app/products/common/PreviousResults.h"
#include "app/products/common/ProjectAreas.h"
#include "app/products/grids/AreaMask.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/project/FolderFiles.h"
#include "engine/clouds/CloudGridBuilders.h"
#include "engine/clouds/DTMGridRun.h"
#include "engine/clouds/R5FusionRun.h"
#include "engine/reconstruction/SharedFlag.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/mfc/CStringArray.h"
#include "platform/mfc/FilePaths.h"
#include "platform/mfc/TProgressTimeToComplete.h"
#include "platform/photogrammetry/CPgon.h"
#include "platform/tools/GRV_Timer.h"

namespace fs = std::filesystem;

namespace {

// The grid's name in the log lines, the file names and the summary.
const char* GridName(bool dtm) { return dtm ? "DTM" : "DSM"; }

void* KitHandle(uint64_t handle) { return reinterpret_cast<void*>(static_cast<uintptr_t>(handle)); }

CStringArray ListFiles(const fs::path& folder, const char* pattern) {
  CStringArray files;
  for (const fs::path& file : FindMatchingFiles(folder, pattern)) files.Add(file.c_str());
  return files;
}

// The tiles of the area's reconstruction: those that gave heights (*.r5) and those it gave up (*.skip).
struct AreaTiles {
  int withHeights = 0;
  int failed = 0;
};

AreaTiles CountAreaTiles(const fs::path& folder) {
  return {static_cast<int>(FindMatchingFiles(folder, "*.r5").size()),
          static_cast<int>(FindMatchingFiles(folder, "*.skip").size())};
}

// "Area 'a' DSM built", and, when some of the area's tiles failed, from which tiles: the area may
// be one that its reconstruction called not reconstructed, and its DSM then covers less of it.
// A DSM also says how much of it was measured and how much closing the gaps made up, which
// otherwise looks just as measured.
CString GridBuiltLine(const CString& area, bool dtm, const AreaTiles& tiles,
                      const quivane::clouds::DSMCellCounts& cells, bool closeGaps) {
  CString line;
  line.Format("Area '%s' %s built", area.GetString(), GridName(dtm));
  if (dtm) return line;
  if (tiles.failed > 0) {
    line.AppendFormat(" from the %d of its %d tiles that have heights", tiles.withHeights,
                      tiles.withHeights + tiles.failed);
  }
  if (cells.inArea > 0) {
    const double share = 100.0 / static_cast<double>(cells.inArea);
    line.AppendFormat(": %.1f %% of its cells measured", share * static_cast<double>(cells.measured));
    if (closeGaps)
      line.AppendFormat(", %.1f %% filled by closing gaps", share * static_cast<double>(cells.filled));
    else
      line += ", its gaps left open";
  }
  return line;
}

// Gives the finished grid the area grid's name. The rename replaces a former grid (or a link) in
// one step, so that when it fails the former grid stays whole: the log then says why, and the new
// grid goes.
bool ReplaceGrid(const CString& area, bool dtm, const CString& temporary, const CString& final) {
  std::error_code error;
  fs::rename(temporary.GetString(), final.GetString(), error);
  if (!error) return true;
  CString line;
  line.Format("Area '%s' %s not built: %s cannot be replaced: %s", area.GetString(), GridName(dtm),
              final.GetString(), error.message().c_str());
  LogRunMessage(line);
  RemoveQuietly(temporary.GetString());
  return false;
}

}  // namespace

bool CAreaGridsRun::Aborted() const { return ReadSharedFlag(m_Settings.abortFlag) != 0; }

bool CAreaGridsRun::IsDtm() const { return m_Settings.mode == kGridModeDtm; }

bool CAreaGridsRun::HasGrid(const CReconstructionArea& area) const {
  return (IsDtm() ? area.m_hDTMImage : area.m_hDSMImage) != 0;
}

BOOL CAreaGridsRun::Run() {
  CReconstructionArea* single = m_Settings.area;
  if (single && (!single->m_Enabled || !single->HasReconstruction())) return FALSE;
  WriteSharedFlag(m_Settings.abortFlag, 0);

  std::vector<CReconstructionArea*> areas;
  if (!ListAreas(areas)) return FALSE;
  GRV_StartTimer();
  // The areas never reconstructed count as skipped, so that the summary accounts for every area.
  const int notReconstructed = static_cast<int>(m_NotReconstructed.size());
  m_Counts = Counts{static_cast<int>(areas.size()) + notReconstructed, notReconstructed, 0};
  for (const CReconstructionArea* area : m_NotReconstructed) {
    CString line;
    line.Format("Area '%s' skipped: no %s built: it has no reconstruction results", area->m_Name.GetString(),
                GridName(IsDtm()));
    LogRunMessage(line);
  }
  TProgressTimeToComplete* mainBar = GetProductHost().GetMainProgressBar();
  const int n = static_cast<int>(areas.size());
  for (int i = 0; i < n; ++i) {
    if (Aborted()) {
      m_Counts.skipped += n - i;
      break;
    }
    if (mainBar) mainBar->SetPos(i);
    if (!BuildArea(*areas[static_cast<size_t>(i)], i, n)) ++m_Counts.skipped;
  }
  if (mainBar) mainBar->SetPos(0);
  AfxMessageBox(FormatSummary(m_Settings.mode, m_Counts, GRV_GetElapsedTime(), Aborted()),
                MB_ICONINFORMATION);
  return TRUE;
}

bool CAreaGridsRun::ListAreas(std::vector<CReconstructionArea*>& areas) {
  CLadrimoDoc& document = *m_Settings.document;
  const bool dtm = IsDtm();
  const PreviousResults grids{
      [this](CReconstructionArea& area) { return HasGrid(area); },
      [dtm](CReconstructionArea& area) { dtm ? area.DeleteDTM() : area.DeleteDSM(); }};
  if (m_Settings.area) {
    // "Skip if present" keeps the grid and its image: the area is then counted as skipped.
    areas.push_back(m_Settings.area);
    if (!ResolvePreviousResults(areas, grids, m_Settings.window, nullptr)) return false;
    CadUpdate(document.m_hDrawing);
    return true;
  }
  m_NotReconstructed.clear();
  for (CReconstructionArea* area : ProjectAreas(document)) {
    if (!area->m_Enabled || area->m_TemplateName == "Holes") continue;
    (area->HasReconstruction() ? areas : m_NotReconstructed).push_back(area);
  }
  return ResolvePreviousResults(areas, grids, m_Settings.window, nullptr) != FALSE;
}

// One area's grid; false when the area counts as skipped.
bool CAreaGridsRun::BuildArea(CReconstructionArea& area, int index, int count) {
  CLadrimoDoc& document = *m_Settings.document;
  const bool dtm = IsDtm();
  if (HasGrid(area)) return false;
  CString caption;
  caption.Format("Building %s for area '%s' (%d/%d)...", GridName(dtm), area.m_Name.GetString(), index + 1,
                 count);
  if (m_Settings.setCaption) m_Settings.setCaption(caption);

  const CReconstructionTemplate* tpl = FindAreaTemplate(document, area);
  if (!tpl) return false;
  const uint64_t layer = FindTemplateLayer(document, tpl->m_Name);
  if (!layer) {
    // The area is passed over; the run goes on with the next one.
    CString line;
    line.Format("No template associated to area '%s'!", area.m_Name);
    LogRunMessage(line);
    SelectAreaOutline(document, area, 0);
    return false;
  }

  const fs::path folder = area.AreaFolder();
  const CString temporary = (folder / (area.m_Name + "_Temp" + GridName(dtm) + ".gtif").GetString()).c_str();
  const CString final = (folder / (area.m_Name + "_" + GridName(dtm) + ".gtif").GetString()).c_str();
  AreaMask mask = BuildAreaMask(document, area);
  quivane::clouds::DSMCellCounts cells;
  if (!RunBuilder(area, temporary, tpl->m_Step, mask, layer, cells)) return false;
  WriteAreaMask(mask, folder);

  const bool placed = ReplaceGrid(area.m_Name, dtm, temporary, final) && PlaceNewGrid(area, final, layer);
  SelectAreaOutline(document, area, 0);
  if (!placed) return false;
  CadRegen(document.m_hDrawing);
  LogRunMessage(GridBuiltLine(area.m_Name, dtm, CountAreaTiles(folder), cells, m_Settings.closeGaps != 0));
  ++m_Counts.built;
  return true;
}

bool CAreaGridsRun::PlaceNewGrid(CReconstructionArea& area, const CString& path, uint64_t layer) {
  if (PlaceGrid(area, path, layer)) return true;
  CString line;
  line.Format("Area '%s' %s cannot be opened", area.m_Name.GetString(), GridName(IsDtm()));
  LogRunMessage(line);
  return false;
}

bool CAreaGridsRun::RunBuilder(CReconstructionArea& area, const CString& output, double cellSize,
                               AreaMask& mask, uint64_t layer, quivane::clouds::DSMCellCounts& cells) {
  CLadrimoDoc& document = *m_Settings.document;
  CPgon polygon = AreaOutline(area);
  CPgon holes = UnionOfHoles(document, false);
  CPgon* holesOrNull = holes.IsEmpty() ? nullptr : &holes;
  CGuiThreadProgress progress(m_Settings.progress, m_Settings.window);
  const fs::path folder = area.AreaFolder();
  // What both grids take; the inputs and what only the DSM uses follow.
  quivane::clouds::TiledGridRequest request;
  request.outputPath = output;
  request.cellSize = cellSize;
  request.area = &polygon;
  request.holes = holesOrNull;
  request.progress = &progress;
  request.cancel = m_Settings.abortFlag;
  request.preview = m_Settings.preview;
  int built = 0;
  if (m_Settings.mode == kGridModeDtm) {
    CStringArray clouds = ListFiles(folder, "*.cloud");
    if (clouds.GetSize() == 0) {
      // The tile loops that the program runs write tile rasters, not cloud files.
      CString line;
      line.Format(
          "Area '%s': no DTM built: the area has no cloud files (*.cloud) to grid; its reconstruction made "
          "tile rasters (*.r5): \"Generate DTM\" on the area derives its DTM from its DSM",
          area.m_Name.GetString());
      LogRunMessage(line);
      return false;
    }
    request.inputs = &clouds;
    RunLibraryCall([&] { built = quivane::clouds::RunCloudsToDTM(request); });
    if (!built) LogBuilderFailure(area);
    return built != 0;
  }
  CStringArray tiles = ListFiles(folder, "*.r5");
  if (tiles.GetSize() == 0) {
    // Its tiles all failed (*.skip): the builder would refuse an empty list without a word here.
    CString line;
    line.Format(
        "Area '%s': no DSM built: none of its %d tiles has heights: its reconstruction failed on every "
        "tile (see the area's build report)",
        area.m_Name.GetString(), CountAreaTiles(folder).failed);
    LogRunMessage(line);
    return false;
  }
  request.inputs = &tiles;
  request.drawing = KitHandle(document.m_hDrawing);
  request.layer = KitHandle(layer);
  IplImage maskHeader;
  if (!mask.image.empty()) {
    maskHeader = cvIplImage(mask.image);
    request.mask = &maskHeader;
    request.maskGeoTransform = mask.layout.geoTransform;
  }
  // The area's GSD serves as the height precision of the fusion.
  const quivane::clouds::R5FusionRun run = quivane::clouds::BuildDsmRun(
      request, document.m_GSD, m_Settings.closeGaps != 0, document.BuildCoordinateSystemWkt());
  RunLibraryCall([&] { built = quivane::clouds::RunR5Fusion(run, nullptr, &cells); });
  if (!built) LogBuilderFailure(area);
  return built != 0;
}

// Reads the finished grid's size and place and puts it on the drawing as the area's grid image.
bool CAreaGridsRun::PlaceGrid(CReconstructionArea& area, const CString& path, uint64_t layer) {
  CLadrimoDoc& document = *m_Settings.document;
  int width = 0, height = 0;
  double g[6] = {0, 1, 0, 0, 0, -1};
  {
    const GDALDatasetUniquePtr grid(GDALDataset::Open(path, GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!grid) return false;
    width = grid->GetRasterXSize();
    height = grid->GetRasterYSize();
    grid->GetGeoTransform(g);
  }

  const bool dtm = IsDtm();
  const int32_t code = document.NextImageCode();
  uint64_t& image = dtm ? area.m_hDTMImage : area.m_hDSMImage;
  if (image) {
    CadEntityErase(image, 1);
    image = 0;
    CadUpdate(document.m_hDrawing);
  }
  image =
      CadAddImagePlace(document.m_hDrawing, code, width, height, g[0], g[3] + height * g[5], 0.0, 1.0 / g[1]);
  if (image) {
    (dtm ? area.m_DTMVisible : area.m_DSMVisible) = 1;
    CadEntityPutLayerID(image, document.m_hDrawing, CadLayerGetID(layer));
    CadImagePutFile(image, path);
    draw_image_struct raster;
    raster.imageCode = code;
    raster.hImage = image;
    raster.file = path;
    raster.pArea = &area;
    document.m_Rasters.Add(raster);
  }
  return true;
}

void CAreaGridsRun::LogBuilderFailure(const CReconstructionArea& area) const {
  if (Aborted()) return;  // the summary says so
  CString line;
  line.Format("Area '%s': no %s built: the grid builder failed", area.m_Name.GetString(), GridName(IsDtm()));
  LogRunMessage(line);
}

CString CAreaGridsRun::FormatSummary(int mode, const Counts& counts, const CString& elapsed, bool aborted) {
  CString text;
  text.Format("%d area processed\n%d area skipped\n%d %s built\nProcess time: %s",
              counts.listed - counts.skipped, counts.skipped, counts.built, GridName(mode == kGridModeDtm),
              elapsed.GetString());
  if (aborted) text += "\n\nProcess aborted by user";
  return text;
}
