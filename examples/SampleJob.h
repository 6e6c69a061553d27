// The sample job: the reconstruction of the sample project's area with the census pipeline, through
// the processing library as the application calls it, the fusion of its tiles into the DSM as
// "Build DSM" does, and the DSM's error against the truth.
#pragma once

#include <filesystem>
#include <string>

#include "engine/reconstruction/CAreaVorler.h"

struct SampleJobSettings {
  std::filesystem::path project;  // the sample project folder (SampleProject.h)
  std::filesystem::path output;   // work folder; the area's tiles and DSM go into <output>/Area
  int threads = 0;                // tile-loop threads; 0 for all
  int algorithm = 8;              // 8: census pipeline (BuildCloud_7); 5: semi-global block matching
                                  // (BuildCloud_5), the benchmark's peer
  bool verbose = true;            // progress lines on the standard output
};

// The DSM against the truth DSM, over the DSM cells inside the area polygon.
struct DsmAccuracy {
  int areaCells = 0;   // DSM cells inside the area
  int validCells = 0;  // of those, cells with a height (and a truth height)
  double rmse = 0.0;   // metres
  double medianAbsolute = 0.0;
  double nmad = 0.0;      // 1.4826 x median absolute deviation of the errors from their median
  double within1m = 0.0;  // share of valid cells whose error is at most 1 m
  // Where the DSM shows the truth's surface relative to where the truth has it (metres east and
  // north; GDAL's convention: a value stands at its cell's centre): the displacement, found on a grid
  // of 0.05 cell within 1.5 cells, that makes the median absolute error smallest.
  double shiftEast = 0.0;
  double shiftNorth = 0.0;
  double ValidShare() const { return areaCells ? static_cast<double>(validCells) / areaCells : 0.0; }
};

struct SampleJobSummary {
  Reconstruction_Results results;
  double averageGsd = 0.0;  // metres
  double reconstructionSeconds = 0.0;
  double fusionSeconds = 0.0;
  std::filesystem::path dsm;  // the area's DSM, when built
  DsmAccuracy accuracy;
};

// What a fresh run deletes in the area's folder before it reconstructs, as "delete and proceed"
// does: the files of the kinds the reconstruction writes (tiles .r5 with their .dsmi, .skip) and the
// cloud tiles in its Grid folder (.cld, .cloud, .skip). Nothing else: a file that someone put there
// stays, whatever its name. Links of those names are removed, never followed.
void DeleteEarlierTiles(const std::filesystem::path& areaFolder);

// Runs the job; false with a message in `error` when the project cannot be read, the area cannot
// be set up, no tile was produced or the DSM cannot be built or read.
bool RunSampleJob(const SampleJobSettings& settings, SampleJobSummary& summary, std::string& error);
