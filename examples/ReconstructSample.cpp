// Reconstructs the sample project's area with the census pipeline, builds its DSM and reports the
// DSM's error against the truth.
//
//   reconstruct_sample <sample project folder> <output folder>
//
// The sample project folder is what testing/synthetic's generate_sample_project writes. The area's
// tiles (.r5, .dsmi, .skip) and its DSM (Area_DSM.gtif) go into <output folder>/Area. Exit status
// 0 when the DSM was built and compared, 1 otherwise.
#include <omp.h>

#include <cstdio>
#include <string>

#include "examples/SampleJob.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reconstruct_sample <sample project folder> <output folder>\n");
    return 1;
  }
  SampleJobSettings settings;
  settings.project = argv[1];
  settings.output = argv[2];
  std::printf("Reconstructing the area of %s with the census pipeline on %d threads\n", argv[1],
              omp_get_max_threads());
  std::fflush(stdout);

  SampleJobSummary summary;
  std::string error;
  const bool ok = RunSampleJob(settings, summary, error);
  const Reconstruction_Results& r = summary.results;
  if (r.tileCount > 0) {
    std::printf(
        "\nReconstruction: %d tiles, %d produced, %d without output, %d points, %.1f s "
        "(average ground sample distance %.3f m)\n",
        r.tileCount, r.tilesProduced, r.tilesNotProduced, r.pointCount, summary.reconstructionSeconds,
        summary.averageGsd);
  }
  if (!ok) {
    std::fprintf(stderr, "reconstruct_sample: %s\n", error.c_str());
    return 1;
  }
  const DsmAccuracy& a = summary.accuracy;
  std::printf("DSM: %s (%.1f s)\n", summary.dsm.string().c_str(), summary.fusionSeconds);
  std::printf(
      "DSM against the truth: %.1f %% of the area's cells have a height; RMSE %.3f m, median "
      "absolute error %.3f m, NMAD %.3f m, %.1f %% within 1 m\n",
      100.0 * a.ValidShare(), a.rmse, a.medianAbsolute, a.nmad, 100.0 * a.within1m);
  std::printf("DSM displacement against the truth: %.2f m east, %.2f m north\n", a.shiftEast, a.shiftNorth);
  return 0;
}
