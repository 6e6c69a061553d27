// The main job: reconstructs the sample project's area with the census pipeline, builds its DSM
// and reports the DSM's error against the truth; then builds the area's DTM by ground filtering,
// its point cloud, the project's overview mosaic and the area's true orthophoto as Ladrimo builds
// them, and reports each against the truth.
//
//   reconstruct_sample <sample project folder> <output folder>
//
// The sample project folder is what testing/synthetic's generate_sample_project writes. The area's
// tiles (.r5, .dsmi, .skip), its DSM (Area_DSM.gtif), DTM (Area_DTM.gtif), cloud tiles (Grid/*.cld)
// and true orthophoto (Area.tif) go into <output folder>/Area; the project file Sample.qzr and the
// overview mosaic PatchMosaic.tif into <output folder>. Exit status 0 when every product was built
// and checked, 1 otherwise. --help (or -h) prints the usage and does nothing else.
#include <omp.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/common/SessionLog.h"
#include "examples/SampleJob.h"
#include "examples/SampleProducts.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"
#include "platform/tools/FileSizeLimit.h"
#include "platform/tools/NetworkAccess.h"

namespace {

// The text of a session log line ("<date> - <time> <text> (elapsed ...) - <memory>").
std::string LogText(const CString& line) {
  const std::string text = line.GetString();
  const std::size_t time = text.find(" - "), elapsed = text.rfind(" (elapsed ");
  const std::size_t start = time == std::string::npos ? std::string::npos : text.find(' ', time + 3);
  if (start == std::string::npos || elapsed == std::string::npos || elapsed <= start) return text;
  return text.substr(start + 1, elapsed - start - 1);
}

// The products' log lines on the standard output as the job goes, and their messages unless the
// same text was just logged (the program logs most of what it shows); every box takes its default
// answer.
std::string g_LastLogged;

void ShowProductMessages() {
  SetSessionLogSink([](const CString& line) {
    g_LastLogged = LogText(line);
    std::printf("  %s\n", g_LastLogged.c_str());
    std::fflush(stdout);
  });
  SetMessageBoxPresenter([](const CString& text, UINT type) {
    if (g_LastLogged != text.GetString()) std::printf("  %s\n", text.GetString());
    std::fflush(stdout);
    return MessageBoxDefaultAnswer(type);
  });
}

void PrintErrors(const char* what, const ErrorFigures& e) {
  std::printf("%s: %lld values, RMSE %.3f m, median absolute error %.3f m, %.1f %% within 1 m\n", what,
              e.count, e.rmse, e.medianAbsolute, 100.0 * e.within1m);
}

void PrintProducts(const SampleProductChecks& c) {
  std::printf("\nProducts (%.1f s):\n", c.seconds);
  std::printf("DTM by ground filtering: %s (cells of %.2f m)\n", c.dtm.string().c_str(), c.dtmCell);
  PrintErrors("DTM against the truth ground, on bare ground", c.dtmOnBareGround);
  std::printf("Point cloud: %s, %lld points\n", c.cloudFolder.string().c_str(), c.cloud.count);
  PrintErrors("Point cloud against the truth surface", c.cloud);
  std::printf("Overview mosaic: %s (%d x %d), image content over %.1f %% of the image footprints\n",
              c.mosaic.string().c_str(), c.mosaicWidth, c.mosaicHeight, 100.0 * c.mosaicCoverage);
  std::printf("True orthophoto: %s, colour over %.1f %% of the area\n", c.ortho.string().c_str(),
              100.0 * c.orthoCoverage);
  if (c.colourChecked) {
    std::printf(
        "True orthophoto against the truth colours on bare ground: median grey-level difference %.1f, "
        "%.1f %% within 16 levels\n",
        c.orthoMedianGreyError, 100.0 * c.orthoWithin16);
  } else {
    std::printf("True orthophoto: the sample has no truth colours to compare with\n");
  }
}

// True when an argument is "--help" or "-h", which is never taken for a folder.
bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  }
  return false;
}

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: reconstruct_sample <sample project folder> <output folder>\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) {
    PrintUsage(stdout);
    return 0;
  }
  if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
    PrintUsage(stderr);
    return 1;
  }
  // As Ladrimo does: nothing the project names may reach a server.
  TurnOffNetworkAccess();
  // A write beyond a file-size limit fails as on a full disk and is reported; it never ends the job.
  IgnoreFileSizeLimitSignal();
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

  std::printf("\nBuilding the area's DTM, point cloud, overview mosaic and true orthophoto\n");
  std::fflush(stdout);
  ShowProductMessages();
  SampleProductChecks products;
  const bool built = BuildSampleProducts(settings, summary, products, error);
  SetSessionLogSink(nullptr);
  SetMessageBoxPresenter(nullptr);
  if (!built) {
    std::fprintf(stderr, "reconstruct_sample: %s\n", error.c_str());
    return 1;
  }
  PrintProducts(products);
  return 0;
}
