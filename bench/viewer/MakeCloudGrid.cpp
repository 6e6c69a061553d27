// Makes a Grid folder of cloud tiles for the viewer, with the processing library's cloud writer:
//
//   make_cloud_grid <folder> [--dsm=<DSM GeoTIFF>] [--tiles=<columns>x<rows>] [--points=<per tile>]
//                   [--name=<area name>]
//
// Without --dsm a synthetic town of 10 x 5 tiles of 200,000 points is written; with it, one point
// per valid DSM cell. Open the result with: ismera <folder>/3_4.cld
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/viewer/CloudGridMaker.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [--dsm=path] [--tiles=CxR] [--points=N] [--name=text]\n", argv[0]);
    return 2;
  }
  CloudGridOptions options;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--dsm=", 0) == 0) options.dsmPath = argument.substr(6);
    if (argument.rfind("--points=", 0) == 0) options.pointsPerTile = std::atoll(argument.c_str() + 9);
    if (argument.rfind("--name=", 0) == 0) options.name = argument.substr(7);
    if (argument.rfind("--tiles=", 0) == 0) std::sscanf(argument.c_str() + 8, "%dx%d", &options.columns, &options.rows);
  }
  const auto tiles = MakeCloudGrid(argv[1], options);
  if (tiles.empty()) {
    std::fprintf(stderr, "no tile written\n");
    return 1;
  }
  std::printf("%zu tiles written to %s\n", tiles.size(), argv[1]);
  return 0;
}
