// Compositing of one image into the overview mosaic.
#include "app/products/rasters/AddImageToPatchMosaic.h"

#include <gdal_priv.h>
#include <opencv2/core/core_c.h>
#include <vtkCellLocator.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "app/products/rasters/CProductFile.h"
#include "app/products/rasters/FrameViews.h"
#include "app/project/CVorlImage.h"
#include "platform/photogrammetry/GDALExtractROI.h"
#include "platform/tools/LocalPaths.h"

namespace {

constexpr int kBlock = kMosaicBlock;
constexpr int kThisImage = 32, kElsewhere = 64;

bool ReadReducedImage(const CVorlImage& image, int width, int height, cv::Mat& colour) {
  GDALDatasetUniquePtr file(OpenLocalRaster(image.m_Path));
  if (!file) return false;
  colour.create(height, width, CV_8UC3);
  IplImage header = cvIplImage(colour);
  return GDALExtractROI(file.get(), &header, nullptr, kExtractColour8, nullptr) != 0;
}

void MarkSeeds(const CVorlImage& image, const std::vector<Wml::Point3<double>>& seeds, double s, int square,
               cv::Mat& inner) {
  inner.setTo(0);
  const int half = square / 2;
  for (const Wml::Point3<double>& seed : seeds) {
    const Wml::Point2<double> p = ProjectIntoFrameImage(image, seed);
    if (!std::isfinite(p.X()) || !std::isfinite(p.Y())) continue;
    const double x = std::trunc(std::trunc(p.X()) / s - half), y = std::trunc(std::trunc(p.Y()) / s - half);
    if (x >= 0 && y >= 0 && x + square <= inner.cols - 1 && y + square <= inner.rows - 1)
      inner(cv::Rect(int(x), int(y), square, square)).setTo(255);
  }
}

// The ground hit of a full-resolution pixel's ray; false on a miss.
bool RayHit(const CVorlImage& image, const PatchMosaicGeometry& geometry, double column, double row,
            double hit[3]) {
  const Wml::Vector3<double> d = FrameImageRay(image, Wml::Point2<double>(column, row));
  const Wml::Point3<double>& c = image.m_Orientation.GetN();
  double from[3] = {c.X() - geometry.cx, c.Y() - geometry.cy, c.Z()};
  double to[3] = {from[0] + 1e6 * d.X(), from[1] + 1e6 * d.Y(), from[2] + 1e6 * d.Z()};
  double t = 0.0, parametric[3];
  int subId = 0;
  if (!geometry.ground->IntersectWithLine(from, to, 0.001, t, hit, parametric, subId)) return false;
  hit[0] += geometry.cx;
  hit[1] += geometry.cy;
  return true;
}

// Rounds down or up to a multiple of 64 (within the int range: the mosaic is at most 65536 a side).
int Floor64(double value) {
  return static_cast<int>(std::floor(std::clamp(value, -1e9, 1e9) / kBlock)) * kBlock;
}
int Ceil64(double value) {
  return static_cast<int>(std::ceil(std::clamp(value, -1e9, 1e9) / kBlock)) * kBlock;
}

bool ReadWindow(GDALDataset& mosaic, const cv::Rect& window, cv::Mat& buffer, GDALRWFlag direction) {
  if (direction == GF_Read) buffer.create(window.height, window.width, CV_8UC3);
  for (int band = 1; band <= 3; ++band) {
    // byte 0 <-> band 3, byte 1 <-> band 2, byte 2 <-> band 1
    if (mosaic.GetRasterBand(band)->RasterIO(direction, window.x, window.y, window.width, window.height,
                                             buffer.data + (3 - band), window.width, window.height, GDT_Byte,
                                             3, static_cast<GSpacing>(buffer.step[0])) != CE_None) {
      return false;
    }
  }
  return true;
}

// The watershed's markers of the reduced image (wi x hi): the grown squares of the seeds that fall
// on it are this image's, a ring around them undecided, the rest elsewhere.
void PlaceMarkers(const CVorlImage& image, const std::vector<Wml::Point3<double>>& seeds, double s, int wi,
                  int hi, PatchMosaicWork& work) {
  if (work.inner.cols != wi || work.inner.rows != hi) {
    work.inner.create(hi, wi, CV_8U);
    work.markers.create(hi, wi, CV_32S);
  }
  const MosaicSeedGeometry seed = MosaicSeedGeometryFor(wi, hi);
  MarkSeeds(image, seeds, s, seed.square, work.inner);
  cv::dilate(work.inner, work.inner, cv::Mat(), cv::Point(-1, -1), seed.growth);
  cv::dilate(work.inner, work.outer, cv::Mat(), cv::Point(-1, -1), seed.growth);
  work.markers.setTo(kElsewhere);
  work.markers.setTo(0, work.outer);
  work.markers.setTo(kThisImage, work.inner);
}

// The bounding box of the region's pixels, its last column at x + width and its last row at
// y + height; false when the region has none.
bool RegionBox(const cv::Mat& region, cv::Rect& box) {
  int minX = region.cols, maxX = 0, minY = region.rows, maxY = 0;
  for (int r = 0; r < region.rows; ++r) {
    const uchar* row = region.ptr<uchar>(r);
    for (int c = 0; c < region.cols; ++c) {
      if (!row[c]) continue;
      minX = std::min(minX, c), maxX = std::max(maxX, c), minY = std::min(minY, r), maxY = std::max(maxY, r);
    }
  }
  if (minX > maxX) return false;
  box = cv::Rect(minX, minY, maxX - minX, maxY - minY);
  return true;
}

// The ground rectangle (project coordinates) of a region.
struct GroundWindow {
  double min[2] = {1e11, 1e11}, max[2] = {-1e11, -1e11};
};

// The ground window of the region's box (reduced pixels, scale s) from the rays of its corners;
// false when a corner's ray misses the ground.
bool RegionGroundWindow(const CVorlImage& image, const PatchMosaicGeometry& geometry, const cv::Rect& box,
                        double s, GroundWindow& ground) {
  const int minX = box.x, minY = box.y, maxX = box.x + box.width, maxY = box.y + box.height;
  const double corners[4][2] = {
      {minX * s, minY * s}, {maxX * s, minY * s}, {maxX * s, maxY * s}, {minX * s, maxY * s}};
  for (const auto& corner : corners) {
    double hit[3];
    if (!RayHit(image, geometry, corner[0], corner[1], hit)) return false;
    for (int k = 0; k < 2; ++k) {
      ground.min[k] = std::min(ground.min[k], hit[k]);
      ground.max[k] = std::max(ground.max[k], hit[k]);
    }
  }
  return true;
}

// The window in mosaic pixels, clipped to the mosaic: from the block that holds the region's first
// pixel to the end of the block that holds its last, so that the blocks at the region's edges are
// in it. Composited when there is a window of at least a block a side.
MosaicImageResult MosaicWindow(const PatchMosaicGeometry& geometry, const GroundWindow& ground,
                               cv::Rect& window) {
  int x0 = Floor64((ground.min[0] - geometry.cx - geometry.xmin) / geometry.g);
  int y0 = Floor64((ground.max[1] - geometry.cy - geometry.ymax) / -geometry.g);
  if (x0 >= geometry.width || y0 >= geometry.height) return MosaicImageResult::OutsideMosaic;
  const int x1 = std::min(Ceil64((ground.max[0] - geometry.cx - geometry.xmin) / geometry.g), geometry.width);
  const int y1 =
      std::min(Ceil64((ground.min[1] - geometry.cy - geometry.ymax) / -geometry.g), geometry.height);
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  const int w = x1 - x0, h = y1 - y0;
  if (w < kBlock || h < kBlock) return MosaicImageResult::WindowTooSmall;
  window = cv::Rect(x0, y0, w, h);
  return MosaicImageResult::Composited;
}

// Warps the region's colours (reduced image, scale s) onto each block of the window with a corner
// on the region, blended into buffer (the window's pixels).
void DrawRegionBlocks(const PatchMosaicGeometry& geometry, const CVorlImage& image, const cv::Mat& region,
                      const cv::Mat& colour, double s, const cv::Rect& window, cv::Mat& buffer) {
  const int x0 = window.x, y0 = window.y, w = window.width, h = window.height;
  const int wi = region.cols, hi = region.rows;
  cv::Mat tile(kBlock, kBlock, CV_8UC3), result;
  const cv::Point2f tilePoints[4] = {{0, 64}, {0, 0}, {64, 0}, {64, 64}};
  for (int row = y0; row < y0 + h; row += kBlock) {
    for (int col = x0; col < x0 + w; col += kBlock) {
      const double X = geometry.xmin + (col + 32) * geometry.g, Y = geometry.ymax - (row + 32) * geometry.g;
      double Z = 0.0;
      if (!GroundHeightAt(geometry, X, Y, Z)) continue;
      const double px = X + geometry.cx, py = Y + geometry.cy, half = 32 * geometry.g;
      const double ground[4][2] = {
          {px - half, py - half}, {px - half, py + half}, {px + half, py + half}, {px + half, py - half}};
      // A block is taken when a corner falls on the region. Its pixels that fall outside the image
      // or the region warp to black, count as uncovered and keep what the mosaic holds there, so
      // the blocks along the footprints' edges are filled as far as the image reaches.
      cv::Point2f projected[4];
      bool onRegion = false;
      for (int k = 0; k < 4; ++k) {
        const Wml::Point2<double> p =
            ProjectIntoFrameImage(image, Wml::Point3<double>(ground[k][0], ground[k][1], Z));
        projected[k] = cv::Point2f(static_cast<float>(p.X() / s), static_cast<float>(p.Y() / s));
        const bool inside = projected[k].x >= 0 && projected[k].y >= 0 && projected[k].x <= wi - 1 &&
                            projected[k].y <= hi - 1;
        if (inside) onRegion = onRegion || region.at<uchar>(int(projected[k].y), int(projected[k].x));
      }
      if (!onRegion) continue;
      const int tx = col - x0, ty = row - y0;
      if (tx < 0 || ty < 0 || tx + kBlock > w || ty + kBlock > h) continue;
      cv::warpPerspective(colour, tile, cv::getPerspectiveTransform(projected, tilePoints), tile.size(),
                          cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
      cv::Mat square = buffer(cv::Rect(tx, ty, kBlock, kBlock));
      BlendMosaicTile(tile, square.clone(), result);
      result.copyTo(square);
    }
  }
}

}  // namespace

MosaicSeedGeometry MosaicSeedGeometryFor(int width, int height) {
  const double share = std::min(1.0, std::min(width, height) / double(kSeedReferenceSide));
  const int growth = std::max(1, static_cast<int>(std::lround(kSeedGrowth * share)));
  return {std::max(2, 2 * growth), growth};
}

void BlendMosaicTile(const cv::Mat& tile, const cv::Mat& old, cv::Mat& result) {
  cv::Mat coverage(tile.size(), CV_8U);
  for (int r = 0; r < tile.rows; ++r) {
    for (int c = 0; c < tile.cols; ++c) {
      const cv::Vec3b& p = tile.at<cv::Vec3b>(r, c);
      coverage.at<uchar>(r, c) = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2] > 1.0 ? 255 : 0;
    }
  }
  const int covered = cv::countNonZero(coverage);
  if (covered == tile.rows * tile.cols) {
    tile.copyTo(result);
    return;
  }
  cv::erode(coverage, coverage, cv::Mat(), cv::Point(-1, -1), 2);
  cv::Mat distance, weight;
  cv::distanceTransform(coverage, distance, cv::DIST_L2, 3);
  distance.convertTo(weight, CV_8U, 30.0);
  result.create(tile.size(), CV_8UC3);
  for (int r = 0; r < tile.rows; ++r) {
    for (int c = 0; c < tile.cols; ++c) {
      const float a = 1.0f - weight.at<uchar>(r, c) / 255.0f;
      for (int k = 0; k < 3; ++k) {
        result.at<cv::Vec3b>(r, c)[k] =
            cv::saturate_cast<uchar>(std::trunc(old.at<cv::Vec3b>(r, c)[k] * a) +
                                     std::trunc(tile.at<cv::Vec3b>(r, c)[k] * (1.0f - a)));
      }
    }
  }
}

