/*
 * Holds the behaviour shared by the passport kinds: making them, moving them to and from text
 * files and archives, and mapping pixels between raw and ideal images. Reading fills a fresh
 * passport of the wanted kind and tests it with HasValuesInRange; Load and Serialize then commit
 * it through AssignFrom. The kinds supply ReadValues and WriteValues and may extend the archive
 * body. Image correction builds on IdealToRawImagePixel: ComputeMaps tabulates it, and Correct
 * resamples with the maps kept by PrepareImageCorrection or with maps made strip by strip.
 */
#include "platform/photogrammetry/CCameraPassport.h"

#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/mfc/CArchive.h"
#include "platform/photogrammetry/CBCCCameraPassport.h"
#include "platform/photogrammetry/CCVCCameraPassport.h"
#include "platform/photogrammetry/CCVCMSPCameraPassport.h"
#include "platform/photogrammetry/CPassportText.h"
#include "platform/photogrammetry/CRDRCameraPassport.h"
#include "platform/photogrammetry/ImagePtr.h"
#include "platform/photogrammetry/PassportFormat.h"

namespace {

// Rows of the image corrected per pass when no prepared maps serve: bounds the memory of the maps.
constexpr int kStripRows = 256;

// Returns -1 for an unknown kind name, which New(int) turns into null.
int TypeOfKind(const std::string& kind) {
  for (int type : {CPT_BCC, CPT_CVC, CPT_CVCMSP, CPT_RDR}) {
    if (kind == fenx::PassportKindName(type)) return type;
  }
  return -1;
}

}  // namespace

// Fixed-point maps of cv::remap for the whole raster (CV_16SC2 positions and CV_16UC1 fractions),
// with the camera values they were made for: a later change of the passport makes them unusable.
struct CCameraPassport::CorrectionMaps {
  cv::Mat positions, fractions;
  int width, height;
  double principalX, principalY, pixelSize, focalLength;
  // In the order K1, K2, K3, P1, P2, which PrepareImageCorrection and Fits must both use.
  double coefficients[5];
};

CCameraPassport::CCameraPassport() = default;
CCameraPassport::CCameraPassport(const CCameraPassport& other) = default;
CCameraPassport& CCameraPassport::operator=(const CCameraPassport& other) = default;
CCameraPassport::~CCameraPassport() = default;

// Saves the name around a whole assignment. That assignment also takes over the other passport's
// prepared maps; Fits decides later whether they still suit the values.
void CCameraPassport::CopyCameraData(const CCameraPassport& other) {
  const CString name = m_Name;
  *this = other;
  m_Name = name;
}

CCameraPassport* CCameraPassport::New(int type) {
  switch (type) {
    case CPT_BCC:
      return new CBCCCameraPassport();
    case CPT_CVC:
      return new CCVCCameraPassport();
    case CPT_CVCMSP:
      return new CCVCMSPCameraPassport();
    case CPT_RDR:
      return new CRDRCameraPassport();
    default:
      return nullptr;
  }
}

CCameraPassport* CCameraPassport::New(const CCameraPassport* passport) {
  return passport != nullptr ? passport->Clone() : nullptr;
}

CCameraPassport* CCameraPassport::New(const CString& path) {
  fenx::CPassportText text;
  if (!text.Read(path.ToStdString(), fenx::kPassportMagic, fenx::kPassportFormatVersion)) return nullptr;
  std::unique_ptr<CCameraPassport> passport(New(TypeOfKind(text.Kind())));
  // The null test has to come first, since an unknown kind yields no passport to read into. A
  // passport that fails here is freed by the unique_ptr.
  if (passport == nullptr || !passport->ReadValues(text) || !passport->HasValuesInRange()) return nullptr;
  return passport.release();
}

int CCameraPassport::Save(const CString& path) const {
  if (!HasValuesInRange()) return 0;
  fenx::CPassportText text;
  text.Begin(fenx::kPassportMagic, fenx::kPassportFormatVersion, fenx::PassportKindName(GetType()));
  if (!WriteValues(text)) return 0;
  return text.Write(path.ToStdString()) ? 1 : 0;
}

int CCameraPassport::Load(const CString& path) {
  fenx::CPassportText text;
  if (!text.Read(path.ToStdString(), fenx::kPassportMagic, fenx::kPassportFormatVersion)) return 0;
  // The kind must match before AssignFrom runs, because an override may cast to its own type, as
  // CCVCMSPCameraPassport does.
  if (TypeOfKind(text.Kind()) != GetType()) return 0;
  std::unique_ptr<CCameraPassport> loaded(New(GetType()));
  if (!loaded->ReadValues(text) || !loaded->HasValuesInRange()) return 0;
  AssignFrom(*loaded);
  return 1;
}

