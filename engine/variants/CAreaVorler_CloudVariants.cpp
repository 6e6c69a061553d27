// The cloud-writing pipelines of one tile: each runs CCloudTileRun with its record
// (CloudTileProfiles.cpp) on the area's tile context.
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/TileContext.h"
#include "engine/variants/CCloudTileRun.h"

// Each entry point takes a fresh tile context, pairs it with one pipeline record and hands both to
// a run object that lives for that single call. The unnamed integer arguments are ignored. The two
// parallel entries put their thread index into the record and pass the written cloud's path back;
// the other two drop it.
int CAreaVorler::ProcessTile(CvRect tile, int, int* pointCount, RectificationAlgo algo) {
  const TileContext context = MakeTileContext();
  CString path;
  return CCloudTileRun(context, tile, algo, SerialCloudProfile(context)).Run(pointCount, path);
}

int CAreaVorler::ProcessTile_Jurla(CvRect tile, int, int* pointCount, RectificationAlgo algo) {
  const TileContext context = MakeTileContext();
  CString path;
  return CCloudTileRun(context, tile, algo, ReferenceTwinProfile(context)).Run(pointCount, path);
}

int CAreaVorler::ProcessTile_Jurla_Parallel_1(int threadIndex, int, CvRect tile, int, int* pointCount,
                                              RectificationAlgo algo, CString& outputPath) {
  const TileContext context = MakeTileContext();
  return CCloudTileRun(context, tile, algo, PerThreadCloudProfile(context, threadIndex, false))
      .Run(pointCount, outputPath);
}

int CAreaVorler::ProcessTile_Jurla_Parallel_2(int threadIndex, int, CvRect tile, int, int* pointCount,
                                              RectificationAlgo algo, CString& outputPath) {
  const TileContext context = MakeTileContext();
  // True asks for pair clouds: each image pair is cleaned by itself and the results are fused.
  return CCloudTileRun(context, tile, algo, PerThreadCloudProfile(context, threadIndex, true))
      .Run(pointCount, outputPath);
}
