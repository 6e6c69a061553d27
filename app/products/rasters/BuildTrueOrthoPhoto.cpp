// The true orthophoto of an area.
#include "app/products/rasters/BuildTrueOrthoPhoto.h"

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numeric>
#include <opencv2/core.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "app/common/SessionLog.h"
#include "app/products/rasters/CProductFile.h"
#include "app/products/rasters/FrameViews.h"
#include "app/products/rasters/ImageCentreIndex.h"
#include "app/products/rasters/ImagesInOrder.h"
#include "app/products/rasters/RpcViews.h"
#include "app/products/rasters/WorldFile.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "engine/clouds/GridTypes.h"
#include "engine/reconstruction/SharedFlag.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc/CProgressCtrl.h"
#include "platform/mfc/TProgressTimeToComplete.h"
#include "platform/photogrammetry/GDALExtractROI.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "platform/tools/LocalPaths.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned char kValid = 255;

// The DSM cells under one block, sampled as CCellCornerSurfaceSampler::GetDEMHeight samples: the
// nearest cell (column and row rounded, halves to even), -9999 outside the DSM.
class CDsmWindow {
 public:
  CDsmWindow(GDALDataset& dsm, const double gt[6]) : m_dsm(dsm) { std::copy(gt, gt + 6, m_gt); }

  bool Load(double xmin, double ymax, double xmax, double ymin) {
    const double c0 = std::floor((xmin - m_gt[0]) / m_gt[1]) - 1,
                 c1 = std::ceil((xmax - m_gt[0]) / m_gt[1]) + 1;
    const double r0 = std::floor((ymax - m_gt[3]) / m_gt[5]) - 1,
                 r1 = std::ceil((ymin - m_gt[3]) / m_gt[5]) + 1;
    const int width = m_dsm.GetRasterXSize(), height = m_dsm.GetRasterYSize();
    m_c0 = static_cast<int>(std::clamp(std::min(c0, c1), 0.0, double(width)));
    m_r0 = static_cast<int>(std::clamp(std::min(r0, r1), 0.0, double(height)));
    m_w = static_cast<int>(std::clamp(std::max(c0, c1), 0.0, double(width - 1))) - m_c0 + 1;
    m_h = static_cast<int>(std::clamp(std::max(r0, r1), 0.0, double(height - 1))) - m_r0 + 1;
    if (m_w <= 0 || m_h <= 0) {
      m_w = m_h = 0;
      return true;
    }
    m_cells.resize(static_cast<std::size_t>(m_w) * m_h);
    return m_dsm.GetRasterBand(1)->RasterIO(GF_Read, m_c0, m_r0, m_w, m_h, m_cells.data(), m_w, m_h,
                                            GDT_Float32, 0, 0) == CE_None;
  }

  double Height(double x, double y) const {
    const double u = std::nearbyint((x - m_gt[0]) / m_gt[1]) - m_c0;
    const double v = std::nearbyint((y - m_gt[3]) / m_gt[5]) - m_r0;
    if (!(u >= 0 && v >= 0 && u < m_w && v < m_h)) return kNoDataHeight;
    return m_cells[static_cast<std::size_t>(v) * m_w + static_cast<std::size_t>(u)];
  }

 private:
  GDALDataset& m_dsm;
  double m_gt[6];
  int m_c0 = 0, m_r0 = 0, m_w = 0, m_h = 0;
  std::vector<float> m_cells;
};

// One block of the output: its colours (blue, green, red), which pixels hold a colour, and the
// ground point of each pixel (height -9999 where the DSM has none).
struct OrthoBlock {
  int col0 = 0, row0 = 0;
  cv::Mat colour, valid;
  std::vector<Wml::Point3<double>> ground;
};

// One block's pixels that chose one image, with their projections into it.
struct ImagePixels {
  std::vector<int> pixels;  // j * blockWidth + i
  std::vector<cv::Point2d> projections;
};

