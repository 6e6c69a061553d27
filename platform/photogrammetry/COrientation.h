// The interior and exterior orientation of one frame image, with its projections between ground,
// image plane and pixels.
#pragma once

#include "platform/maths/Matrix3.h"
#include "platform/maths/Point2.h"
#include "platform/maths/Point3.h"
#include "platform/maths/Vector3.h"
#include "platform/photogrammetry/CBrownDistortion.h"

class CCameraPassport;

namespace fenx {

// Frames and units:
//   - Ground: the project's coordinate system (x east, y north, z up; metres for projected systems).
//   - Camera: x to the right of the image, y up, z backwards (the camera looks along -z); the rotation
//     matrix R turns camera axes into ground axes (ground = R * camera), so its columns are the camera
//     axes in ground coordinates. From omega, phi, kappa (radians): R = Rx(omega) Ry(phi) Rz(kappa),
//     Wml::Matrix3::FromEulerAnglesXYZ. With all angles 0 the camera looks straight down, image x to
//     the east and image up to the north.
//   - Fiducial (image plane): millimetres, x to the right and y up from the principal point; the
//     plane lies at the focal length f in front of the projection centre.
//   - Pixels: OpenCV's convention, column x to the right and row y down, pixel centres on whole
//     numbers; the principal point (cx, cy) and the pixel size p (mm) of the passport give
//     x = cx + xf / p, y = cy - yf / p for an ideal (distortion-free) image.
// An orientation built with lens distortion (BuildINT) works in the pixels of the raw image: the
// fiducial-to-pixel step adds the distortion and pixel-to-fiducial removes it (iteratively, to
// far below a thousandth of a pixel). One built without (BuildINTWithoutDistortion) works in the
// pixels of the ideal image, the one CCameraPassport::CorrectImage makes.
//
// A plain copyable value with no pointers. Every const operation is thread-safe.
class COrientation {
 public:
  // An orientation without interior orientation yet: focal length 1, principal point at pixel
  // (0, 0), no raster, and `pixelSize` millimetres per pixel in the pixel-fiducial matrices.
  explicit COrientation(double pixelSize = 1.0);

  // Interior orientation from a camera passport: raster size, principal point, pixel size and
  // focal length (plus focalCorrection, mm, usually 0). BuildINT also takes the passport's lens
  // distortion. Return 1, or 0 (leaving the orientation unchanged) for a null passport or one
  // whose focal length or pixel size is not positive.
  int BuildINTWithoutDistortion(const CCameraPassport* passport, double focalCorrection);
  int BuildINT(const CCameraPassport* passport, double focalCorrection);
  // Interior orientation from values: raster in pixels, focal length and pixel size in mm,
  // principal point in pixels; no distortion. Returns 0 (unchanged) when f or the pixel size is
  // not positive.
  int SetInterior(int width, int height, double focalLength, double pixelSize, double principalX,
                  double principalY);

  // Exterior orientation: the projection centre N (ground) and the rotation R (see above).
  void SetN(const Wml::Point3<double>& centre) { m_N = centre; }
  const Wml::Point3<double>& GetN() const { return m_N; }
  void SetRotMat(const Wml::Matrix3<double>& rotation) { m_R = rotation; }
  const Wml::Matrix3<double>& GetRotMat() const { return m_R; }

  void GetRasterSize(int& width, int& height) const {
    width = m_Width;
    height = m_Height;
  }
  int GetRasterWidth() const { return m_Width; }
  int GetRasterHeight() const { return m_Height; }
  double GetFocalLength() const { return m_FocalLength; }  // mm
  // Homogeneous affine maps between ideal pixels and fiducial coordinates; entry (0, 0) of the
  // pixel-to-fiducial matrix is the pixel size in mm.
  const Wml::Matrix3<double>& GetPixToFidMatrix() const { return m_PixToFid; }
  const Wml::Matrix3<double>& GetFidToPixMatrix() const { return m_FidToPix; }
  bool HasDistortion() const { return !m_Distortion.IsZero(); }
  const CBrownDistortion& GetDistortion() const { return m_Distortion; }

  // Ground point to fiducial coordinates and to pixel. A point that does not lie in front of the
  // camera has no image: both give (+inf, +inf), which fails every bounds test and sorts last.
  Wml::Point2<double> Pt3dToFid(const Wml::Point3<double>& ground) const;
  Wml::Point2<double> Pt3dToPix(const Wml::Point3<double>& ground) const;
  Wml::Point2<double> FidToPix(const Wml::Point2<double>& fiducial) const;
  Wml::Point2<double> PixToFid(const Wml::Point2<double>& pixel) const;

  // The unit direction (ground frame) of the ray from the projection centre through a pixel.
  Wml::Vector3<double> PixToVec3d(const Wml::Point2<double>& pixel) const;
  // The ground point of a pixel's ray at the height z = height; (NaN, NaN, NaN) when the ray does
  // not reach that height in front of the camera (it runs level with it or away from it).
  Wml::Point3<double> PixToPt3d(const Wml::Point2<double>& pixel, double height) const;

 private:
  void SetPixelGeometry(double pixelSize, double principalX, double principalY);
  // Between ideal pixels and the pixels of the raw image.
  Wml::Point2<double> AddDistortion(const Wml::Point2<double>& ideal) const;
  Wml::Point2<double> RemoveDistortion(const Wml::Point2<double>& raw) const;

  Wml::Point3<double> m_N;
  Wml::Matrix3<double> m_R = Wml::Matrix3<double>::Identity();
  double m_FocalLength = 1.0;
  Wml::Matrix3<double> m_PixToFid = Wml::Matrix3<double>::Identity();
  Wml::Matrix3<double> m_FidToPix = Wml::Matrix3<double>::Identity();
  double m_PrincipalX = 0.0, m_PrincipalY = 0.0, m_PixelSize = 1.0;
  int m_Width = 0, m_Height = 0;
  CBrownDistortion m_Distortion;
};

}  // namespace fenx