MosaicImageResult AddImageToPatchMosaic(GDALDataset& mosaic, const PatchMosaicGeometry& geometry,
                                        const CVorlImage& image,
                                        const std::vector<Wml::Point3<double>>& seeds, double s,
                                        PatchMosaicWork& work) {
  const int wi = static_cast<int>(std::lround(image.m_Orientation.GetRasterWidth() / s));
  const int hi = static_cast<int>(std::lround(image.m_Orientation.GetRasterHeight() / s));
  if (wi < 1 || hi < 1) return MosaicImageResult::Unreadable;
  PlaceMarkers(image, seeds, s, wi, hi, work);
  if (!ReadReducedImage(image, wi, hi, work.colour)) return MosaicImageResult::Unreadable;

  // The seam, and the region's bounding box.
  cv::watershed(work.colour, work.markers);
  const cv::Mat region = work.markers == kThisImage;
  cv::Rect box;
  if (!RegionBox(region, box)) return MosaicImageResult::EmptyRegion;
  GroundWindow ground;
  if (!RegionGroundWindow(image, geometry, box, s, ground)) return MosaicImageResult::NoGroundWindow;
  work.colour.setTo(cv::Scalar::all(0), ~region);

  cv::Rect window;
  const MosaicImageResult placed = MosaicWindow(geometry, ground, window);
  if (placed != MosaicImageResult::Composited) return placed;
  cv::Mat buffer;
  if (!ReadWindow(mosaic, window, buffer, GF_Read)) return MosaicImageResult::Unreadable;
  DrawRegionBlocks(geometry, image, region, work.colour, s, window, buffer);
  // A full disk shows only when the cached blocks are written.
  if (!ReadWindow(mosaic, window, buffer, GF_Write) || !CProductFile::Flush(mosaic))
    return MosaicImageResult::WriteFailed;
  return MosaicImageResult::Composited;
}