// Where the frame image shows the ground point, in the pixels of its file (the raw frame); +inf when
// the camera does not see it.
cv::Point2d Project(const CVorlImage& image, const Wml::Point3<double>& ground) {
  const Wml::Point2<double> p = ProjectIntoFrameImage(image, ground);
  return cv::Point2d(p.X(), p.Y());
}

// Whether the pixel lies on the image, where a colour can be read.
bool OnImage(const CVorlImage& image, const cv::Point2d& p) {
  return p.x >= 0 && p.y >= 0 && p.x <= image.m_Width - 1 && p.y <= image.m_Height - 1;
}

// Colours the block's pixels that chose the image (none where the image cannot give a colour).
void ColourFromImage(const CVorlImage& image, const ImagePixels& chosen, OrthoBlock& block) {
  double umin = 1e300, vmin = 1e300, umax = -1e300, vmax = -1e300;
  for (const cv::Point2d& p : chosen.projections) {
    if (!OnImage(image, p)) continue;
    umin = std::min(umin, p.x), umax = std::max(umax, p.x), vmin = std::min(vmin, p.y),
    vmax = std::max(vmax, p.y);
  }
  if (umin > umax) return;  // every point outside the image: they stay without colour
  GDALDatasetUniquePtr file(OpenLocalRaster(image.m_Path));
  if (!file) return;
  const int x = static_cast<int>(umin), y = static_cast<int>(vmin);
  const int width = static_cast<int>(umax) - x + 1, height = static_cast<int>(vmax) - y + 1;
  cv::Mat colours(height, width, CV_8UC3, cv::Scalar::all(0));
  IplImage header = cvIplImage(colours);
  const CvRect rect = cvRect(x, y, width, height);
  const bool read = GDALExtractROI(file.get(), &header, &rect, kExtractColour8, nullptr) != 0;
  file.reset();
  if (!read) return;
  for (std::size_t k = 0; k < chosen.pixels.size(); ++k) {
    if (k % 500 == 0) GRV_PumpMessages();
    const cv::Point2d& p = chosen.projections[k];
    if (!OnImage(image, p)) continue;
    const int u = std::clamp(static_cast<int>(std::lround(p.x)) - x, 0, width - 1);
    const int v = std::clamp(static_cast<int>(std::lround(p.y)) - y, 0, height - 1);
    const int row = chosen.pixels[k] / block.colour.cols, column = chosen.pixels[k] % block.colour.cols;
    block.colour.at<cv::Vec3b>(row, column) = colours.at<cv::Vec3b>(v, u);
    block.valid.at<uchar>(row, column) = kValid;
  }
}

// Writes the block's bands (band 1 red, 2 green, 3 blue) and its validity into the mask, then the
// cached blocks; false when a write fails.
bool WriteBlock(GDALDataset& output, const OrthoBlock& block) {
  std::vector<cv::Mat> channels;
  cv::split(block.colour, channels);  // blue, green, red
  const int w = block.colour.cols, h = block.colour.rows;
  for (int band = 1; band <= 3; ++band) {
    if (output.GetRasterBand(band)->RasterIO(GF_Write, block.col0, block.row0, w, h, channels[3 - band].data,
                                             w, h, GDT_Byte, 0, 0) != CE_None) {
      return false;
    }
    GRV_PumpMessages();
  }
  cv::Mat valid = block.valid.clone();
  return output.GetRasterBand(1)->GetMaskBand()->RasterIO(GF_Write, block.col0, block.row0, w, h, valid.data,
                                                          w, h, GDT_Byte, 0, 0) == CE_None &&
         CProductFile::Flush(output);
}

// The frame images' projection centres, except those exactly at (0, 0, 0).
std::vector<ImageCentreIndex::Centre> ImageCentres(const std::vector<CVorlImage*>& images) {
  std::vector<ImageCentreIndex::Centre> centres;
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (!images[i] || images[i]->IsSatellite()) continue;
    const auto& n = images[i]->m_Orientation.GetN();
    if (n.X() == 0.0 && n.Y() == 0.0 && n.Z() == 0.0) continue;
    centres.push_back({n.X(), n.Y(), n.Z(), static_cast<int>(i)});
  }
  return centres;
}

