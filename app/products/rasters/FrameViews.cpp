// Frame images' views of the ground.
#include "app/products/rasters/FrameViews.h"

#include <cmath>
#include <limits>

#include "app/project/CVorlImage.h"
#include "platform/photogrammetry/CCameraPassport.h"

namespace {

// How far (pixels) the raw pixel's ideal position may lie from the point's own: far above the lens
// model's rounding, far below any real displacement.
constexpr double kRoundTripPixels = 0.01;

}  // namespace

Wml::Point2<double> ProjectIntoFrameImage(const CVorlImage& image, const Wml::Point3<double>& ground) {
  const Wml::Point2<double> ideal = image.m_Orientation.Pt3dToPix(ground);
  const CCameraPassport* passport = image.m_pPassport;
  if (!passport || passport->GetDistortion().IsZero() || !std::isfinite(ideal.X()) ||
      !std::isfinite(ideal.Y()))
    return ideal;
  const Wml::Point2<double> raw = passport->IdealToRawPixel(ideal);
  // Far outside the field of view a strong distortion folds back, and a point the camera does not
  // see would land on the frame: the raw pixel's own ray must lead back to the point.
  const Wml::Point2<double> back = passport->RawToIdealPixel(raw);
  if (std::hypot(back.X() - ideal.X(), back.Y() - ideal.Y()) > kRoundTripPixels) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    return {kInf, kInf};
  }
  return raw;
}

Wml::Vector3<double> FrameImageRay(const CVorlImage& image, const Wml::Point2<double>& rawPixel) {
  const Wml::Point2<double> ideal =
      image.m_pPassport ? image.m_pPassport->RawToIdealPixel(rawPixel) : rawPixel;
  return image.m_Orientation.PixToVec3d(ideal);
}
