// The rendered test scene of the raster products.
#include "app/products/rasters/tests/RenderedScene.h"

#include <gdal_priv.h>

#include <cmath>
#include <vector>

#include "platform/photogrammetry/CCameraPassport.h"

namespace rasters_testing {

// Edges count as inside, so a point exactly on kBx0 or kBy1 still belongs to the building.
bool OnBuilding(double x, double y) { return x >= kBx0 && x <= kBx1 && y >= kBy0 && y <= kBy1; }

// Works from offsets to kLeft and kTop, so the pattern stays the same wherever the scene lies. The
// order is blue, green, red: blue swings between 68 and 188, the other two between 28 and 228, so
// before any tint nothing clips and no ground point is black.
cv::Vec3b Texture(double x, double y) {
  const double u = x - kLeft, v = y - kTop;
  return cv::Vec3b(cv::saturate_cast<uchar>(128 + 60 * std::sin((u + v) / 2.3)),
                   cv::saturate_cast<uchar>(128 + 100 * std::cos(v / 1.7)),
                   cv::saturate_cast<uchar>(128 + 100 * std::sin(u / 1.5)));
}

double Grey(const cv::Vec3b& bgr) { return 0.299 * bgr[2] + 0.587 * bgr[1] + 0.114 * bgr[0]; }

// The camera stands 200 m above the ground with a focal length of 50 / 0.01 = 5000 pixels, so a
// pixel covers 200 / 5000 = 0.04 m and 1500 pixels cover 60 m. The centre (size - 1) / 2 puts
// whole coordinates on pixel centres.
fenx::COrientation NadirOrientation(double x, double y, int size) {
  fenx::COrientation orientation(0.01);
  orientation.SetInterior(size, size, 50.0, 0.01, (size - 1) / 2.0, (size - 1) / 2.0);
  orientation.SetN(Wml::Point3<double>(x, y, kGround + 200.0));
  return orientation;
}

fenx::COrientation AerialOrientation(double x, double y, int width, int height, double gsd) {
  fenx::COrientation orientation(kAerialPixel);
  orientation.SetInterior(width, height, kAerialFocal, kAerialPixel, (width - 1) / 2.0, (height - 1) / 2.0);
  // Height = gsd * focal length in pixels, which makes one pixel cover gsd on the ground.
  orientation.SetN(Wml::Point3<double>(x, y, kGround + gsd * kAerialFocal / kAerialPixel));
  return orientation;
}

// left and top are the outer corner of the first cell, not its centre. The dataset closes on
// return, so callers can open the finished file at once.
void WriteFlatSurface(const std::filesystem::path& path, double left, double top, double cellSize, int size) {
  GDALDatasetUniquePtr dem(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.c_str(), size, size,
                                                                                    1, GDT_Float32, nullptr));
  double g[6] = {left, cellSize, 0, top, 0, -cellSize};
  dem->SetGeoTransform(g);
  dem->GetRasterBand(1)->SetNoDataValue(-9999.0);
  dem->GetRasterBand(1)->Fill(kGround);
}

void RenderImage(const std::filesystem::path& path, const fenx::COrientation& orientation, int tint,
                 const CCameraPassport* lens) {
  const int width = orientation.GetRasterWidth(), height = orientation.GetRasterHeight();
  cv::Mat image(height, width, CV_8UC3);
  const auto& n = orientation.GetN();
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const Wml::Point2<double> raw(column, row);
      // With a lens, the raw pixel is first freed of distortion, so the stored frame is the
      // distorted one.
      const auto d = orientation.PixToVec3d(lens ? lens->RawToIdealPixel(raw) : raw);
      const double tRoof = (kRoof - n.Z()) / d.Z(), tGround = (kGround - n.Z()) / d.Z();
      const double xr = n.X() + tRoof * d.X(), yr = n.Y() + tRoof * d.Y();
      const double xg = n.X() + tGround * d.X(), yg = n.Y() + tGround * d.Y();
      // The roof is tested first because it hides what lies below. A ray that misses the roof but
      // meets the ground inside the outline has passed through a wall, painted flat grey.
      cv::Vec3b colour = OnBuilding(xr, yr)   ? Texture(xr, yr)
                         : OnBuilding(xg, yg) ? cv::Vec3b(90, 90, 90)
                                              : Texture(xg, yg);
      for (int k = 0; k < 3; ++k) colour[k] = cv::saturate_cast<uchar>(colour[k] + tint);
      image.at<cv::Vec3b>(row, column) = colour;
    }
  }
  GDALDataset* file = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.c_str(), width, height, 3,
                                                                               GDT_Byte, nullptr);
  std::vector<cv::Mat> channels;
  cv::split(image, channels);
  for (int band = 1; band <= 3; ++band) {
    // GDAL bands run red, green, blue while the channels run blue, green, red: band 1 takes
    // channels[2].
    if (file->GetRasterBand(band)->RasterIO(GF_Write, 0, 0, width, height, channels[3 - band].data, width,
                                            height, GDT_Byte, 0, 0) != CE_None) {
      break;
    }
  }
  GDALClose(file);
}

}  // namespace rasters_testing
