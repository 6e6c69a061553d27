#include "app/products/grids/AreaMask.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "app/products/grids/PolygonCover.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/CLocaleScope.h"
#include "platform/tools/GRV_PumpMessages.h"

namespace {

constexpr double kPixelsPerMaskPixel = 40.0;
constexpr double kLeastPixelsAlongLongerSide = 256.0;
constexpr double kMaximumMaskPixels = 16000000.0;
// Whatever the area's shape (a long thin box), the mask stays below this many pixels.
constexpr double kMaskPixelLimit = 4.0 * kMaximumMaskPixels;

// The mask pixel for a box of w x h: 40 GSD, finer for a small box, at least one GSD; coarser when
// 40 GSD would give more than about 16,000,000 pixels.
double MaskPixel(double w, double h, double gsd) {
  double pixel = std::clamp(std::max(w, h) / kLeastPixelsAlongLongerSide, gsd, kPixelsPerMaskPixel * gsd);
  const double nx = std::round(w / gsd), ny = std::round(h / gsd);
  if (std::floor(nx / kPixelsPerMaskPixel) * std::floor(ny / kPixelsPerMaskPixel) > kMaximumMaskPixels)
    pixel = std::sqrt(nx * ny / kMaximumMaskPixels) * gsd;
  const double pixels = (w / pixel + 3.0) * (h / pixel + 3.0);
  if (pixels > kMaskPixelLimit) pixel *= std::sqrt(pixels / kMaskPixelLimit);
  return pixel;
}

// The footprint's vertices in the mask's pixel coordinates (pixel (i, j) is [i, i + 1) x [j, j + 1)).
std::vector<cv::Point2d> FootprintInPixels(uint64_t footprint, const AreaMaskLayout& layout) {
  const double left = layout.geoTransform[0] - layout.pixel / 2,
               top = layout.geoTransform[3] + layout.pixel / 2;
  std::vector<cv::Point2d> vertices;
  const int count = CadPlineGetNumVers(footprint);
  for (int v = 0; v < count; ++v) {
    double x = 0.0, y = 0.0, z = 0.0;
    if (CadPlineGetVer(footprint, v, &x, &y, &z))
      vertices.emplace_back((x - left) / layout.pixel, (top - y) / layout.pixel);
  }
  return vertices;
}

}  // namespace

AreaMaskLayout ComputeAreaMaskLayout(double minX, double minY, double maxX, double maxY, double gsd) {
  AreaMaskLayout layout;
  const double w = maxX - minX, h = maxY - minY;
  if (!(gsd > 0.0) || !std::isfinite(gsd) || !(w >= 0.0) || !(h >= 0.0) || !std::isfinite(w) ||
      !std::isfinite(h))
    return layout;
  layout.pixel = MaskPixel(w, h, gsd);
  // Pixels 1 .. floor(w / pixel) + 1 reach past the box's far side; pixel 0 and the last one are the
  // ring outside it.
  layout.width = static_cast<int>(std::floor(w / layout.pixel)) + 3;
  layout.height = static_cast<int>(std::floor(h / layout.pixel)) + 3;
  const double p = layout.pixel;
  const double geoTransform[6] = {minX - p / 2, p, 0.0, maxY + p / 2, 0.0, -p};
  std::copy(geoTransform, geoTransform + 6, layout.geoTransform);
  return layout;
}

AreaMask BuildAreaMask(const CLadrimoDoc& document, const CReconstructionArea& area) {
  AreaMask mask;
  if (area.m_Polygon.GetSize() == 0) return mask;
  double minX = area.m_Polygon[0].X(), maxX = minX, minY = area.m_Polygon[0].Y(), maxY = minY;
  for (INT_PTR i = 1; i < area.m_Polygon.GetSize(); ++i) {
    minX = std::min(minX, area.m_Polygon[i].X());
    maxX = std::max(maxX, area.m_Polygon[i].X());
    minY = std::min(minY, area.m_Polygon[i].Y());
    maxY = std::max(maxY, area.m_Polygon[i].Y());
  }
  GRV_PumpMessages();
  mask.layout = ComputeAreaMaskLayout(minX, minY, maxX, maxY, document.m_GSD);
  if (mask.layout.width < 1 || mask.layout.height < 1) return mask;
  cv::Mat image(mask.layout.height, mask.layout.width, CV_8UC1, cv::Scalar(0));

  bool anyFootprint = false;
  for (INT_PTR i = 0; i < document.m_ImageOrder.GetSize(); ++i) {
    const CVorlImage* pictured = document.FindImage(document.m_ImageOrder[i]);
    if (!pictured || !pictured->m_hFootprint) continue;
    const std::vector<cv::Point2d> footprint = FootprintInPixels(pictured->m_hFootprint, mask.layout);
    if (footprint.size() < 3) continue;
    CoverPolygon(image, footprint, 255);
    anyFootprint = true;
  }
  if (!anyFootprint) return mask;
  cv::rectangle(image, cv::Point(0, 0), cv::Point(mask.layout.width - 1, mask.layout.height - 1),
                cv::Scalar(0), 1);
  mask.image = image;
  return mask;
}

bool WriteAreaMask(const AreaMask& mask, const std::filesystem::path& folder) {
  if (mask.image.empty()) return false;
  // Encoded in memory and written through a new file of ours renamed into place: a link found under
  // either name in the area folder is replaced, never written through.
  std::vector<uchar> encoded;
  try {
    if (!cv::imencode(".tif", mask.image, encoded)) return false;
  } catch (const cv::Exception&) {
    return false;
  }
  if (!WriteFileAtomically((folder / "AreaMap.tif").string(), std::string(encoded.begin(), encoded.end())))
    return false;
  const CLocaleScope numbers;  // a world file has decimal points whatever the user's locale
  const double* g = mask.layout.geoTransform;
  char world[512];
  std::snprintf(world, sizeof world, "%lf\n%lf\n%lf\n%lf\n%lf\n%lf\n", g[1], 0.0, 0.0, g[5], g[0], g[3]);
  WriteFileAtomically((folder / "AreaMap.tfw").string(), world);
  return true;
}
