#include "app/products/grids/AreaMask.h"

#include <cmath>
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc/CLocaleScope.h"
#include "platform/tools/GRV_PumpMessages.h"

namespace {

constexpr double kPixelsPerMaskPixel = 40.0;
constexpr double kMaximumMaskPixels = 16000000.0;

}  // namespace

AreaMaskLayout ComputeAreaMaskLayout(double minX, double minY, double maxX, double maxY, double gsd) {
  AreaMaskLayout layout;
  const double w = maxX - minX, h = maxY - minY;
  if (!(gsd > 0.0)) return layout;
  const double nx = std::round(w / gsd), ny = std::round(h / gsd);
  double factor = kPixelsPerMaskPixel;
  if (std::floor(nx / kPixelsPerMaskPixel) * std::floor(ny / kPixelsPerMaskPixel) > kMaximumMaskPixels)
    factor = std::sqrt(nx * ny / kMaximumMaskPixels);
  layout.pixel = factor * gsd;
  layout.width = static_cast<int>(w / layout.pixel);
  layout.height = static_cast<int>(h / layout.pixel);
  const double geoTransform[6] = {minX, layout.pixel, 0.0, maxY, 0.0, -layout.pixel};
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
  // An area narrower than one mask pixel gets no mask: the area polygon alone bounds its grid.
  if (mask.layout.width < 1 || mask.layout.height < 1) return mask;
  mask.image = cv::Mat(mask.layout.height, mask.layout.width, CV_8UC1, cv::Scalar(0));

  const double pixel = mask.layout.pixel;
  for (INT_PTR i = 0; i < document.m_ImageOrder.GetSize(); ++i) {
    const CVorlImage* image = document.FindImage(document.m_ImageOrder[i]);
    if (!image || !image->m_hFootprint) continue;
    std::vector<cv::Point> outline;
    const int vertices = CadPlineGetNumVers(image->m_hFootprint);
    for (int v = 0; v < vertices; ++v) {
      double x = 0.0, y = 0.0, z = 0.0;
      if (!CadPlineGetVer(image->m_hFootprint, v, &x, &y, &z)) continue;
      outline.emplace_back(static_cast<int>(std::lround((x - minX) / pixel)),
                           static_cast<int>(std::lround((y - maxY) / -pixel)));
    }
    if (outline.size() < 3) continue;
    const cv::Point* points = outline.data();
    const int count = static_cast<int>(outline.size());
    cv::fillPoly(mask.image, &points, &count, 1, cv::Scalar(255), cv::LINE_8);
  }
  cv::rectangle(mask.image, cv::Point(0, 0), cv::Point(mask.layout.width - 1, mask.layout.height - 1),
                cv::Scalar(0), 1);
  return mask;
}

bool WriteAreaMask(const AreaMask& mask, const std::filesystem::path& folder) {
  if (mask.image.empty()) return false;
  bool written = false;
  try {
    written = cv::imwrite((folder / "AreaMap.tif").string(), mask.image);
  } catch (const cv::Exception&) {
    written = false;
  }
  if (!written) return false;
  if (std::FILE* world = std::fopen((folder / "AreaMap.tfw").c_str(), "w")) {
    const CLocaleScope numbers;  // a world file has decimal points whatever the user's locale
    const double* g = mask.layout.geoTransform;
    std::fprintf(world, "%lf\n%lf\n%lf\n%lf\n%lf\n%lf\n", g[1], 0.0, 0.0, g[5], g[0], g[3]);
    std::fclose(world);
  }
  return true;
}
