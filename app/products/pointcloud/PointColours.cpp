/*
 * Settles how a cloud stores colour and where a ground point falls in an image.
 * ChooseCloudColourLayout fixes the number of bytes per point, ProjectIntoImage gives the pixel
 * and tells whether it lies on the raster, and StoreColourBytes puts the bytes of one pixel into
 * storage order.
 */
#include "app/products/pointcloud/PointColours.h"

#include <algorithm>
#include <vector>

#include "app/products/rasters/FrameViews.h"
#include "app/products/rasters/RpcViews.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CVorlImage.h"
#include "platform/photogrammetry/CCameraPassport.h"

CloudColourLayout ChooseCloudColourLayout(const CLadrimoDoc& document) {
  CloudColourLayout layout;
  if (const CCameraPassport* passport = document.FirstPassport()) {
    layout.sensorType = passport->GetSensorType();
    layout.bands = CCameraPassport::GetSensorTypeNumbersOfBands(layout.sensorType);
  } else if (const auto* first = document.m_Images.PGetFirstAssoc()) {
    layout.bands = first->value->m_BandCount;
    layout.sensorType = layout.bands == 1   ? SENSOR_PAN
                        : layout.bands == 3 ? SENSOR_RGB
                        : layout.bands == 4 ? SENSOR_BGRN
                                            : SENSOR_UNKNOWN;
  }
  layout.arrayName = CCameraPassport::SensorTypeToString(layout.sensorType);
  return layout;
}

bool ProjectIntoImage(const CLadrimoDoc& document, const CVorlImage& image, const Wml::Point3<double>& ground,
                      Wml::Point2<double>& pixel) {
  int width = 0, height = 0;
  if (!image.IsSatellite()) {
    // The raster size comes from the passport too, so without one the point counts as unseen and
    // pixel keeps the caller's value.
    if (!image.m_pPassport) return false;
    pixel = ProjectIntoFrameImage(image, ground);
    width = image.m_pPassport->GetRasterWidth();
    height = image.m_pPassport->GetRasterHeight();
  } else {
    std::vector<Wml::Point2<double>> pixels;
    ProjectIntoRpcImage(document, image, {ground}, pixels);
    // A failed model gives (-1, -1), which the range test below rejects.
    pixel = pixels[0];
    width = image.m_Width;
    height = image.m_Height;
  }
  // The far edges count as inside: on a raster 100 wide, column 100.0 passes although the last
  // cell is 99.
  return pixel.X() >= 0.0 && pixel.X() <= width && pixel.Y() >= 0.0 && pixel.Y() <= height;
}

void StoreColourBytes(const unsigned char* window, int bands, unsigned char* stored) {
  std::copy(window, window + bands, stored);
  // Blue 10, green 20, red 30 is stored as 30, 20, 10.
  if (bands == 3) std::swap(stored[0], stored[2]);
}
