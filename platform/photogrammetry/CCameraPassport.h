// The interior orientation of a frame camera: raster, principal point, pixel size, focal length and
// lens distortion, read from and written to passport files of several kinds.
#pragma once

#include <memory>

#include "platform/maths/Point2.h"
#include "platform/mfc/CString.h"
#include "platform/photogrammetry/CBrownDistortion.h"
#include "platform/photogrammetry/OpenCVForward.h"
#include "platform/photogrammetry/SensorType.h"

// The kinds of passport; the numbers are stored in project files and never change.
enum CameraPassportType {
  CPT_BCC = 0,     // CBCCCameraPassport, file extension .bcc
  CPT_CVC = 1,     // CCVCCameraPassport, .cvc
  CPT_CVCMSP = 2,  // CCVCMSPCameraPassport (multi-spectral), .cvcc
  CPT_RDR = 3,     // CRDRCameraPassport, .rdr
};

namespace fenx {
class CPassportText;
}
class CArchive;

// Units and conventions (every kind holds its values this way in memory, whatever its file says):
// raster size and principal point in pixels of the raw image (OpenCV's convention: x to the right,
// y down, pixel centres on whole numbers), pixel size and focal length in millimetres, and the
// distortion in OpenCV's Brown model (k1, k2, k3, p1, p2 on normalised coordinates; see
// CBrownDistortion). The file formats are described in docs/camera-passports.md.
//
// Thread safety: const operations may run on many threads at once; PrepareImageCorrection and the
// setters must not run while another thread uses the passport.
class CCameraPassport {
 public:
  virtual ~CCameraPassport();

  // A new default passport of a kind (null for a number that is not a kind); a copy of a passport
  // (null for null); or the passport stored in a file, whose first line names its kind (null when
  // the file cannot be read or is not a passport). The caller owns the result.
  static CCameraPassport* New(int type);
  static CCameraPassport* New(const CCameraPassport* passport);
  static CCameraPassport* New(const CString& path);

  virtual CameraPassportType GetType() const = 0;
  virtual CCameraPassport* Clone() const = 0;

  // Writes the passport file of this kind (replacing it whole, or leaving the old one when the
  // write fails); returns 1 on success, 0 otherwise, also when the passport's values are not in
  // range (HasValuesInRange) or their conversion to the file's units is not finite.
  virtual int Save(const CString& path) const;
  // Reads a file of this kind; returns 1, or 0 (the passport unchanged) when the file cannot be
  // read, is of another kind or a later format version, lacks a value, is truncated, or gives
  // values out of range (HasValuesInRange, after the conversion from the file's units).
  virtual int Load(const CString& path);

  // The values a passport may hold, so that it can be saved and read back: every number finite,
  // raster width and height not negative, pixel size and focal length either 0 (not known) or
  // between kMinMillimetres and kMaxMillimetres (a nanometre and a kilometre, far beyond any
  // camera, and far from the limits of the divisions the file formats make), and, in a
  // multi-spectral passport, every band in range.
  virtual bool HasValuesInRange() const;
  static constexpr double kMinMillimetres = 1e-6;
  static constexpr double kMaxMillimetres = 1e6;
  // Writes or reads the passport's data in a binary archive: the body that follows the passport's
  // kind in project files. Layout (CArchive encodings): int32 body version (1); CString name,
  // camera model, camera serial number, lens serial number, calibration date; int32 sensor type,
  // raster width, raster height; double principal point x, y, pixel size, focal length, k1, k2,
  // k3, p1, p2 (the values in memory, see above); a multi-spectral passport then has int32 band
  // count, int32 chosen band and each band's body. Returns TRUE, or FALSE when the archive failed,
  // the body is of a later version (loading), or values are out of range (HasValuesInRange) or, in
  // loading, a sensor type is not a SensorType number; a failed load leaves the passport
  // unchanged, and a passport out of range is not stored at all.
  virtual BOOL Serialize(CArchive& archive);

  const CString& GetName() const { return m_Name; }
  void SetName(const CString& name) { m_Name = name; }
  const CString& GetCameraModel() const { return m_CameraModel; }
  void SetCameraModel(const CString& text) { m_CameraModel = text; }
  const CString& GetCameraSerialNumber() const { return m_CameraSerialNumber; }
  void SetCameraSerialNumber(const CString& text) { m_CameraSerialNumber = text; }
  const CString& GetLensSerialNumber() const { return m_LensSerialNumber; }
  void SetLensSerialNumber(const CString& text) { m_LensSerialNumber = text; }
  const CString& GetCalibrationDate() const { return m_CalibrationDate; }
  void SetCalibrationDate(const CString& text) { m_CalibrationDate = text; }
  SensorType GetSensorType() const { return m_SensorType; }
  void SetSensorType(SensorType type) { m_SensorType = type; }

