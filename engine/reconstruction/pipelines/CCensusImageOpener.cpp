// How the tile loop of the census pipeline opens the area's images.
#include "engine/reconstruction/pipelines/CCensusImageOpener.h"

#include <gdal_priv.h>
#include <opencv2/core/core_c.h>

#include <string>
#include <vector>

#include "engine/reconstruction/stages/CMatcherAdmission.h"
#include "engine/reconstruction/stages/MultispectralBands.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/photogrammetry/GDALExtractROI.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "platform/tools/LocalPaths.h"

namespace {

// The raster size the camera passport gives, else the image record's.
void RasterSize(const imageStruct& image, int& width, int& height) {
  width = image.width;
  height = image.height;
  if (image.pPassport) image.pPassport->GetRasterSize(width, height);
}

}  // namespace

CCensusImageOpener::CCensusImageOpener(const CArray<imageStruct*>& images) : CGdalImageOpener(images) {}

// Defined here, where CMatcherAdmission is a complete type; the header only forward-declares it,
// and unique_ptr needs the full type to delete it.
CCensusImageOpener::~CCensusImageOpener() = default;

size_t CCensusImageOpener::WholeImageBytes(int index) {
  // Zero stands for "read window by window", so an index out of range or an empty slot gets the
  // same answer as an image that is too large.
  if (index < 0 || index >= m_Images.GetSize() || !m_Images[index]) return 0;
  const imageStruct& image = *m_Images[index];
  int width = 0, height = 0;
  RasterSize(image, width, height);
  const bool corrected = image.pPassport && image.pPassport->NeedsImageCorrection();
  // The product is taken in doubles, in megapixels: 12000 x 9000 gives 12.0 * 9.0 = 108 and
  // returns 0 unless a correction is needed, while 10000 x 10000 gives exactly 100 and is still
  // held whole.
  if (width / 1000.0 * (height / 1000.0) > kMaxWholeMegapixels && !corrected) return 0;
  if (width <= 0 || height <= 0) return 0;  // unknown size: read it window by window
  // The factors are widened before they are multiplied: a corrected image of 30000 x 30000 needs
  // 2,700,000,000 bytes, more than an int can hold.
  return static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
}

IplImage* CCensusImageOpener::LoadWholeImage(int index) {
  if (index < 0 || index >= m_Images.GetSize() || !m_Images[index]) return nullptr;
  const imageStruct& image = *m_Images[index];
  GRV_PumpMessages();
  std::vector<std::string> bandNames, channelNames;
  const CCameraPassport* passport = MultispectralBands(image.pPassport, bandNames, channelNames);

  GDALDataset* dataset = OpenLocalRaster(image.path.GetString());
  GRV_PumpMessages();
  if (!dataset) return nullptr;
  // The size comes from the opened dataset, not from the passport or the record that
  // WholeImageBytes goes by.
  IplImage* whole =
      cvCreateImage(cvSize(dataset->GetRasterXSize(), dataset->GetRasterYSize()), IPL_DEPTH_8U, 3);
  // Empty band lists (a camera that is not multi-spectral) read the bands in the default order.
  const int read = GDALExtractROI(dataset, whole, nullptr, kExtractColour8, bandNames, channelNames);
  // Closed before the result is tested, so that the failure path and the success path both give
  // the dataset back.
  GDALClose(dataset);
  if (read != 1) {
    cvReleaseImage(&whole);
    return nullptr;
  }
  GRV_PumpMessages();
  if (passport && passport->NeedsImageCorrection()) {
    // Takes the address of the pointer, so the image returned below is whatever the correction
    // leaves in it.
    passport->CorrectImage(&whole);
    GRV_PumpMessages();
  }
  return whole;
}

CMatcherAdmission& CCensusImageOpener::GetAdmission(int loopThreads) {
  // Tile threads that arrive together wait here until the first has built the admission. The
  // loopThreads of later calls has no effect.
  std::call_once(m_AdmissionMade, [&] {
    m_Admission = std::make_unique<CMatcherAdmission>(CMatcherAdmission::ReadFreeRamMB(), loopThreads);
  });
  return *m_Admission;
}
