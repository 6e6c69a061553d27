// One tile of an area through a cloud-writing pipeline: the stages of the tile pipelines
// (engine/reconstruction/stages) composed into one point cloud per tile, with the pipeline's
// record (CloudTileProfile.h).
//
// In order: the tile's corners on the reference surface (and the mesh, when the record says so);
// the area test; the tile's files looked for; the images that see a corner, the most vertical one
// the master (TileViewCandidates.h) and its partners ranked (OrderSlaves, TileFootprint.h); the
// reference heights over the tile; then for each partner k = 1 .. multi-view count - 1 (a partner
// scoring 0 is passed over) the pair (master, partner k) rectified from those heights, matched with
// OpenCV's semi-global block matcher, its disparity cleaned and filled, and its master pixels,
// sampled every pixel step, intersected with their partner pixels into coloured points. A coverage
// raster over the tile (CTileCoverage) lets pairs after the first add points only where no earlier
// point came from a measured disparity. The points are cleaned of outliers, fitted to the tie
// points when the area has any, and written as the tile's cloud file.
//
// File, in the area's output folder: "%d_%d.cloud" after the tile's top-left grid cell (x, y),
// version 100 (CCloud::WritePolyDataToCloud), its points relative to the offset (the master's
// projection centre x and y, height 0) that the file's header adds back. It is written under a
// temporary name and renamed when complete. A tile whose cloud or "%d_%d.skip" exists is not run.
//
// Reports (serial pipelines, CloudTileProfile::reports): through the area's LogFunc the texts
// "building tile %s...", "stereo match for tile %s started...", "stereo match done for tile %s",
// "cleaning tile %s...", "*** tile %s reconstructed (%d 3d points) ***" and, for a tile that ends
// without a cloud, "tile %s skipped: already present", "tile %s skipped: undefined elevation",
// "tile %s skipped: not enough images", "tile %s skipped: not enough 3d points found",
// "tile %s skipped: the cloud file cannot be written" or "process canceled by user" (%s the
// tile's name); the progress control moves one step per stereo pair from its position at the
// start; a filled rectangle of the tile goes on the drawing's tile layer (colour 6 while the tile
// runs, 3 when it ends, and added in colour 3 for a tile present or of undefined elevation), its
// handle appended to the tile entities; UpdateCloudFunc(path, 0, 0, 0, 0) once the cloud is
// written. The image records are only read: scores live in the candidates' copies.
//
// Exceptions (an OpenCV error, a failed allocation) do not leave a call: a pair that throws gives no
// points, a tile step that throws fails the tile ("tile %s skipped: failed: <what>").
//
// Cancel: the pair loop stops before the next pair (and, with pair clouds, after the pair that
// saw the flag) once the abort flag is 1; the tile then writes nothing and ends with 0, so that a
// later run does it again.
//
// Thread safety: the serial pipelines belong on the caller's user-interface thread (reports, the
// reconstructor's own reference dataset). The per-thread ones may run at once on different tiles,
// each on its own working copy of the reference surface; they read the area's tile context
// (TileContext.h) only, open the pair images per call and take the library's sections where they
// share anything.
#pragma once

#include <opencv2/core/types_c.h>

#include <memory>
#include <string>

#include "engine/common/CStatus.h"
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/TileContext.h"
#include "engine/reconstruction/TileFootprint.h"
#include "engine/variants/CloudTileProfile.h"

class CPgon;

class CCloudTileRun {
 public:
  // context: the area's, which outlives the run; the run reports through its callbacks, progress
  // control and tile entities only when the profile reports, and clips to its polygons only when
  // the profile clips.
  CCloudTileRun(const TileContext& context, const CvRect& tile, RectificationAlgo algo,
                const CloudTileProfile& profile);
  ~CCloudTileRun();
  CCloudTileRun(const CCloudTileRun&) = delete;
  CCloudTileRun& operator=(const CCloudTileRun&) = delete;

  // Runs the tile. 1 when its cloud file was written: *pointCount (when not null) holds the
  // cloud's points and cloudPath the file's path. 0 otherwise: cloudPath is left as it was, and
  // *pointCount is set only when a cloud was made but not written.
  int Run(int* pointCount, CString& cloudPath);
  // After a run that wrote nothing: why, for the tile loop's log line.
  const std::string& FailureReason() const { return m_Reason; }
  // After a run that wrote nothing: whether the cloud was made but could not be written (the loops
  // mark no such tile, so that a later run writes it).
  bool WriteFailed() const { return m_WriteFailed; }

 private:
  struct Run_;
  quivane::CStatus RunTile(int* pointCount, CString& cloudPath);
  quivane::CStatus PlaceTile(GDALDataset* reference);
  quivane::CStatus ChooseImages();
  void RunPairs();
  // One pair's points added to `points`; false when the pair gave none (what it throws included).
  bool RunPair(int k, struct PairPoints& points);
  bool MatchPair(int k, struct PairPoints& points);
  void EndPairCloud(int k, struct PairPoints& points);
  vtkPolyData* TileCloud();
  vtkPolyData* FusePairClouds();
  IplImage* MasterColourWindow(const double* bounds, fenx::COrientation& windowOrientation);
  quivane::CStatus WriteCloud(vtkPolyData* cloud, int* pointCount, CString& cloudPath);
  int MinimumPoints() const;
  void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  uint64_t AddTileRectangle(int colour);
  void RecolourWorkingRectangle();
  void StepProgress(int delta);

  const TileContext& m_Context;
  // What the profile lets the run use of the context's reports and polygons (null where not).
  LogFunc m_Log = nullptr;
  UpdateCloudFunc m_UpdateCloud = nullptr;
  CProgressCtrl* m_Progress = nullptr;
  CArray<uint64_t>* m_TileEntities = nullptr;
  const CPgon* m_AreaPolygon = nullptr;
  const CPgon* m_HolePolygon = nullptr;
  CvRect m_Tile;
  RectificationAlgo m_Algo;
  CloudTileProfile m_Profile;
  TileFootprint m_Footprint;
  std::unique_ptr<Run_> m_Run;  // the call's working state (sampler, images, coverage, points)
  std::string m_Reason;
  bool m_WriteFailed = false;
};