  int GetRasterWidth() const { return m_Width; }
  int GetRasterHeight() const { return m_Height; }
  void GetRasterSize(int& width, int& height) const {
    width = m_Width;
    height = m_Height;
  }
  void SetRasterSize(int width, int height) {
    m_Width = width;
    m_Height = height;
  }
  double GetPrincipalPointX() const { return m_PrincipalX; }
  double GetPrincipalPointY() const { return m_PrincipalY; }
  void SetPrincipalPoint(double x, double y) {
    m_PrincipalX = x;
    m_PrincipalY = y;
  }
  double GetPixelSize() const { return m_PixelSize; }  // mm
  void SetPixelSize(double millimetres) { m_PixelSize = millimetres; }
  double GetFocalLength() const { return m_FocalLength; }  // mm
  void SetFocalLength(double millimetres) { m_FocalLength = millimetres; }
  double GetK1() const { return m_Distortion.K1(); }
  double GetK2() const { return m_Distortion.K2(); }
  double GetK3() const { return m_Distortion.K3(); }
  double GetP1() const { return m_Distortion.P1(); }
  double GetP2() const { return m_Distortion.P2(); }
  const fenx::CBrownDistortion& GetDistortion() const { return m_Distortion; }
  void SetDistortion(double k1, double k2, double k3, double p1, double p2) {
    m_Distortion = fenx::CBrownDistortion(k1, k2, k3, p1, p2);
  }

  // A pixel of the distortion-free (ideal) image to the raw image's pixel where that point is seen,
  // and back (iteratively, to far below a thousandth of a pixel). Identity without distortion or
  // without a positive focal length and pixel size.
  virtual Wml::Point2<double> IdealToRawPixel(const Wml::Point2<double>& ideal) const;
  virtual Wml::Point2<double> RawToIdealPixel(const Wml::Point2<double>& raw) const;
  // IdealToRawPixel for an image of imageWidth x imageHeight pixels that shows the raster scaled
  // (pixel centres kept in place): both positions are that image's pixels. An image of the raster's
  // size, or a passport without a raster size, maps as IdealToRawPixel does.
  Wml::Point2<double> IdealToRawImagePixel(const Wml::Point2<double>& ideal, int imageWidth,
                                           int imageHeight) const;

  // Nonzero when images of this camera must be corrected before they fit an orientation built
  // without distortion (the passport has a distortion).
  virtual int NeedsImageCorrection() const;
  // Makes the pixel mapping of CorrectImage for the full raster once, so that later corrections of
  // full-size images only resample (about 6 bytes per raster pixel are kept). Returns 1, or 0 when
  // there is nothing to prepare or the raster size is not positive.
  virtual int PrepareImageCorrection();
  // Replaces *image (any depth, 1 to 4 channels) by its ideal form of the same size: each pixel
  // takes the raw image's value, bilinearly, where its ideal position is seen; parts seen outside
  // the raw image become 0. An image of another size than the raster is taken as the whole raster
  // scaled. The old image is released. Returns 1, or 0 (image unchanged) when image or *image is
  // null or the passport has no usable geometry; without distortion the image stays as it is and
  // the result is 1.
  virtual int CorrectImage(IplImage** image) const;

  // The text forms of band kinds ("RGB", "PAN", "BGRN", ...; "UNKNOWN" for SENSOR_UNKNOWN), the
  // kind of a text (SENSOR_UNKNOWN for any other text) and the number of bands of a kind.
  static SensorType StringToSensorType(const CString& text);
  static CString SensorTypeToString(SensorType type);
  static int GetSensorTypeNumbersOfBands(SensorType type);

  // The file extension of a kind, with the dot (".bcc", ...); empty for another number.
  static const char* FileExtension(int type);

 protected:
  CCameraPassport();
  CCameraPassport(const CCameraPassport& other);
  CCameraPassport& operator=(const CCameraPassport& other);

  // The kind's own file values, beyond the first line and "END". WriteValues returns false when
  // the passport cannot be written in its kind's format; ReadValues when a value is missing or bad.
  virtual bool WriteValues(fenx::CPassportText& text) const = 0;
  virtual bool ReadValues(const fenx::CPassportText& text) = 0;
  // Takes every value of a passport of the same kind (Load commits through it).
  virtual void AssignFrom(const CCameraPassport& other);
  // The archive body after the version (see Serialize); ReadBody returns false for impossible values.
  virtual void WriteBody(CArchive& archive) const;
  virtual bool ReadBody(CArchive& archive);
  // Shared parts of those values.
  void WriteIdentity(fenx::CPassportText& text) const;
  bool ReadIdentity(const fenx::CPassportText& text);
  void WritePixelGeometry(fenx::CPassportText& text) const;
  bool ReadPixelGeometry(const fenx::CPassportText& text);

  // Takes the camera values of another passport (all but the name).
  void CopyCameraData(const CCameraPassport& other);

 private:
  struct CorrectionMaps;
  bool HasGeometry() const { return m_FocalLength > 0.0 && m_PixelSize > 0.0; }
  bool Fits(const CorrectionMaps& maps) const;
  int Correct(IplImage** image, const CorrectionMaps* prepared) const;

  CString m_Name, m_CameraModel, m_CameraSerialNumber, m_LensSerialNumber, m_CalibrationDate;
  SensorType m_SensorType = SENSOR_RGB;
  int m_Width = 0, m_Height = 0;
  double m_PrincipalX = 0.0, m_PrincipalY = 0.0;
  double m_PixelSize = 0.0, m_FocalLength = 0.0;
  fenx::CBrownDistortion m_Distortion;
  std::shared_ptr<const CorrectionMaps> m_Prepared;  // immutable once made; copies share it
};
