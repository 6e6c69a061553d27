// Intersection of the rays of two oriented frame images into one ground point.
#pragma once

#include "platform/maths/Point2.h"
#include "platform/maths/Point3.h"

namespace fenx {

class COrientation;

// Holds pointers to two orientations (not owned; they must outlive this object and stay unchanged
// while it is used). Intersect is const and keeps no state, so one object may serve many threads.
class CStereoCollinearity {
 public:
  CStereoCollinearity(const COrientation* left, const COrientation* right) : m_Left(left), m_Right(right) {}

  // The ground point nearest to both rays, least squares: the midpoint of their common perpendicular.
  // leftPixel and rightPixel are pixels of the two images in their orientations' convention.
  // Returns 1 and sets `ground`; returns 0 and leaves it unchanged when an orientation is null, a
  // pixel is not finite, the rays are parallel (less than a microradian apart), or the nearest
  // points lie behind either camera.
  int Intersect(const Wml::Point2<double>& leftPixel, const Wml::Point2<double>& rightPixel,
                Wml::Point3<double>& ground) const;

 private:
  const COrientation* m_Left;
  const COrientation* m_Right;
};

}  // namespace fenx
