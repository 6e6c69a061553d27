// The sample area's products built as Ladrimo builds them, through the application's product code
// that needs no window (app/products: the ground filter, the point cloud, the overview mosaic, the
// true orthophoto) and the processing library's builders under it, each checked against the
// sample's truth:
// - the DTM by ground filtering, with the ground-filter dialog's defaults (ground type "Suburban",
//   curvature threshold 0.3) and a ground sample distance of 2.5 m (the dialog's default for fine
//   DSMs; for the sample's 1 m DSM it proposes 10 m), against the truth ground on bare ground (cells
//   with no building within half a cell);
// - the point cloud of the DSM against the truth surface;
// - the overview mosaic at the level "Medium": the share of the images' footprints it shows;
// - the true orthophoto at 0.2 m: the share of the area it colours, and its colours against the
//   truth colours seen from above on bare ground away from walls.
// The products go where the application puts them: the project file Sample.qzr, PatchMosaic.tif
// and RawGround.vtp in the output folder, the DTM, the Grid folder of cloud tiles and Area.tif in
// <output>/Area beside the DSM.
#pragma once

#include <filesystem>
#include <string>

#include "examples/SampleJob.h"
#include "examples/SampleRasters.h"

struct SampleProductChecks {
  std::filesystem::path dtm;
  double dtmCell = 0.0;
  ErrorFigures dtmOnBareGround;

  std::filesystem::path cloudFolder;
  ErrorFigures cloud;  // every point of the cloud

  std::filesystem::path mosaic;
  int mosaicWidth = 0, mosaicHeight = 0;
  double mosaicCoverage = 0.0;  // share of the footprints' union with image content

  std::filesystem::path ortho;
  double orthoCoverage = 0.0;         // share of the area's pixels with a colour
  bool colourChecked = false;         // the sample has its truth colours (truth_ortho.tif)
  double orthoMedianGreyError = 0.0;  // grey levels (0 to 255), bare ground
  double orthoWithin16 = 0.0;         // share of bare-ground pixels within 16 grey levels

  double seconds = 0.0;
};

// Builds and checks the products from the job's DSM (summary.dsm); false with a message in
// `error` when a product cannot be built or read.
bool BuildSampleProducts(const SampleJobSettings& settings, const SampleJobSummary& summary,
                         SampleProductChecks& checks, std::string& error);
