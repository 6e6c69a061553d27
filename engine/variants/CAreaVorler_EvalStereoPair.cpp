// The stereo pair of a tile: its most vertical image (the master) and the master's best partner.
#include <cmath>
#include <memory>
#include <mutex>

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CDemUtils.h"
#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/TileContext.h"
#include "engine/reconstruction/TileFootprint.h"
#include "engine/variants/TileViewCandidates.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/tools/GRV_PumpMessages.h"

namespace {

// Finds the images that see a tile and names the best two. Each image with an orientation and a
// passport that sees a footprint corner is copied as a candidate with a verticality score; sorting
// puts the master first and OrderSlaves arranges the partners. EvalStereoPair reports the indices
// of the master and the first partner with a nonzero score.
bool StrictlyInside(const Wml::Point2<double>& pixel, int width, int height) {
  return pixel.X() > 0.0 && pixel.X() < width - 1 && pixel.Y() > 0.0 && pixel.Y() < height - 1;
}

bool SeesACorner(const imageStruct& image, const TileFootprint& footprint, bool rawPixels) {
  int width = 0, height = 0;
  image.pOrientation->GetRasterSize(width, height);
  for (const Wml::Point3<double>& corner : footprint.corners) {
    GRV_PumpMessages();
    Wml::Point2<double> pixel = image.pOrientation->Pt3dToPix(corner);
    // The passport is dereferenced unchecked, so callers must have tested it, as
    // CollectViewCandidates does.
    if (rawPixels) pixel = image.pPassport->IdealToRawPixel(pixel);
    if (StrictlyInside(pixel, width, height)) return true;
  }
  return false;
}

}  // namespace

int CollectViewCandidates(const CArray<imageStruct*>& images, const TileFootprint& footprint,
                          const ViewCandidateOptions& options, CArray<imageStruct>& candidates) {
  int added = 0;
  for (INT_PTR i = 0; i < images.GetSize(); ++i) {
    GRV_PumpMessages();
    const imageStruct* image = images[i];
    // Without both the image cannot be projected into, nor its windows be read as its pixels.
    if (!image || !image->pOrientation || !image->pPassport) continue;
    if (!SeesACorner(*image, footprint, options.rawPixels)) continue;
    const Wml::Point3<double>& n = image->pOrientation->GetN();
    const Wml::Point3<double>& c = footprint.centre;
    const double dx = n.X() - c.X(), dy = n.Y() - c.Y(), dz = n.Z() - c.Z();
    imageStruct candidate = *image;
    // The cosine of the angle between the vertical and the line from the tile centre to the
    // projection centre. Straight above gives 1; 300 aside and 400 up gives 400 / 500 = 0.8.
    candidate.score = dz / std::sqrt(dx * dx + dy * dy + dz * dz);
    // Otherwise the copy keeps the image's own index, which is what EvalStereoPair returns.
    if (options.areaPositions) candidate.index = static_cast<int32_t>(i);
    candidates.Add(candidate);
    ++added;
  }
  return added;
}

int CAreaVorler::EvalStereoPair(CvRect tile, int& master, int& slave) {
  return ::EvalStereoPair(MakeTileContext(), tile, master, slave);
}

// Returns 1 with both indices set, or 0 with both left at -1.
int EvalStereoPair(const TileContext& context, const CvRect& tile, int& master, int& slave) {
  master = slave = -1;
  TileFootprint footprint;
  {
    // The reference surface is one dataset that every tile thread reads.
    std::unique_ptr<CDemUtils> sampler;
    {
      std::lock_guard<std::mutex> lookup(CriticalSections::ReferenceLookup);
      std::lock_guard<std::mutex> read(CriticalSections::GdalRead);
      sampler = std::make_unique<CDemUtils>(context.reference);
    }
    if (!BuildTileFootprint(context, tile, *sampler, footprint, false)) return 0;
  }
  const CArray<imageStruct*>& images = *context.images;
  if (images.GetSize() == 0) return 0;

  ViewCandidateOptions options;
  options.rawPixels = true;
  CArray<imageStruct> candidates;
  if (CollectViewCandidates(images, footprint, options, candidates) < 2) return 0;
  SortImagesByScore(candidates, CompareImageScoreDescending);
  const int masterNumber = candidates[0].index;
  OrderSlaves(candidates, footprint.centre, context.params);

  const int m = context.params.multiView;
  // multiView counts the master too: 2 tries one partner, 3 tries candidates 1 and 2.
  if (m <= 1) return 0;
  for (int j = 1; j < m && j < candidates.GetSize(); ++j) {
    // A NaN score is not 0 either.
    if (candidates[j].score == 0.0) continue;
    master = masterNumber;
    slave = candidates[j].index;
    return 1;
  }
  return 0;
}
