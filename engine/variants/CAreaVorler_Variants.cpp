// The DSM-tile variant pipelines of the area reconstructor: each runs CVariantTileRun with its
// record (VariantProfiles.cpp) on the calling thread, on the area's tile context.
#include <omp.h>

#include <opencv2/core/utility.hpp>

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/TileContext.h"
#include "engine/reconstruction/stages/CTileTrace.h"
#include "engine/variants/CVariantTileRun.h"

namespace {

int RunOnCaller(const TileContext& context, const CvRect& tile, RectificationAlgo algo,
                const VariantProfile& profile, int* pointCount, CString& resultPath) {
  // The caller's thread pumps its messages (GRV_PumpMessages does nothing off the user-interface thread).
  CTileTrace trace(nullptr, cv::getTickCount(), true, nullptr, 0);
  // The exported pipelines answer 1 or 0; why a tile failed is the tile loops' to log.
  return CVariantTileRun(context, tile, algo, profile, trace).Run(pointCount, resultPath).IsOk() ? 1 : 0;
}

// The team of a pipeline that forks its own: every thread OpenMP offers, one inside a running team.
int OwnTeamThreads() { return omp_in_parallel() ? 1 : omp_get_max_threads(); }

}  // namespace

int CAreaVorler::ProcessTile_Jurla_Parallel_3(int threadIndex, int, CvRect tile, int, int* pointCount,
                                              RectificationAlgo algo, CString& resultPath) {
  const TileContext context = MakeTileContext();
  return RunOnCaller(context, tile, algo, RdsmProfile(context, threadIndex, false), pointCount, resultPath);
}

int CAreaVorler::ProcessTile_Jurla_Parallel_4(int threadIndex, int, CvRect tile, int, int* pointCount,
                                              RectificationAlgo algo, CString& resultPath) {
  const TileContext context = MakeTileContext();
  return RunOnCaller(context, tile, algo, RdsmProfile(context, threadIndex, true), pointCount, resultPath);
}

int CAreaVorler::ProcessTile_Jurla_Parallel_5(int threadIndex, int, CvRect tile, int, int* pointCount,
                                              RectificationAlgo algo, CString& resultPath) {
  const TileContext context = MakeTileContext();
  return RunOnCaller(context, tile, algo, ReferenceProfile(context, threadIndex), pointCount, resultPath);
}

int CAreaVorler::ProcessTile_Jurla_Parallel_5_1(CvRect tile, int, int* pointCount, RectificationAlgo algo,
                                                CString& resultPath, double* totalSeconds,
                                                double* readSeconds, double* matchSeconds) {
  VariantTimers timers;
  timers.total = totalSeconds;
  timers.read = readSeconds;
  timers.match = matchSeconds;
  const TileContext context = MakeTileContext();
  return RunOnCaller(context, tile, algo, RowParallelProfile(context, false, OwnTeamThreads(), timers),
                     pointCount, resultPath);
}

int CAreaVorler::ProcessTile_Jurla_Parallel_5_2(CvRect tile, int, int* pointCount, RectificationAlgo algo,
                                                CString& resultPath, double* totalSeconds,
                                                double* readSeconds, double* cacheSeconds,
                                                double* matchSeconds) {
  VariantTimers timers;
  timers.total = totalSeconds;
  timers.read = readSeconds;
  timers.cache = cacheSeconds;
  timers.match = matchSeconds;
  const TileContext context = MakeTileContext();
  return RunOnCaller(context, tile, algo, RowParallelProfile(context, true, OwnTeamThreads(), timers),
                     pointCount, resultPath);
}

int CAreaVorler::ProcessTile_Jurla_Parallel_5_3(CvRect tile, int, int* pointCount, RectificationAlgo algo,
                                                CString& resultPath) {
  const TileContext context = MakeTileContext();
  return RunOnCaller(context, tile, algo, PairParallelProfile(context, false, OwnTeamThreads()), pointCount,
                     resultPath);
}

int CAreaVorler::ProcessTile_Jurla_Parallel_5_3_RPC(CvRect tile, int, int* points, RectificationAlgo algo,
                                                    CString& outputPath) {
  const TileContext context = MakeTileContext();
  return RunOnCaller(context, tile, algo, PairParallelProfile(context, true, OwnTeamThreads()), points,
                     outputPath);
}

int CAreaVorler::ProcessTile_Jurla_Parallel_5_4(CvRect tile, int, int* pointCount, RectificationAlgo algo,
                                                CString& resultPath, std::mutex* /*imageCopyLock*/,
                                                std::mutex* /*imageReadLock*/, std::mutex* rectificationLock,
                                                std::mutex* holeFillingLock, std::mutex* rasterisationLock) {
  // The windows are copied and read out of the reconstructor's image cache, which every call on
  // this reconstructor shares, under the library's ImageCopy and GdalRead sections: a caller's own
  // lock could not keep another caller off the same image, so the first two locks are not taken.
  const TileContext context = MakeTileContext();
  return RunOnCaller(context, tile, algo,
                     LockGuardedProfile(context, rectificationLock, holeFillingLock, rasterisationLock),
                     pointCount, resultPath);
}

int CAreaVorler::ProcessTile_Jurla_Parallel_7_1(CvRect tile, int, int* pointCount, RectificationAlgo algo,
                                                CString& resultPath) {
  const TileContext context = MakeTileContext();
  return RunOnCaller(context, tile, algo, CensusProfile(context), pointCount, resultPath);
}
