// The images that see a tile, scored by how steeply they look down on its centre: how the cloud
// pipelines and the stereo-pair evaluation choose a tile's master image (the best score) before
// they rank its partners (OrderSlaves, TileFootprint.h).
#pragma once

#include "engine/reconstruction/CAreaVorler.h"

struct TileContext;
struct TileFootprint;

struct ViewCandidateOptions {
  // Pass each projected corner through the camera passport's ideal-to-raw pixel mapping before
  // it is tested (the orientations are built without lens distortion, the rasters are raw).
  bool rawPixels = false;
  // Give each candidate its position in the area's image list as its index (the key of the
  // pipelines' image caches) instead of the project's image number.
  bool areaPositions = false;
};

// Appends to `candidates` a copy of every image of `images`, in list order, that has an
// orientation and a camera passport and sees one of the footprint's four corners strictly inside
// its raster (0 < column < width - 1 and 0 < row < height - 1, width and height of its
// orientation); its score is the height component of the unit vector from the tile centre to its
// projection centre (1 looking straight down). Pumps messages once per image and per corner.
// Returns the number appended. The image records are only read.
int CollectViewCandidates(const CArray<imageStruct*>& images, const TileFootprint& footprint,
                          const ViewCandidateOptions& options, CArray<imageStruct>& candidates);

// The stereo pair of a tile of the context's area, as CAreaVorler::EvalStereoPair describes it:
// 1 with the master's and the slave's image numbers, or 0 with both -1. Corner heights come from
// the context's reference dataset alone, read under the ReferenceLookup and GdalRead sections.
// Only reads the context; threads may call it at once.
int EvalStereoPair(const TileContext& context, const CvRect& tile, int& master, int& slave);