// The ground under a block: the extent of its pixels' ground points and of their heights.
struct GroundBox {
  double x0 = 1e300, y0 = 1e300, z0 = 1e300, x1 = -1e300, y1 = -1e300, z1 = -1e300;

  explicit GroundBox(const std::vector<Wml::Point3<double>>& ground) {
    for (const Wml::Point3<double>& p : ground) {
      x0 = std::min(x0, p.X()), x1 = std::max(x1, p.X()), y0 = std::min(y0, p.Y()), y1 = std::max(y1, p.Y());
      if (p.Z() == kNoDataHeight) continue;
      z0 = std::min(z0, p.Z()), z1 = std::max(z1, p.Z());
    }
  }
  bool HasHeights() const { return z0 <= z1; }
  Wml::Point3<double> Corner(int k) const { return {k & 1 ? x1 : x0, k & 2 ? y1 : y0, k & 4 ? z1 : z0}; }
};

// The share of an image's larger side by which the test below widens the image: lens distortion
// bends the box's edges a little beyond the outline of its corners.
constexpr double kDistortionMargin = 0.05;

// Whether the frame image may see some point of the box. A camera maps the box, when it lies in
// front of it, into the outline of its 8 corners' projections; a box that reaches behind the
// camera is kept.
bool MaySeeBox(const CVorlImage& image, const GroundBox& box) {
  double umin = 1e300, vmin = 1e300, umax = -1e300, vmax = -1e300;
  for (int k = 0; k < 8; ++k) {
    const cv::Point2d p = Project(image, box.Corner(k));
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return true;
    umin = std::min(umin, p.x), umax = std::max(umax, p.x), vmin = std::min(vmin, p.y),
    vmax = std::max(vmax, p.y);
  }
  const double margin = kDistortionMargin * std::max(image.m_Width, image.m_Height);
  return umax >= -margin && vmax >= -margin && umin <= image.m_Width - 1 + margin &&
         vmin <= image.m_Height - 1 + margin;
}

// The centres of the frame images that may see the block, nearest to its middle first: the
// choice of each pixel then asks few images whether they see its point.
std::vector<ImageCentreIndex::Centre> BlockCandidates(const ImageCentreIndex& centres,
                                                      const std::vector<CVorlImage*>& images,
                                                      const GroundBox& box) {
  std::vector<ImageCentreIndex::Centre> candidates;
  for (const ImageCentreIndex::Centre& c : centres.Centres())
    if (MaySeeBox(*images[c.image], box)) candidates.push_back(c);
  const double x = 0.5 * (box.x0 + box.x1), y = 0.5 * (box.y0 + box.y1);
  std::stable_sort(candidates.begin(), candidates.end(), [x, y](const auto& a, const auto& b) {
    return std::hypot(a.x - x, a.y - y) < std::hypot(b.x - x, b.y - y);
  });
  return candidates;
}

// Frame images: each pixel takes the image that sees its ground point most vertically among the
// 8 nearest of those that see it, projected through its orientation.
void ChooseFrameImages(const ImageCentreIndex& centres, const std::vector<CVorlImage*>& images,
                       OrthoBlock& block, std::vector<ImagePixels>& perImage) {
  const int bw = block.colour.cols, bh = block.colour.rows;
  const GroundBox box(block.ground);
  if (!box.HasHeights()) return;
  const std::vector<ImageCentreIndex::Centre> candidates = BlockCandidates(centres, images, box);
  if (candidates.empty()) return;
  std::vector<int> choice(block.ground.size(), -1);
#pragma omp parallel for schedule(dynamic, 16)
  for (int j = 0; j < bh; ++j) {
    for (int i = 0; i < bw; ++i) {
      const Wml::Point3<double>& p = block.ground[static_cast<std::size_t>(j) * bw + i];
      if (p.Z() == kNoDataHeight) continue;
      const auto sees = [&images, &p](const ImageCentreIndex::Centre& c) {
        return OnImage(*images[c.image], Project(*images[c.image], p));
      };
      choice[static_cast<std::size_t>(j) * bw + i] =
          ImageCentreIndex::ChooseSeeing(candidates, p.X(), p.Y(), p.Z(), sees);
    }
  }
  GRV_PumpMessages();
  for (std::size_t k = 0; k < choice.size(); ++k)
    if (choice[k] >= 0) perImage[choice[k]].pixels.push_back(static_cast<int>(k));
  for (std::size_t index = 0; index < perImage.size(); ++index) {
    ImagePixels& chosen = perImage[index];
    if (chosen.pixels.empty()) continue;
    chosen.projections.resize(chosen.pixels.size());
    const CVorlImage& image = *images[index];
#pragma omp parallel for schedule(static)
    for (long long k = 0; k < static_cast<long long>(chosen.pixels.size()); ++k)
      chosen.projections[k] = Project(image, block.ground[chosen.pixels[k]]);
  }
}

