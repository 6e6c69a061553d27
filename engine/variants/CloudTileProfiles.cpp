// The records of the cloud-writing tile pipelines: the serial pipeline's, and each twin's
// differences from it.
#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/TileContext.h"
#include "engine/reconstruction/pipelines/CFrameTileRun.h"
#include "engine/variants/CloudTileProfile.h"

namespace {

// The automatic disparity count of the cloud pipelines: the fixed range -128 .. 127 of the serial
// pipeline when no offset is measured, and the least count of the twins.
constexpr int kAutomaticCount = 256;
// Pixels searched beyond the measured offsets, on each side.
constexpr int kOffsetMargin = 16;
// Windows narrower or lower than this (after reduction) are not matched.
constexpr int kLeastWindow = 16;
// The 13 x 13 block around a sample's rectified pixel: inside the image and with content.
constexpr int kBlockRadius = 6;
// The twins reject a sample when more than this many disparities of that block are out of range.
constexpr int kMostOutOfRange = 21;

}  // namespace

CloudTileProfile SerialCloudProfile(const TileContext& context) {
  const Reconstruction_Parameters& params = context.params;
  CloudTileProfile profile;
  profile.sgbm.windowSize = params.windowSize;
  profile.sgbm.disparity = params.disparity;
  profile.sgbm.rule.belowMargin = kOffsetMargin;
  profile.sgbm.rule.aboveMargin = kOffsetMargin;
  profile.sgbm.rule.automaticCount = kAutomaticCount;
  profile.sgbm.rule.maxCount = 0;
  profile.sgbm.rule.widthFallback = false;
  profile.sgbm.rule.widenDefault = false;
  profile.sgbm.disp12MaxDiff = 2;
  profile.sgbm.uniquenessRatio = 10;
  profile.sgbm.speckleWindowSize = 40;
  profile.sgbm.speckleRange = 8;
  profile.sgbm.refuseWideRange = true;
  profile.rectifier.reducedRectifySize = true;
  profile.rectifier.minReducedWindow = kLeastWindow;
  profile.raster = TileRasterSettings(context, false);
  profile.raster.contentBlockRadius = kBlockRadius;
  return profile;
}

CloudTileProfile ReferenceTwinProfile(const TileContext& context) {
  CloudTileProfile profile = SerialCloudProfile(context);
  profile.meshHeights = true;
  profile.areaClip = false;
  // Unmeasured offsets: a sixth of the rectified width, at least 256 (256 / (0.75 f) when reduced);
  // the setting -1 widens narrower ranges to 256; no test against the width.
  profile.sgbm.rule.widthFallback = true;
  profile.sgbm.rule.widenDefault = true;
  profile.sgbm.refuseWideRange = false;
  // Left-right check and speckle filter off, a lower uniqueness ratio.
  profile.sgbm.disp12MaxDiff = -1;
  profile.sgbm.uniquenessRatio = 5;
  profile.sgbm.speckleWindowSize = 0;
  profile.raster.maxOutOfRangeNeighbours = kMostOutOfRange;
  return profile;
}

CloudTileProfile PerThreadCloudProfile(const TileContext& context, int threadIndex, bool pairClouds) {
  CloudTileProfile profile = ReferenceTwinProfile(context);
  profile.workingCopy = true;
  profile.referenceCopy = threadIndex;
  profile.reports = false;
  profile.rankInTileSection = true;
  profile.statisticalCleaning = true;
  profile.pairClouds = pairClouds;
  // The pair rectification keeps state in statics: serialised across the tiles that run at once.
  profile.rectifier.rectificationLock = &CriticalSections::PairRectification;
  return profile;
}
