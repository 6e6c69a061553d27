// The true orthophoto of an area.
#include "app/products/rasters/BuildTrueOrthoPhoto.h"

#include <gdal_priv.h>
#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <opencv2/core.hpp>
#include <system_error>
#include <vector>

#include "app/products/rasters/ImageCentreIndex.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "app/project/CVorlImage.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc/CProgressCtrl.h"
#include "platform/photogrammetry/GDALExtractROI.h"
#include "platform/tools/GRV_PumpMessages.h"

namespace fs = std::filesystem;

namespace {

constexpr double kNoHeight = -9999.0;

// The DSM cells under one block, sampled as CDEMUtils::GetDEMHeight samples: the nearest cell
// (column and row rounded, halves to even), -9999 outside the DSM.
class CDsmWindow {
 public:
  CDsmWindow(GDALDataset& dsm, const double gt[6]) : m_dsm(dsm) { std::copy(gt, gt + 6, m_gt); }

  bool Load(double xmin, double ymax, double xmax, double ymin) {
    const double c0 = std::floor((xmin - m_gt[0]) / m_gt[1]) - 1, c1 = std::ceil((xmax - m_gt[0]) / m_gt[1]) + 1;
    const double r0 = std::floor((ymax - m_gt[3]) / m_gt[5]) - 1, r1 = std::ceil((ymin - m_gt[3]) / m_gt[5]) + 1;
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
    return m_dsm.GetRasterBand(1)->RasterIO(GF_Read, m_c0, m_r0, m_w, m_h, m_cells.data(), m_w, m_h, GDT_Float32, 0,
                                            0) == CE_None;
  }

  double Height(double x, double y) const {
    const double u = std::nearbyint((x - m_gt[0]) / m_gt[1]) - m_c0;
    const double v = std::nearbyint((y - m_gt[3]) / m_gt[5]) - m_r0;
    if (!(u >= 0 && v >= 0 && u < m_w && v < m_h)) return kNoHeight;
    return m_cells[static_cast<std::size_t>(v) * m_w + static_cast<std::size_t>(u)];
  }

 private:
  GDALDataset& m_dsm;
  double m_gt[6];
  int m_c0 = 0, m_r0 = 0, m_w = 0, m_h = 0;
  std::vector<float> m_cells;
};

// One block's pixels that chose one image, with their projections into it.
struct ImagePixels {
  std::vector<int> pixels;  // j * blockWidth + i
  std::vector<cv::Point2d> projections;
};

// Colours the block's pixels that chose the image (black where the image cannot give a colour).
void ColourFromImage(const CVorlImage& image, const ImagePixels& chosen, cv::Mat& block) {
  double umin = 1e300, vmin = 1e300, umax = -1e300, vmax = -1e300;
  for (const cv::Point2d& p : chosen.projections) {
    if (!(p.x >= 0 && p.y >= 0 && p.x <= image.m_Width - 1 && p.y <= image.m_Height - 1)) continue;
    umin = std::min(umin, p.x), umax = std::max(umax, p.x), vmin = std::min(vmin, p.y), vmax = std::max(vmax, p.y);
  }
  if (umin > umax) return;  // every point outside the image: they stay black
  GDALDatasetUniquePtr file(GDALDataset::Open(image.m_Path, GDAL_OF_RASTER | GDAL_OF_READONLY));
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
    if (!(p.x >= 0 && p.y >= 0 && p.x <= image.m_Width - 1 && p.y <= image.m_Height - 1)) continue;
    const int u = std::clamp(static_cast<int>(std::lround(p.x)) - x, 0, width - 1);
    const int v = std::clamp(static_cast<int>(std::lround(p.y)) - y, 0, height - 1);
    block.at<cv::Vec3b>(chosen.pixels[k] / block.cols, chosen.pixels[k] % block.cols) = colours.at<cv::Vec3b>(v, u);
  }
}

bool WriteBlock(GDALDataset& output, const cv::Mat& block, int col0, int row0) {
  std::vector<cv::Mat> channels;
  cv::split(block, channels);  // blue, green, red
  for (int band = 1; band <= 3; ++band) {
    cv::Mat& plane = channels[3 - band];
    if (output.GetRasterBand(band)->RasterIO(GF_Write, col0, row0, block.cols, block.rows, plane.data, block.cols,
                                             block.rows, GDT_Byte, 0, 0) != CE_None) {
      return false;
    }
    GRV_PumpMessages();
  }
  return true;
}

std::vector<ImageCentreIndex::Centre> ImageCentres(const CLadrimoDoc& document) {
  std::vector<ImageCentreIndex::Centre> centres;
  for (int i = 0; i < document.m_ImageOrder.GetSize(); ++i) {
    CVorlImage* image = nullptr;
    if (!document.m_Images.Lookup(document.m_ImageOrder[i], image) || !image) continue;
    const auto& n = image->m_Orientation.GetN();
    if (n.X() == 0.0 && n.Y() == 0.0 && n.Z() == 0.0) continue;
    centres.push_back({n.X(), n.Y(), n.Z(), i});
  }
  return centres;
}

CVorlImage* ImageAt(const CLadrimoDoc& document, int index) {
  CVorlImage* image = nullptr;
  document.m_Images.Lookup(document.m_ImageOrder[index], image);
  return image;
}

}  // namespace

void TrueOrthoPhotoSize(const double gt[6], int width, int height, double resolution, int& outWidth, int& outHeight) {
  outWidth = static_cast<int>(std::lround(std::abs(gt[1]) * width / resolution));
  outHeight = static_cast<int>(std::lround(std::abs(gt[5]) * height / resolution));
}