// Satellite images: the views are ranked by how vertically each looks at the middle of the block
// (its rational polynomial model's line of sight there); each pixel takes the first image in that
// order on which its ground point falls.
void ChooseRpcImages(const CLadrimoDoc& document, const std::vector<CVorlImage*>& images, OrthoBlock& block,
                     std::vector<ImagePixels>& perImage) {
  std::vector<int> waiting;
  Wml::Point3<double> middle(0, 0, 0);
  for (std::size_t k = 0; k < block.ground.size(); ++k) {
    if (block.ground[k].Z() == kNoDataHeight) continue;
    waiting.push_back(static_cast<int>(k));
  }
  if (waiting.empty()) return;
  middle = block.ground[waiting[waiting.size() / 2]];
  std::vector<std::pair<double, int>> ranked;
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (!images[i] || !images[i]->IsSatellite()) continue;
    const double verticality = RpcViewVerticality(document, *images[i], middle);
    if (verticality > 0.0) ranked.emplace_back(verticality, static_cast<int>(i));
  }
  // The most vertical first; of equal ones the earlier in the project's order.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<Wml::Point3<double>> points;
  std::vector<Wml::Point2<double>> pixels;
  for (const auto& [verticality, index] : ranked) {
    if (waiting.empty()) break;
    points.clear();
    for (int k : waiting) points.push_back(block.ground[k]);
    const std::vector<bool> projected = ProjectIntoRpcImage(document, *images[index], points, pixels);
    std::vector<int> still;
    for (std::size_t k = 0; k < waiting.size(); ++k) {
      if (projected[k] && OnRpcImage(*images[index], pixels[k])) {
        perImage[index].pixels.push_back(waiting[k]);
        perImage[index].projections.emplace_back(pixels[k].X(), pixels[k].Y());
      } else {
        still.push_back(waiting[k]);
      }
    }
    waiting.swap(still);
    GRV_PumpMessages();
  }
}

// The images and what each pixel chooses among: the frame images' centres, or the satellite
// images' views when the project has any.
struct ImageChoice {
  const CLadrimoDoc& document;
  std::vector<CVorlImage*> images;
  ImageCentreIndex centres;
  bool satellite;

  explicit ImageChoice(const CLadrimoDoc& doc)
      : document(doc),
        images(ImagesInOrder(doc)),
        centres(ImageCentres(images)),
        satellite(std::any_of(images.begin(), images.end(),
                              [](const CVorlImage* i) { return i && i->IsSatellite(); })) {}
};

// The output's georeferencing: the DSM's origin, the resolution as pixel size.
struct OrthoGrid {
  double gt[6];
  double resolution;
  int width, height;
};

