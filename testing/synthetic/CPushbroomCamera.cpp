// The physical model of a synthetic satellite image: a pushbroom sensor on a straight track.
#include "testing/synthetic/CPushbroomCamera.h"

#include <Eigen/Geometry>
#include <cmath>

namespace quivane::testing {

namespace {
constexpr double kDegree = 3.141592653589793 / 180.0;
}

CPushbroomCamera::CPushbroomCamera(const Eigen::Vector3d& target, int width, int lines, double gsd,
                                   double altitude, double heading, double pitch, double roll)
    : m_width(width), m_lines(lines) {
  const Eigen::Vector3d along(std::cos(heading * kDegree), std::sin(heading * kDegree), 0.0);
  // Columns grow to the left of the flight direction: rows down and columns right then show the ground
  // as seen from above, not mirrored.
  const Eigen::Vector3d left(-along.y(), along.x(), 0.0);
  const Eigen::Vector3d down(0.0, 0.0, -1.0);
  const double cp = std::cos(pitch * kDegree);
  m_boresight = (cp * std::cos(roll * kDegree) * down + std::sin(pitch * kDegree) * along +
                 cp * std::sin(roll * kDegree) * left)
                    .normalized();
  m_normal = (along - along.dot(m_boresight) * m_boresight).normalized();
  m_across = (left - left.dot(m_boresight) * m_boresight - left.dot(m_normal) * m_normal).normalized();
  const double distance = altitude / -m_boresight.z();
  m_focal = distance / gsd;
  m_centre = target - distance * m_boresight;
  m_velocity = gsd * along;
}

SyntheticRay CPushbroomCamera::Ray(double column, double row) const {
  SyntheticRay ray;
  ray.origin = m_centre + (row - 0.5 * m_lines) * m_velocity;
  ray.direction = m_boresight + ((column - 0.5 * m_width) / m_focal) * m_across;
  return ray;
}

Eigen::Vector2d CPushbroomCamera::Project(const Eigen::Vector3d& ground) const {
  const double row = 0.5 * m_lines + m_normal.dot(ground - m_centre) / m_normal.dot(m_velocity);
  const Eigen::Vector3d q = ground - (m_centre + (row - 0.5 * m_lines) * m_velocity);
  const double column = 0.5 * m_width + m_focal * m_across.dot(q) / m_boresight.dot(q);
  return {column, row};
}

}  // namespace quivane::testing