int BuildTrueOrthoPhoto(CReconstructionArea* area, double resolution, CProgressCtrl* progress) {
  if (!area || !area->m_hDSMImage || !area->m_pDoc || !(resolution > 0.0)) return 0;
  const CLadrimoDoc& document = *area->m_pDoc;
  char dsmPath[4096] = {};
  CadImageGetFile(area->m_hDSMImage, dsmPath, sizeof(dsmPath));
  std::error_code error;
  if (!fs::is_regular_file(dsmPath, error)) return 0;
  const fs::path folder = area->AreaFolder();
  if (folder.empty()) return 0;
  fs::create_directories(area->GridFolder(), error);
  if (!fs::is_directory(folder, error)) return 0;

  GDALDatasetUniquePtr dsm(GDALDataset::Open(dsmPath, GDAL_OF_RASTER | GDAL_OF_READONLY));
  double gt[6];
  if (!dsm || dsm->GetRasterCount() != 1 || dsm->GetRasterBand(1)->GetRasterDataType() != GDT_Float32 ||
      dsm->GetGeoTransform(gt) != CE_None) {
    return 0;
  }
  int wo = 0, ho = 0;
  TrueOrthoPhotoSize(gt, dsm->GetRasterXSize(), dsm->GetRasterYSize(), resolution, wo, ho);
  if (wo < 1 || ho < 1) return 0;
  const char* const options[] = {"TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64", "TFW=YES", "BIGTIFF=IF_NEEDED", nullptr};
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  const fs::path outputPath = folder / (std::string(area->m_Name.GetString()) + ".tif");
  GDALDatasetUniquePtr output(driver ? driver->Create(outputPath.c_str(), wo, ho, 3, GDT_Byte, const_cast<char**>(options))
                           : nullptr);
  if (!output) return 0;
  double ogt[6] = {gt[0], resolution, gt[2], gt[3], gt[4], -resolution};
  output->SetGeoTransform(ogt);
  const CString wkt = document.BuildCoordinateSystemWkt();
  if (!wkt.IsEmpty()) output->SetProjection(wkt);

  const ImageCentreIndex centres(ImageCentres(document));
  const int blocksX = (wo + kOrthoBlock - 1) / kOrthoBlock, blocksY = (ho + kOrthoBlock - 1) / kOrthoBlock;
  if (progress) {
    progress->SetRange32(0, blocksX * blocksY);
    progress->SetPos(0);
  }
  CDsmWindow heights(*dsm, gt);
  std::vector<int> choice;
  std::vector<double> pixelHeight;
  for (int row0 = 0; row0 < ho; row0 += kOrthoBlock) {
    for (int col0 = 0; col0 < wo; col0 += kOrthoBlock) {
      if (progress) progress->OffsetPos(1);
      GRV_PumpMessages();
      const int bw = std::min(kOrthoBlock, wo - col0), bh = std::min(kOrthoBlock, ho - row0);
      cv::Mat block(bh, bw, CV_8UC3, cv::Scalar::all(0));
      const double x0 = gt[0] + col0 * resolution, y0 = gt[3] - row0 * resolution;
      const double x1 = x0 + bw * resolution, y1 = y0 - bh * resolution;
      heights.Load(x0, y0, x1, y1);
      const std::vector<ImageCentreIndex::Centre> near =
          centres.Near(0.5 * (x0 + x1), 0.5 * (y0 + y1), 0.5 * std::hypot(x1 - x0, y1 - y0));
      choice.assign(static_cast<std::size_t>(bw) * bh, -1);
      pixelHeight.assign(choice.size(), kNoHeight);
#pragma omp parallel for schedule(dynamic, 16)
      for (int j = 0; j < bh; ++j) {
        for (int i = 0; i < bw; ++i) {
          const double x = gt[0] + (col0 + i) * resolution, y = gt[3] - (row0 + j) * resolution;
          const double z = heights.Height(x, y);
          if (z == kNoHeight) continue;
          const std::size_t k = static_cast<std::size_t>(j) * bw + i;
          pixelHeight[k] = z;
          choice[k] = ImageCentreIndex::Choose(near, x, y, z);
        }
      }
      GRV_PumpMessages();
      std::vector<ImagePixels> perImage(static_cast<std::size_t>(document.m_ImageOrder.GetSize()));
      for (std::size_t k = 0; k < choice.size(); ++k)
        if (choice[k] >= 0) perImage[choice[k]].pixels.push_back(static_cast<int>(k));
      for (std::size_t index = 0; index < perImage.size(); ++index) {
        ImagePixels& chosen = perImage[index];
        if (chosen.pixels.empty()) continue;
        const CVorlImage* image = ImageAt(document, static_cast<int>(index));
        if (!image) continue;
        chosen.projections.resize(chosen.pixels.size());
#pragma omp parallel for schedule(static)
        for (long long k = 0; k < static_cast<long long>(chosen.pixels.size()); ++k) {
          const int pixel = chosen.pixels[k];
          const double x = gt[0] + (col0 + pixel % bw) * resolution, y = gt[3] - (row0 + pixel / bw) * resolution;
          const auto p = image->m_Orientation.Pt3dToPix(Wml::Point3<double>(x, y, pixelHeight[pixel]));
          chosen.projections[k] = cv::Point2d(p.X(), p.Y());
        }
        ColourFromImage(*image, chosen, block);
      }
      if (!WriteBlock(*output, block, col0, row0)) return 0;
    }
  }
  output.reset();  // GDAL writes the world file on closing
  return 1;
}