// The block at (col0, row0) with the ground point of each of its pixels, their heights from the
// DSM; false when the DSM cannot be read.
bool LoadBlockGround(CDsmWindow& heights, const OrthoGrid& grid, int col0, int row0, OrthoBlock& block) {
  const double* gt = grid.gt;
  const double resolution = grid.resolution;
  const int bw = std::min(kOrthoBlock, grid.width - col0), bh = std::min(kOrthoBlock, grid.height - row0);
  block.col0 = col0, block.row0 = row0;
  block.colour = cv::Mat(bh, bw, CV_8UC3, cv::Scalar::all(0));
  block.valid = cv::Mat(bh, bw, CV_8U, cv::Scalar(0));
  const double x0 = gt[0] + col0 * resolution, y0 = gt[3] - row0 * resolution;
  const double x1 = x0 + bw * resolution, y1 = y0 - bh * resolution;
  if (!heights.Load(x0, y0, x1, y1)) return false;
  block.ground.resize(static_cast<std::size_t>(bw) * bh);
  for (int j = 0; j < bh; ++j) {
    for (int i = 0; i < bw; ++i) {
      const double x = gt[0] + (col0 + i) * resolution, y = gt[3] - (row0 + j) * resolution;
      block.ground[static_cast<std::size_t>(j) * bw + i] = Wml::Point3<double>(x, y, heights.Height(x, y));
    }
  }
  return true;
}

// Colours the block's pixels, each from the image it chooses.
void ColourBlock(const ImageChoice& choice, OrthoBlock& block) {
  const std::vector<CVorlImage*>& images = choice.images;
  std::vector<ImagePixels> perImage(images.size());
  if (choice.satellite)
    ChooseRpcImages(choice.document, images, block, perImage);
  else
    ChooseFrameImages(choice.centres, images, block, perImage);
  for (std::size_t index = 0; index < perImage.size(); ++index)
    if (!perImage[index].pixels.empty() && images[index])
      ColourFromImage(*images[index], perImage[index], block);
}

// The partial file of the output, with an internal mask and the output's georeferencing; null when
// it cannot be created.
GDALDatasetUniquePtr CreateOutput(const CProductFile& file, const OrthoGrid& grid, const CString& wkt) {
  GDALDatasetUniquePtr output = file.CreateTiledGeoTiff(grid.width, grid.height, 3);
  CPLSetThreadLocalConfigOption("GDAL_TIFF_INTERNAL_MASK", "YES");
  const bool masked = output && output->CreateMaskBand(GMF_PER_DATASET) == CE_None;
  CPLSetThreadLocalConfigOption("GDAL_TIFF_INTERNAL_MASK", nullptr);
  if (!masked) {
    CProductFile::Abandon(output);
    return nullptr;
  }
  double ogt[6];
  std::copy(grid.gt, grid.gt + 6, ogt);
  output->SetGeoTransform(ogt);
  if (!wkt.IsEmpty()) output->SetProjection(wkt);
  return output;
}