namespace {

// 0 (not known) or a length a camera can have, in millimetres.
bool MillimetresInRange(double value) {
  // Both limits are included: 0, 1e-6 and 1e6 pass, while -1 and 1e-7 fail.
  return value == 0.0 ||
         (value >= CCameraPassport::kMinMillimetres && value <= CCameraPassport::kMaxMillimetres);
}

}  // namespace

bool CCameraPassport::HasValuesInRange() const {
  // The principal point and the distortion have no limit other than being finite; a principal
  // point outside the raster is accepted.
  const double values[] = {m_PrincipalX, m_PrincipalY, m_PixelSize, m_FocalLength, GetK1(),
                           GetK2(),      GetK3(),      GetP1(),     GetP2()};
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return m_Width >= 0 && m_Height >= 0 && MillimetresInRange(m_PixelSize) &&
         MillimetresInRange(m_FocalLength);
}

// The plain assignment covers the base's fields. A kind with data of its own must override this,
// or a load would drop that data.
void CCameraPassport::AssignFrom(const CCameraPassport& other) { *this = other; }

namespace {

// Stored ahead of the body. Loading accepts 1 up to this number, so a changed body layout needs a
// higher one.
constexpr int kArchiveBodyVersion = 1;

}  // namespace

BOOL CCameraPassport::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    if (!HasValuesInRange()) return FALSE;  // it could not be loaded again
    archive << kArchiveBodyVersion;
    WriteBody(archive);
    return archive.IsOk();
  }
  int version = 0;
  archive >> version;
  if (!archive.IsOk() || version < 1 || version > kArchiveBodyVersion) return FALSE;
  // A failed load leaves this passport as it was, but the archive is not moved back to where the
  // body began.
  std::unique_ptr<CCameraPassport> loaded(New(GetType()));
  if (!loaded->ReadBody(archive) || !archive.IsOk() || !loaded->HasValuesInRange()) return FALSE;
  AssignFrom(*loaded);
  return TRUE;
}

// Order and types must match ReadBody value for value, since no names are stored. K3 stands before
// P1 here, unlike in OpenCV's coefficient array.
void CCameraPassport::WriteBody(CArchive& archive) const {
  archive << m_Name << m_CameraModel << m_CameraSerialNumber << m_LensSerialNumber << m_CalibrationDate;
  archive << static_cast<int>(m_SensorType) << m_Width << m_Height;
  archive << m_PrincipalX << m_PrincipalY << m_PixelSize << m_FocalLength;
  archive << GetK1() << GetK2() << GetK3() << GetP1() << GetP2();
}

bool CCameraPassport::ReadBody(CArchive& archive) {
  // The sensor type and the coefficients go through locals: the number must be checked before it
  // becomes an enumeration value, and the coefficients are set together.
  int sensorType = 0;
  double k1 = 0, k2 = 0, k3 = 0, p1 = 0, p2 = 0;
  archive >> m_Name >> m_CameraModel >> m_CameraSerialNumber >> m_LensSerialNumber >> m_CalibrationDate;
  archive >> sensorType >> m_Width >> m_Height;
  archive >> m_PrincipalX >> m_PrincipalY >> m_PixelSize >> m_FocalLength;
  archive >> k1 >> k2 >> k3 >> p1 >> p2;
  // A number that no SensorType names would be an enumeration value the code cannot handle.
  if (!SensorTypeFromNumber(sensorType, m_SensorType)) return false;
  SetDistortion(k1, k2, k3, p1, p2);
  // The range test is virtual. For a multi-spectral passport it runs before the bands are read, so
  // on a fresh passport it covers the base values alone.
  return archive.IsOk() && HasValuesInRange();
}

void CCameraPassport::WriteIdentity(fenx::CPassportText& text) const {
  text.SetText("Name", m_Name.ToStdString());
  text.SetText("CameraModel", m_CameraModel.ToStdString());
  text.SetText("CameraSerialNumber", m_CameraSerialNumber.ToStdString());
  text.SetText("LensSerialNumber", m_LensSerialNumber.ToStdString());
  text.SetText("CalibrationDate", m_CalibrationDate.ToStdString());
  text.SetText("SensorType", SensorTypeName(m_SensorType));
}

// The name is the one required text. Other missing texts become empty, and a missing sensor type
// means SENSOR_RGB.
bool CCameraPassport::ReadIdentity(const fenx::CPassportText& text) {
  std::string value;
  if (!text.Text("Name", value)) return false;
  m_Name = value;
  const auto optional = [&text](const char* key, CString& target) {
    std::string v;
    target = text.Text(key, v) ? CString(v) : CString();
  };
  optional("CameraModel", m_CameraModel);
  optional("CameraSerialNumber", m_CameraSerialNumber);
  optional("LensSerialNumber", m_LensSerialNumber);
  optional("CalibrationDate", m_CalibrationDate);
  m_SensorType = text.Text("SensorType", value) ? SensorTypeFromName(value.c_str()) : SENSOR_RGB;
  return true;
}

