// The records of the DSM-tile variants: the reference pipeline's, and each variant's differences.
#include <algorithm>

#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/TileContext.h"
#include "engine/reconstruction/pipelines/CFrameTileRun.h"
#include "engine/variants/VariantProfile.h"

namespace {

constexpr int kMatcherStep = 16;
// The reference pipeline's automatic disparity count.
constexpr int kReferenceDisparityCount = 256;
// The disparity count of the variants that size it from the tile: this share of the tile size.
constexpr double kTileDisparityShare = 0.32;
// The reference pipeline's StereoSGBM speckle filter.
constexpr int kSpeckleWindowSize = 0;
constexpr int kSpeckleRange = 8;

// The frame pipelines' rule with margins on both sides and the given automatic count.
DisparityRule VariantRule(int automaticCount) {
  DisparityRule rule;
  rule.belowMargin = 16;
  rule.aboveMargin = 16;
  rule.automaticCount = automaticCount;
  rule.maxCount = 0;
  return rule;
}

SgbmMatchSettings VariantSgbm(const TileContext& context, int automaticCount) {
  SgbmMatchSettings sgbm;
  sgbm.windowSize = context.params.windowSize;
  sgbm.disparity = context.params.disparity;
  sgbm.rule = VariantRule(automaticCount);
  sgbm.speckleWindowSize = kSpeckleWindowSize;
  sgbm.speckleRange = kSpeckleRange;
  return sgbm;
}

}  // namespace

int TileDisparityCount(int tileSize) {
  const int count = static_cast<int>(tileSize * kTileDisparityShare);
  return (count + kMatcherStep - 1) / kMatcherStep * kMatcherStep;
}

VariantProfile ReferenceProfile(const TileContext& context, int referenceCopy) {
  VariantProfile profile;
  profile.referenceCopy = referenceCopy;
  profile.coverageMask = true;
  profile.tooFewPointsEndsTile = true;
  profile.images = VariantImageSource::kCallDatasets;
  profile.sgbm = VariantSgbm(context, kReferenceDisparityCount);
  // The rectification's window size is the reduced one; the pair rectification is serialised.
  profile.rectifier.reducedRectifySize = true;
  profile.rectifier.rectificationLock = &CriticalSections::PairRectification;
  profile.raster = TileRasterSettings(context, false);
  profile.raster.nearestDisparityTest = true;
  profile.raster.triangulator = PairTriangulator::kVtkAlpha;
  return profile;
}

VariantProfile RdsmProfile(const TileContext& context, int referenceCopy, bool withPairFiles) {
  VariantProfile profile = ReferenceProfile(context, referenceCopy);
  profile.output = VariantOutput::kRdsm;
  if (withPairFiles) {
    // Less cleaned data: no spike cleaning or hole filling, no least point count, no outlier removal.
    profile.pairFiles = true;
    profile.raster.cleanDisparity = false;
    profile.raster.removeOutliers = false;
  }
  return profile;
}

VariantProfile RowParallelProfile(const TileContext& context, bool imageCache, int rowThreads,
                                  const VariantTimers& timers) {
  VariantProfile profile = ReferenceProfile(context, 0);
  profile.images = imageCache ? VariantImageSource::kAreaCache : VariantImageSource::kCallDatasets;
  // No coverage mask, no test of the nearest pixel's disparity, no critical section.
  profile.coverageMask = false;
  profile.raster.nearestDisparityTest = false;
  profile.rectifier.rectificationLock = nullptr;
  profile.sgbm.rowThreads = std::max(1, rowThreads);
  profile.raster.rowThreads = std::max(1, rowThreads);
  profile.timers = timers;
  profile.sgbm.matchSeconds = timers.match;
  return profile;
}

VariantProfile LockGuardedProfile(const TileContext& context, std::mutex* rectificationLock,
                                  std::mutex* holeFillingLock, std::mutex* rasterisationLock) {
  VariantProfile profile = ReferenceProfile(context, 0);
  profile.images = VariantImageSource::kAreaCache;
  profile.coverageMask = false;
  profile.tooFewPointsEndsTile = false;
  profile.sgbm = VariantSgbm(context, TileDisparityCount(context.params.tileSize));
  profile.sgbm.channel = context.grayChannel;
  profile.rectifier.rectificationLock = rectificationLock;
  profile.raster.nearestDisparityTest = false;
  profile.raster.triangulator = PairTriangulator::kDelvane;
  profile.raster.holeFillingLock = holeFillingLock;
  profile.raster.rasterisationLock = rasterisationLock;
  return profile;
}

VariantProfile PairParallelProfile(const TileContext& context, bool rpcImages, int pairThreads) {
  VariantProfile profile =
      LockGuardedProfile(context, &CriticalSections::PairRectification, &CriticalSections::HoleFilling,
                         &CriticalSections::Rasterisation);
  profile.rpcImages = rpcImages;
  profile.pairRun = VariantPairRun::kParallel;
  profile.pairThreads = std::max(1, pairThreads);
  // The rectification takes the full-resolution window size; -4 selects the percentile filter.
  profile.rectifier.reducedRectifySize = false;
  profile.raster.outliers = OutlierRuleFromSetting(context.params.outlierMinPoints, true);
  return profile;
}

VariantProfile CensusProfile(const TileContext& context) {
  VariantProfile profile;
  profile.images = VariantImageSource::kAreaCache;
  profile.matcher = VariantMatcher::kCensus;
  profile.tooFewPointsEndsTile = false;
  profile.rectifier.rectificationLock = &CriticalSections::PairRectification;
  profile.raster = TileRasterSettings(context, true);
  profile.raster.holeFillingLock = &CriticalSections::HoleFilling;
  profile.raster.rasterisationLock = &CriticalSections::Rasterisation;
  return profile;
}