// The area's DSM, when it is one georeferenced Float32 band, with its geotransform.
GDALDatasetUniquePtr OpenDsm(const char* path, double gt[6]) {
  GDALDatasetUniquePtr dsm(GDALDataset::Open(path, GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!dsm || dsm->GetRasterCount() != 1 || dsm->GetRasterBand(1)->GetRasterDataType() != GDT_Float32 ||
      dsm->GetGeoTransform(gt) != CE_None) {
    return nullptr;
  }
  return dsm;
}

// The counts of a run's pixels for its log line.
struct OrthoCounts {
  long long withHeight = 0;  // pixels whose ground point has a DSM height
  long long coloured = 0;    // pixels that an image coloured

  void Add(const OrthoBlock& block) {
    for (const Wml::Point3<double>& p : block.ground) withHeight += p.Z() != kNoDataHeight;
    coloured += cv::countNonZero(block.valid);
  }
  double ColouredPercent() const { return withHeight > 0 ? 100.0 * coloured / withHeight : 0.0; }
};

// How the loop over the blocks ended.
enum class BlocksEnd { kWritten, kDsmUnreadable, kWriteFailed, kAborted };

// Makes, colours and writes every block, rows of blocks first.
BlocksEnd WriteBlocks(GDALDataset& dsm, const double gt[6], const OrthoGrid& grid, const ImageChoice& choice,
                      GDALDataset& output, const TrueOrthoPhotoJob& job, OrthoCounts& counts) {
  const int blocksX = (grid.width + kOrthoBlock - 1) / kOrthoBlock;
  const int blocksY = (grid.height + kOrthoBlock - 1) / kOrthoBlock;
  if (job.progress) {
    job.progress->SetRange32(0, blocksX * blocksY);
    job.progress->SetPos(0);
    if (auto* timed = dynamic_cast<TProgressTimeToComplete*>(job.progress)) timed->RestartClock();
  }
  CDsmWindow heights(dsm, gt);
  for (int row0 = 0; row0 < grid.height; row0 += kOrthoBlock) {
    for (int col0 = 0; col0 < grid.width; col0 += kOrthoBlock) {
      if (ReadSharedFlag(job.abortFlag)) return BlocksEnd::kAborted;
      if (job.progress) job.progress->OffsetPos(1);
      GRV_PumpMessages();
      OrthoBlock block;
      if (!LoadBlockGround(heights, grid, col0, row0, block)) return BlocksEnd::kDsmUnreadable;
      ColourBlock(choice, block);
      counts.Add(block);
      if (!WriteBlock(output, block)) return BlocksEnd::kWriteFailed;
    }
  }
  return BlocksEnd::kWritten;
}

constexpr const char* kNotWritten = "the output file could not be written (is the disk full?)";
constexpr const char* kAborted = "the run was aborted";

const char* BlocksFailure(BlocksEnd end) {
  switch (end) {
    case BlocksEnd::kDsmUnreadable:
      return "its DSM cannot be read";
    case BlocksEnd::kAborted:
      return kAborted;
    default:
      return kNotWritten;
  }
}

void Log(const TrueOrthoPhotoJob& job, const char* line) {
  if (job.log) job.log(line);
}

// Why an area's orthophoto is not made, in the log.
int Refuse(const CReconstructionArea& area, const TrueOrthoPhotoJob& job, const char* reason) {
  CString line;
  line.Format("True orthophoto of area '%s' not built: %s", area.m_Name.GetString(), reason);
  Log(job, line);
  return 0;
}

// The world file beside the orthophoto (a log line when it cannot be written) and the log line of
// the orthophoto built.
void ReportBuilt(const CReconstructionArea& area, const TrueOrthoPhotoJob& job, const fs::path& target,
                 const OrthoGrid& grid, const OrthoCounts& counts) {
  double lines[6];
  WorldFileLines(grid.gt, lines);
  fs::path worldFile = target;
  worldFile.replace_extension(".tfw");
  CString line;
  if (!WriteWorldFile(worldFile, lines, 10)) {
    line.Format("True orthophoto of area '%s': its world file %s could not be written",
                area.m_Name.GetString(), worldFile.c_str());
    Log(job, line);
  }
  line.Format(
      "True orthophoto of area '%s' built: %s (%d x %d pixels of %.3f %s; %.1f %% of the pixels with a "
      "height coloured)",
      area.m_Name.GetString(), target.c_str(), grid.width, grid.height, grid.resolution,
      area.m_pDoc ? GroundUnitSymbol(*area.m_pDoc).GetString() : "m", counts.ColouredPercent());
  Log(job, line);
}

}  // namespace

CString GroundUnitSymbol(const CLadrimoDoc& document) {
  const CString wkt = document.BuildCoordinateSystemWkt();
  OGRSpatialReference system;
  if (wkt.IsEmpty() || system.importFromWkt(wkt.GetString()) != OGRERR_NONE)
    return document.m_UnitCode == 0 ? "m" : "units";
  const char* name = nullptr;
  if (system.IsGeographic()) {
    const double radians = system.GetAngularUnits(&name);
    return std::abs(radians - M_PI / 180.0) < 1e-12 ? CString("°") : CString(name ? name : "units");
  }
  return system.GetLinearUnits(&name) == 1.0 ? CString("m") : CString(name ? name : "units");
}

void TrueOrthoPhotoSize(const double gt[6], int width, int height, double resolution, int& outWidth,
                        int& outHeight) {
  outWidth = static_cast<int>(std::lround(std::abs(gt[1]) * width / resolution));
  outHeight = static_cast<int>(std::lround(std::abs(gt[5]) * height / resolution));
}

fs::path TrueOrthoPhotoPath(const CReconstructionArea& area) {
  const fs::path folder = area.AreaFolder();
  return folder.empty() ? fs::path() : folder / (std::string(area.m_Name.GetString()) + ".tif");
}

