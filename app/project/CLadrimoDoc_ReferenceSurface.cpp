// The project's reference surface as the project file opens it: its height range, its sampler and
// its grey picture on the "RawDEM" layer.
#include <gdal_priv.h>
#include <opencv2/core/core_c.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "app/common/SessionLog.h"
#include "app/project/CCellCornerSurfaceSampler.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CSampledSurface.h"
#include "app/project/ReadDemToFloatImage.h"
#include "platform/drawing/Cad.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/FilePaths.h"
#include "platform/photogrammetry/GDALExtractROI.h"
#include "platform/photogrammetry/ImagePtr.h"
#include "platform/tools/LocalPaths.h"

namespace {

constexpr double kMaxRangeCells = 4194304.0;

}  // namespace

void CLadrimoDoc::ComputeHeightRange(GDALDataset* dataset) {
  if (!dataset || dataset->GetRasterCount() < 1) return;
  int width = 0, height = 0;
  ReducedReadSize(dataset->GetRasterXSize(), dataset->GetRasterYSize(), kMaxRangeCells, width, height);
  m_MinHeight = DBL_MAX;
  m_MaxHeight = -DBL_MAX;
  GDALRasterBand* band = dataset->GetRasterBand(1);
  const GDALDataType type = band->GetRasterDataType();
  if ((type != GDT_Int16 && type != GDT_UInt16 && type != GDT_Float32) || width < 1 || height < 1) {
    m_MinHeight = 0.0;
    m_MaxHeight = 4000.0;
    return;
  }
  const float noData = static_cast<float>(band->GetNoDataValue());
  const ImagePtr image(cvCreateImage(cvSize(width, height), GetCVDepth(type), 1));
  if (GDALExtractROI(dataset, image.get(), nullptr, kExtractRaw, nullptr) == 1) {
    cv::Mat values;
    cv::cvarrToMat(image.get()).convertTo(values, CV_32F);
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        const float value = values.at<float>(row, column);
        if (value == noData) continue;
        m_MinHeight = std::min(m_MinHeight, static_cast<double>(value));
        m_MaxHeight = std::max(m_MaxHeight, static_cast<double>(value));
      }
    }
  }
  // A surface without a single height keeps the document's default range, which the height
  // colours and the progress scalings divide by.
  if (m_MinHeight > m_MaxHeight) {
    m_MinHeight = 0.0;
    m_MaxHeight = 4000.0;
  }
}

// Step 10 of reading a project file: opens the reference surface of the source, computes its
// height range and places its grey picture (sources 1 and 2). The surface stays open for the
// images' footprints; it holds nothing when the file does not open, and a path refused as not
// local is named in the session log.
void CLadrimoDoc::ReadReferenceSurface(CSampledSurface& surface) {
  CString path;
  if (m_ReferenceSurfaceSource == 0) {
    path = m_ProjectFolder + m_ProjectName + "_Ref.gtif";
  } else if (m_ReferenceSurfaceSource == 1) {
    path = m_UserDEMPath;
  } else if (m_ReferenceSurfaceSource == 2) {
    path = m_ProjectFolder + m_ProjectName + "_Gamrel.gtif";
  }
  m_ReferenceSurfacePath = path;
  surface.Release();
  std::string refusal;
  surface.dataset.reset(OpenLocalRaster(path, &refusal));
  if (!refusal.empty()) LogSessionMessage(("Reference surface not opened: " + refusal).c_str());
  GDALDataset* dataset = surface.dataset.get();
  if (!dataset) return;
  surface.sampler = std::make_unique<CCellCornerSurfaceSampler>(dataset);
  ComputeHeightRange(dataset);
  const int rows = dataset->GetRasterYSize();
  double g[6] = {0, 1, 0, 0, 0, 1};
  dataset->GetGeoTransform(g);

  // The picture kept beside the project file, else one made from the surface.
  const CString picturePath = m_ProjectFolder + m_ProjectName + "_RawDEM.jpg";
  cv::Mat picture;
  if (FileExists(picturePath)) {
    picture = cv::imread(picturePath.ToStdString(), cv::IMREAD_COLOR);
  }
  if (picture.empty()) {
    // The picture's reader measures the heights again; a surface without any keeps the default.
    double low = 0.0, high = 0.0;
    const ImagePtr made(ReadDemToFloatImage(dataset, &low, &high));
    if (low <= high) {
      m_MinHeight = low;
      m_MaxHeight = high;
    }
    if (made) picture = cv::cvarrToMat(made.get()).clone();
  }
  if (picture.empty() || (m_ReferenceSurfaceSource != 1 && m_ReferenceSurfaceSource != 2)) return;
  const IplImage view = cvIplImage(picture);
  PlaceRawDEMPicture(&view, g, rows);
}

void CLadrimoDoc::PlaceRawDEMPicture(const IplImage* picture, const double g[6], int rows) {
  if (!picture) return;
  // Into the project folder; a picture that cannot be written is only not shown.
  const CString picturePath = m_ProjectFolder + m_ProjectName + "_RawDEM.jpg";
  // Encoded in memory and written through a new file of ours renamed into place: a link found
  // under the picture's name is replaced, never written through.
  try {
    std::vector<uchar> encoded;
    if (cv::imencode(".jpg", cv::cvarrToMat(picture), encoded))
      WriteFileAtomically(picturePath.ToStdString(), std::string(encoded.begin(), encoded.end()));
  } catch (const cv::Exception&) {
  }
  m_hRawDEMImage = CadAddImage(m_hDrawing, picturePath, g[0], g[3] + rows * g[5], 0.0, 1.0 / g[1]);
  if (m_hRawDEMImage) {
    CadEntityPutLayerID(m_hRawDEMImage, m_hDrawing, CadLayerGetID(m_hRawDEMLayer));
    CadEntityPutVisible(m_hRawDEMImage, 0);
  }
}
