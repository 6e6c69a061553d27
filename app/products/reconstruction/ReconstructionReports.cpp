/*
 * Turns the results of a run into text: two report files, a summary, a closing log line and the
 * messages that explain a failed area. The totals are recomputed from the results at each call, so
 * the reports and messages agree as long as the outcome is unchanged. Both report writers fill the
 * tools library's report through free functions with no report object, so one report must be built
 * before the next is started.
 */
#include "app/products/reconstruction/ReconstructionReports.h"

#include <cmath>

#include "app/products/common/ProjectAreas.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CReconstructionTemplate.h"
#include "platform/mfc/CStringArray.h"
#include "platform/tools/GRV_Report.h"

int ReconstructionRunOutcome::Succeeded() const {
  int count = 0;
  for (const auto& r : results) count += r.success ? 1 : 0;
  return count;
}

// Every result without success counts as failed; areas that never got a result are in neither
// count.
int ReconstructionRunOutcome::Failed() const { return static_cast<int>(results.size()) - Succeeded(); }

double ReconstructionRunOutcome::SquareKilometres() const {
  double sum = 0.0;
  for (const auto& r : results)
    if (r.success) sum += r.area;
  // Areas are summed in square metres: 2,500,000 gives 2.5.
  return sum / 1000000.0;
}

// Summed in 64 bits, as the total of many areas can pass the range of an int.
long long ReconstructionRunOutcome::Points() const {
  long long sum = 0;
  for (const auto& r : results)
    if (r.success) sum += r.pointCount;
  return sum;
}

CStringArray ReconstructionRunOutcome::AreaLog(const CString& areaName) const {
  // The colon closes the name, so area "A1" does not also collect the lines of "A10". The match
  // must be at position 0, so a line that only mentions the area further on is left out.
  const CString prefix = "Area " + areaName + ":";
  CStringArray lines;
  for (INT_PTR i = 0; i < log.GetSize(); ++i)
    if (log[i].Find(prefix) == 0) lines.Add(log[i]);
  return lines;
}

BOOL WriteAreaReconstructionReport(const CReconstructionArea& area, const CReconstructionTemplate& tpl,
                                   const Reconstruction_Results& results, const CStringArray& log,
                                   const std::filesystem::path& file) {
  // Reset comes before any title or value, and the path is set before the build, whose result is
  // returned as it is.
  GRV_ReportReset();
  GRV_ReportAddTitle("AREA RECONSTRUCTION");
  GRV_ReportAddValue("Area Name", area.m_Name);
  GRV_ReportAddValue("Extension (km^2)", AreaSquareKilometres(area), 2);
  GRV_ReportAddTitle("Template Data");
  GRV_ReportAddValue("Template", tpl.m_Name);
  GRV_ReportAddValue("Angular penality", static_cast<int>(tpl.m_AngularPenalty));
  GRV_ReportAddValue("Use fiducial penality", tpl.m_UseFiducialPenalty ? "yes" : "no");
  GRV_ReportAddValue("Clean outliers minimum allowed points", tpl.m_CleanOutliersMinPoints);
  GRV_ReportAddValue("Clean outliers minimum allowed area", tpl.m_CleanOutliersMinArea);
  GRV_ReportAddValue("Clean outliers sample radius", tpl.m_CleanOutliersSampleRadius);
  GRV_ReportAddValue("Matching window size", tpl.m_MatchingWindowSize);
  GRV_ReportAddValue("Disparity number", tpl.m_Disparity);
  GRV_ReportAddValue("Optimal baseline factor", static_cast<int>(tpl.m_BaselineFactor));
  GRV_ReportAddValue("Raster level", tpl.m_RasterLevel);
  GRV_ReportAddValue("Reconstruction step", static_cast<int>(tpl.m_Step));
  GRV_ReportAddValue("Stereo Multi-view", tpl.m_StereoMultiView);
  GRV_ReportAddValue("Tile overlap", tpl.m_TileOverlap);
  GRV_ReportAddValue("Tile size", tpl.m_TileSize);
  GRV_ReportAddValue("Fill Holes", tpl.m_FillHoles ? "Yes" : "No");
  GRV_ReportAddTitle("Building");
  GRV_ReportAddValue("Process", results.success ? "Done" : "Not reconstructed");
  GRV_ReportAddValue("Tile processed", results.tilesProduced);
  GRV_ReportAddValue("Tile skipped", results.tilesNotProduced);
  GRV_ReportAddValue("3D Points", results.pointCount);
  // With no log lines the whole section is left out, title included.
  if (log.GetSize() > 0) {
    GRV_ReportAddTitle("Log");
    GRV_ReportAddValue("Lines", log);
  }
  GRV_ReportSetTXTPath(file.c_str());
  return GRV_ReportBuild();
}