void CCameraPassport::WritePixelGeometry(fenx::CPassportText& text) const {
  text.SetInteger("RasterWidth", m_Width);
  text.SetInteger("RasterHeight", m_Height);
  text.SetNumber("PrincipalPointX", m_PrincipalX);
  text.SetNumber("PrincipalPointY", m_PrincipalY);
  text.SetNumber("PixelSize", m_PixelSize);
  text.SetNumber("FocalLength", m_FocalLength);
}

// Stops at the first missing or negative value with the earlier ones already stored, so it suits a
// passport that is thrown away on failure, as in New and Load.
bool CCameraPassport::ReadPixelGeometry(const fenx::CPassportText& text) {
  return text.Integer("RasterWidth", m_Width) && text.Integer("RasterHeight", m_Height) && m_Width >= 0 &&
         m_Height >= 0 && text.Number("PrincipalPointX", m_PrincipalX) &&
         text.Number("PrincipalPointY", m_PrincipalY) && text.Number("PixelSize", m_PixelSize) &&
         text.Number("FocalLength", m_FocalLength);
}

// Focal length over pixel size is the focal length in pixels, for example 50 mm / 0.005 mm =
// 10000, which relates pixels to the normalised coordinates of the distortion. HasGeometry keeps
// the division away from a zero pixel size.
Wml::Point2<double> CCameraPassport::IdealToRawPixel(const Wml::Point2<double>& ideal) const {
  if (m_Distortion.IsZero() || !HasGeometry()) return ideal;
  return m_Distortion.DistortPixel(ideal, m_PrincipalX, m_PrincipalY, m_FocalLength / m_PixelSize);
}

// Uses the same identity conditions as IdealToRawPixel, so that the two remain inverse to each
// other.
Wml::Point2<double> CCameraPassport::RawToIdealPixel(const Wml::Point2<double>& raw) const {
  if (m_Distortion.IsZero() || !HasGeometry()) return raw;
  return m_Distortion.UndistortPixel(raw, m_PrincipalX, m_PrincipalY, m_FocalLength / m_PixelSize);
}

Wml::Point2<double> CCameraPassport::IdealToRawImagePixel(const Wml::Point2<double>& ideal, int imageWidth,
                                                          int imageHeight) const {
  // The half pixels make the scaling run from the image's outer edge instead of the centre of
  // pixel 0. For a raster 4000 wide and an image 1000 wide, sx is 0.25 and image pixel 0 becomes
  // (0 + 0.5) / 0.25 - 0.5 = 1.5, the middle of raster pixels 0 to 3. Without distortion the way
  // back gives (1.5 + 0.5) * 0.25 - 0.5 = 0.
  const double sx = m_Width > 0 ? static_cast<double>(imageWidth) / m_Width : 1.0;
  const double sy = m_Height > 0 ? static_cast<double>(imageHeight) / m_Height : 1.0;
  const Wml::Point2<double> raw =
      IdealToRawPixel({(ideal.X() + 0.5) / sx - 0.5, (ideal.Y() + 0.5) / sy - 0.5});
  return {(raw.X() + 0.5) * sx - 0.5, (raw.Y() + 0.5) * sy - 0.5};
}

int CCameraPassport::NeedsImageCorrection() const { return m_Distortion.IsZero() ? 0 : 1; }

namespace {

// Fills the remap maps of image rows [row0, row0 + maps.rows) for an image of `size`, which shows
// the passport's raster scaled (centres of pixels kept in place).
void ComputeMaps(const CCameraPassport& passport, cv::Size size, int row0, cv::Mat& mapX, cv::Mat& mapY) {
  for (int r = 0; r < mapX.rows; ++r) {
    float* outX = mapX.ptr<float>(r);
    float* outY = mapY.ptr<float>(r);
    for (int c = 0; c < mapX.cols; ++c) {
      // cv::remap asks for the source position of a target pixel, hence the ideal-to-raw
      // direction. Adding row0 gives a strip the positions it has in the full image.
      const Wml::Point2<double> raw = passport.IdealToRawImagePixel(
          {static_cast<double>(c), static_cast<double>(row0 + r)}, size.width, size.height);
      outX[c] = static_cast<float>(raw.X());
      outY[c] = static_cast<float>(raw.Y());
    }
  }
}

}  // namespace

