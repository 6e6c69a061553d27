// Makes a Grid folder of cloud tiles for the viewer, with the processing library's cloud writer:
//
//   make_cloud_grid <folder> [--dsm=<DSM GeoTIFF>] [--tiles=<columns>x<rows>] [--points=<per tile>]
//                   [--name=<area name>]
//
// Without --dsm a synthetic town of 10 x 5 tiles of 200,000 points is written; with it, one point
// per valid DSM cell. Open the result with: ismera <folder>/3_4.cld
// --help (or -h) prints the usage; a folder that begins with '-' and an unknown option are refused
// with it, so that a mistyped flag never becomes a folder of millions of points.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/support/BenchmarkArguments.h"
#include "bench/viewer/CloudGridMaker.h"

namespace {

void PrintUsage(std::FILE* out, const char* program) {
  std::fprintf(
      out,
      "usage: %s <folder> [--dsm=<DSM GeoTIFF>] [--tiles=<columns>x<rows>] [--points=<per tile>] "
      "[--name=<area name>]\n"
      "Writes a Grid folder of cloud tiles into <folder>: without --dsm a synthetic town of 10 x 5 tiles\n"
      "of 200000 points, with it one point per valid DSM cell.\n",
      program);
}

// Reads one option into `options`; false when the argument is none of them.
bool ReadOption(const std::string& argument, CloudGridOptions& options) {
  if (argument.rfind("--dsm=", 0) == 0) {
    options.dsmPath = argument.substr(6);
  } else if (argument.rfind("--points=", 0) == 0) {
    options.pointsPerTile = std::atoll(argument.c_str() + 9);
  } else if (argument.rfind("--name=", 0) == 0) {
    options.name = argument.substr(7);
  } else if (argument.rfind("--tiles=", 0) == 0) {
    std::sscanf(argument.c_str() + 8, "%dx%d", &options.columns, &options.rows);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) {
    PrintUsage(stdout, argv[0]);
    return 0;
  }
  if (argc < 2 || argv[1][0] == '-') {
    PrintUsage(stderr, argv[0]);
    return 2;
  }
  CloudGridOptions options;
  for (int i = 2; i < argc; ++i) {
    if (!ReadOption(argv[i], options)) {
      std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
      PrintUsage(stderr, argv[0]);
      return 2;
    }
  }
  const auto tiles = MakeCloudGrid(argv[1], options);
  if (tiles.empty()) {
    std::fprintf(stderr, "no tile written\n");
    return 1;
  }
  std::printf("%zu tiles written to %s\n", tiles.size(), argv[1]);
  return 0;
}