BOOL WriteReconstructionRunReport(const ReconstructionRunOutcome& outcome,
                                  const std::filesystem::path& file) {
  // Each area name goes into inProcess and into exactly one of the other two lists, so their sizes
  // add up to the number of results.
  CStringArray inProcess, processed, skipped;
  for (const auto& r : outcome.results) {
    inProcess.Add(r.areaName);
    (r.success ? processed : skipped).Add(r.areaName);
  }
  GRV_ReportReset();
  GRV_ReportFillCommonHeader();
  GRV_ReportAddTitle("PROCESS INFORMATION");
  GRV_ReportAddValue("Process time", outcome.elapsed);
  GRV_ReportAddValue("Process result", outcome.aborted ? "Aborted by user" : "Done");
  GRV_ReportAddValue("Write condition", outcome.overwrote ? "Overwrite previous results" : "Skip if present");
  GRV_ReportAddValue("In process", inProcess);
  GRV_ReportAddValue("Processed", processed);
  GRV_ReportAddValue("Skipped", skipped);
  GRV_ReportAddValue("Total processed area (km^2)", static_cast<int>(outcome.SquareKilometres()));
  CString points;
  // Formatted as text first, which keeps the full 64-bit count.
  points.Format("%lld", outcome.Points());
  GRV_ReportAddValue("Total reconstructed points", points);
  GRV_ReportAddTitle("LOG");
  GRV_ReportAddValue("Lines", outcome.log);
  GRV_ReportFillCommonData();
  GRV_ReportSetTXTPath(file.c_str());
  return GRV_ReportBuild();
}

// The processed line is written even at 0; the skipped, area and points lines appear only when
// they have something to show.
CString FormatReconstructionSummary(const ReconstructionRunOutcome& outcome) {
  CString text = "Reconstruction process result:";
  CString line;
  line.Format("\n %d area processed", outcome.Succeeded());
  text += line;
  if (outcome.Failed() > 0) {
    line.Format("\n %d area skipped", outcome.Failed());
    text += line;
  }
  if (outcome.SquareKilometres() > 0.0) {
    line.Format("\n %.3f km2 area reconstructed", outcome.SquareKilometres());
    text += line;
  }
  // Integer division drops the remainder: 999 points give no line and 2,999 give "2 K". The
  // finished line of the log gives the exact count.
  if (outcome.Points() / 1000 > 0) {
    line.Format("\n %lld K points reconstructed", outcome.Points() / 1000);
    text += line;
  }
  line.Format("\n\n%s", outcome.elapsed);
  return text + line;
}

CString FormatReconstructionFinishedLine(const ReconstructionRunOutcome& outcome) {
  CString line;
  line.Format(
      "*** Reconstruction process finished: %d area reconstructed, %d area skipped, %lld 3d points "
      "reconstructed ***",
      outcome.Succeeded(), outcome.Failed(), outcome.Points());
  return line;
}

CString NotReconstructedLine(const CString& areaName, const Reconstruction_Results& results, bool aborted) {
  CString line;
  line.Format("Warning: area '%s' not reconstructed", areaName.GetString());
  // A cancel or a tile that could not be written fails the area whatever the counts are; the rule
  // is named only where it is what failed it.
  if (!aborted && results.tilesNotProduced > 0 && results.tilesNotProduced >= results.tilesProduced) {
    line.AppendFormat(
        ": %d of its %d tiles failed and %d gave heights; an area is reconstructed when "
        "fewer of its tiles fail than give heights",
        results.tilesNotProduced, results.tilesProduced + results.tilesNotProduced, results.tilesProduced);
  }
  return line;
}

CString TileWiderThanFootprintsReason(const CString& areaName, int failed, int tiles, int tileSize,
                                      int rasterLevel, double gsd, double footprintWidth) {
  // Each raster level doubles the grid cells along a tile side: size 500 at level 1 is 1000 cells,
  // which at a gsd of 0.5 m is 500 m.
  const double factor = std::pow(2.0, rasterLevel);
  const int tileCells = static_cast<int>(tileSize * factor);
  const double tileWidth = tileCells * gsd;
  // Written as negated comparisons so that a NaN width or gsd also returns empty, as do zero and
  // negative values; this also guards the division by gsd below. A tile exactly as wide as the
  // footprint counts as fitting.
  if (!(footprintWidth > 0.0) || !(gsd > 0.0) || tileWidth <= footprintWidth) return CString();
  CString failures;
  if (failed < tiles) {
    failures.Format("%d of %d tiles failed", failed, tiles);
  } else {
    failures = "every tile failed";
  }
  CString reason;
  reason.Format(
      "Area %s: %s: a tile is %.0f m wide (%d cells of %.2f m) and the widest image footprint %.0f m; "
      "a tile must fit in the images: ",
      areaName.GetString(), failures.GetString(), tileWidth, tileCells, gsd, footprintWidth);
  // The advice stays within the tile sizes that a template takes.
  const int largest = static_cast<int>(footprintWidth / gsd / factor);
  if (largest >= CReconstructionTemplate::kMinTileSize) {
    reason.AppendFormat("choose a template with a tile size of at most %d (templates take %d to %d)", largest,
                        CReconstructionTemplate::kMinTileSize, CReconstructionTemplate::kMaxTileSize);
  } else {
    // No permitted size fits at this raster level, so the text names the level instead of advising
    // a size.
    reason.AppendFormat(
        "the smallest tile size a template takes (%d) does not fit in them at raster level %d",
        CReconstructionTemplate::kMinTileSize, rasterLevel);
  }
  return reason;
}
