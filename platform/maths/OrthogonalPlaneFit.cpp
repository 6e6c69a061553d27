/*
 * Fits a plane through the eigenvectors of the points' scatter matrix about their centroid. The
 * eigenvector with the smallest eigenvalue becomes the normal, the one with the largest becomes
 * direction0, and a cross product completes the frame. The eigenvalues also decide the return
 * value.
 */
#include "platform/maths/OrthogonalPlaneFit.h"

#include <Eigen/Eigenvalues>

namespace Wml {

namespace {

// Eigenvalues below this fraction of the largest one count as zero spread.
constexpr double kFlatRatio = 1e-12;

template <class Real>
Vector3<Real> ToWml(const Eigen::Vector3d& v) {
  return Vector3<Real>(static_cast<Real>(v.x()), static_cast<Real>(v.y()), static_cast<Real>(v.z()));
}

}  // namespace

template <class Real>
bool OrthogonalPlaneFit(int count, const Vector3<Real>* points, Vector3<Real>& origin, Vector3<Real>& normal,
                        Vector3<Real>& direction0, Vector3<Real>& direction1) {
  if (!points || count < 3) return false;

  // Work in double about the centroid, so that large map coordinates lose no precision.
  Eigen::Vector3d centroid = Eigen::Vector3d::Zero();
  for (int i = 0; i < count; ++i) centroid += Eigen::Vector3d(points[i].X(), points[i].Y(), points[i].Z());
  centroid /= count;

  Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
  for (int i = 0; i < count; ++i) {
    const Eigen::Vector3d d = Eigen::Vector3d(points[i].X(), points[i].Y(), points[i].Z()) - centroid;
    scatter += d * d.transpose();
  }

  // Eigenvalues ascending: the smallest spread is across the plane.
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(scatter);
  const Eigen::Vector3d values = solver.eigenvalues();
  Eigen::Vector3d n = solver.eigenvectors().col(0);
  Eigen::Vector3d u = solver.eigenvectors().col(2);
  // With all points equal every eigenvalue is zero, so fixed axes stand in for the arbitrary
  // eigenvectors.
  if (!(values(2) > 0.0)) {
    n = Eigen::Vector3d::UnitZ();
    u = Eigen::Vector3d::UnitX();
  }
  n.normalize();
  u.normalize();
  // For orthogonal unit vectors, u x (n x u) = n, which gives the right-handed order the header
  // promises.
  const Eigen::Vector3d v = n.cross(u);

  origin = ToWml<Real>(centroid);
  normal = ToWml<Real>(n);
  direction0 = ToWml<Real>(u);
  direction1 = ToWml<Real>(v);
  // A line has one non-zero eigenvalue: (0,0,0), (1,1,0), (2,2,0), (3,3,0) give about 0, 0, 10, so
  // the fit returns false.
  return values(2) > 0.0 && values(1) > kFlatRatio * values(2);
}

template bool OrthogonalPlaneFit<float>(int, const Vector3<float>*, Vector3<float>&, Vector3<float>&,
                                        Vector3<float>&, Vector3<float>&);
template bool OrthogonalPlaneFit<double>(int, const Vector3<double>*, Vector3<double>&, Vector3<double>&,
                                         Vector3<double>&, Vector3<double>&);

}  // namespace Wml