std::string TrueOrthoPhotoDsmFile(const CReconstructionArea& area) {
  if (!area.m_hDSMImage) return std::string();
  char path[4096] = {};
  CadImageGetFile(area.m_hDSMImage, path, sizeof(path));
  return path;
}

int BuildTrueOrthoPhoto(CReconstructionArea* area, double resolution, CProgressCtrl* progress) {
  if (!area || !area->m_hDSMImage) return 0;
  TrueOrthoPhotoJob job;
  job.dsmFile = TrueOrthoPhotoDsmFile(*area);
  job.resolution = resolution;
  job.progress = progress;
  job.log = LogSessionMessage;
  return BuildTrueOrthoPhoto(*area, job);
}

int BuildTrueOrthoPhoto(const CReconstructionArea& area, const TrueOrthoPhotoJob& job) {
  if (!area.m_pDoc || !(job.resolution > 0.0)) return 0;
  const CLadrimoDoc& document = *area.m_pDoc;
  std::error_code error;
  if (job.dsmFile.empty() || !fs::is_regular_file(job.dsmFile, error))
    return Refuse(area, job, "its DSM file is missing");
  const fs::path folder = area.AreaFolder();
  if (folder.empty()) return 0;
  fs::create_directories(area.GridFolder(), error);
  if (!fs::is_directory(folder, error)) return Refuse(area, job, "its folder is not available");

  double gt[6];
  GDALDatasetUniquePtr dsm = OpenDsm(job.dsmFile.c_str(), gt);
  if (!dsm) return Refuse(area, job, "its DSM is not one georeferenced Float32 band");
  OrthoGrid grid{{gt[0], job.resolution, gt[2], gt[3], gt[4], -job.resolution}, job.resolution, 0, 0};
  TrueOrthoPhotoSize(gt, dsm->GetRasterXSize(), dsm->GetRasterYSize(), job.resolution, grid.width,
                     grid.height);
  if (grid.width < 1 || grid.height < 1) return 0;
  const ImageChoice choice(document);
  if (choice.centres.Empty() && !choice.satellite)
    return Refuse(area, job, "no image has a projection centre");

  // Written under a temporary name, with an internal mask: pixels that no image colours are no-data.
  CProductFile file(TrueOrthoPhotoPath(area));
  const std::uint64_t most = CProductFile::MostBytes(grid.width, grid.height, 3 + 1);  // the mask's byte
  if (!file.HasRoomFor(most)) {
    CString reason;
    reason.Format("the output file could not be written: its disk has less room than the %.0f MB it may take",
                  std::ceil(most / 1048576.0));
    return Refuse(area, job, reason);
  }
  GDALDatasetUniquePtr output = CreateOutput(file, grid, document.BuildCoordinateSystemWkt());
  if (!output) return Refuse(area, job, "the output file cannot be created");

  OrthoCounts counts;
  const BlocksEnd end = WriteBlocks(*dsm, gt, grid, choice, *output, job, counts);
  dsm.reset();
  if (end != BlocksEnd::kWritten) {
    end == BlocksEnd::kWriteFailed ? CProductFile::Abandon(output) : CProductFile::Discard(output);
    return Refuse(area, job, BlocksFailure(end));
  }
  if (counts.coloured == 0) {
    CProductFile::Discard(output);
    return Refuse(area, job, "no image gives a colour to the area's ground");
  }
  if (!file.CloseWithOverviews(output, job.progress)) return Refuse(area, job, kNotWritten);
  // An abort that came while the overviews were made still keeps the former orthophoto.
  if (ReadSharedFlag(job.abortFlag)) return Refuse(area, job, kAborted);
  if (!file.Commit()) {
    // Written whole, but not put in place: no full disk to blame.
    const std::string reason =
        "the output file could not replace the former one (" + file.CommitError().message() + ")";
    return Refuse(area, job, reason.c_str());
  }
  ReportBuilt(area, job, file.Target(), grid, counts);
  return 1;
}