int CCameraPassport::PrepareImageCorrection() {
  if (!NeedsImageCorrection() || !HasGeometry() || m_Width <= 0 || m_Height <= 0) return 0;
  try {
    auto maps = std::make_shared<CorrectionMaps>();
    cv::Mat mapX(m_Height, m_Width, CV_32FC1), mapY(m_Height, m_Width, CV_32FC1);
    ComputeMaps(*this, mapX.size(), 0, mapX, mapY);
    // The fixed-point form takes 4 + 2 bytes a pixel instead of the 8 of the two float maps, which
    // are dropped on return.
    cv::convertMaps(mapX, mapY, maps->positions, maps->fractions, CV_16SC2);
    maps->width = m_Width, maps->height = m_Height;
    maps->principalX = m_PrincipalX, maps->principalY = m_PrincipalY;
    maps->pixelSize = m_PixelSize, maps->focalLength = m_FocalLength;
    const double coefficients[5] = {GetK1(), GetK2(), GetK3(), GetP1(), GetP2()};
    std::copy(coefficients, coefficients + 5, maps->coefficients);
    // Set last, so that an exception above keeps the former maps. Replacing the pointer leaves
    // copies that share the old maps unaffected.
    m_Prepared = std::move(maps);
    return 1;
  } catch (const cv::Exception&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int CCameraPassport::CorrectImage(IplImage** image) const {
  if (image == nullptr || *image == nullptr) return 0;
  // Tested before the geometry: without distortion the image is already right, even when the
  // passport has no raster size.
  if (!NeedsImageCorrection()) return 1;
  if (!HasGeometry() || m_Width <= 0 || m_Height <= 0) return 0;
  try {
    return Correct(image, m_Prepared.get());
  } catch (const cv::Exception&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Compares exactly, so even a tiny change of a camera value sends Correct to the strip path. A NaN
// fits nothing.
bool CCameraPassport::Fits(const CorrectionMaps& maps) const {
  const double coefficients[5] = {GetK1(), GetK2(), GetK3(), GetP1(), GetP2()};
  return maps.width == m_Width && maps.height == m_Height && maps.principalX == m_PrincipalX &&
         maps.principalY == m_PrincipalY && maps.pixelSize == m_PixelSize &&
         maps.focalLength == m_FocalLength && std::equal(coefficients, coefficients + 5, maps.coefficients);
}

int CCameraPassport::Correct(IplImage** image, const CorrectionMaps* prepared) const {
  // A header over the caller's pixels, not a copy, so the old image must live until the last remap
  // is done.
  const cv::Mat raw = cv::cvarrToMat(*image);
  ImagePtr corrected(cvCreateImage(cvGetSize(*image), (*image)->depth, (*image)->nChannels));
  // Size and type already match the raw image, so remap writes into the buffer of corrected
  // instead of allocating another.
  cv::Mat ideal = cv::cvarrToMat(corrected.get());
  const cv::Size rasterSize(m_Width, m_Height);
  // The prepared maps hold positions for the full raster, so a scaled image cannot use them and
  // gets maps of its own size below.
  if (prepared != nullptr && raw.size() == rasterSize && Fits(*prepared)) {
    cv::remap(raw, ideal, prepared->positions, prepared->fractions, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  } else {
    for (int row0 = 0; row0 < raw.rows; row0 += kStripRows) {
      // The last strip may be shorter: 600 rows are done as 256, 256 and 88.
      const int rows = std::min(kStripRows, raw.rows - row0);
      cv::Mat mapX(rows, raw.cols, CV_32FC1), mapY(rows, raw.cols, CV_32FC1), positions, fractions;
      ComputeMaps(*this, raw.size(), row0, mapX, mapY);
      // The same fixed-point form as the prepared maps, so that both give the same pixels.
      cv::convertMaps(mapX, mapY, positions, fractions, CV_16SC2);
      cv::Mat strip = ideal.rowRange(row0, row0 + rows);
      // The source is the whole raw image, because the maps hold absolute positions and distortion
      // can draw a strip's pixels from rows outside it.
      cv::remap(raw, strip, positions, fractions, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    }
  }
  // The swap waits until the resampling is complete, so an exception before this point leaves the
  // caller's image in place and frees the new one.
  cvReleaseImage(image);
  *image = corrected.release();
  return 1;
}

SensorType CCameraPassport::StringToSensorType(const CString& text) {
  return SensorTypeFromName(text.GetString());
}

CString CCameraPassport::SensorTypeToString(SensorType type) { return CString(SensorTypeName(type)); }

int CCameraPassport::GetSensorTypeNumbersOfBands(SensorType type) { return SensorTypeBandCount(type); }

const char* CCameraPassport::FileExtension(int type) { return fenx::PassportFileExtension(type); }
