// The least-squares plane of a set of points: the plane that minimises the sum of the squared
// orthogonal distances of the points to it.
#pragma once

#include "platform/maths/Vector3.h"

namespace Wml {

// Fits the plane to count points. On return: origin is the centroid of the points, normal the
// unit normal of the plane, and direction0, direction1 two unit vectors in the plane, direction0
// along the largest spread of the points, with direction0 x direction1 = normal.
// Returns false when count < 3 or points is null (nothing is written), or when the points lie
// on one line or one point, where the plane is not determined (the vectors are still written:
// direction0 follows the line when there is one, the others complete a right-handed frame).
// Defined for float and double.
template <class Real>
bool OrthogonalPlaneFit(int count, const Vector3<Real>* points, Vector3<Real>& origin, Vector3<Real>& normal,
                        Vector3<Real>& direction0, Vector3<Real>& direction1);

}  // namespace Wml
