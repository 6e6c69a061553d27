// The physical model of a synthetic satellite image: a pushbroom sensor on a straight, uniform
// track with fixed attitude.
//
// Each image row is one time step: at row r the sensor is at S(r) = S0 + r v and its scan plane,
// through S(r), holds the boresight b and the cross-track axis x. The column gives the direction
// b + (column - width / 2) / f * x within that plane. Rows and columns are continuous pixel
// positions with (0, 0) at the outer corner of the first pixel (GDAL's convention); pixel centres
// lie at half-integers.
//
// Flight direction `heading` is in degrees counter-clockwise from east; `pitch` tilts the view
// forward along the track (negative: backward), `roll` across it towards growing columns. Columns
// grow to the left of the flight direction, so that the image shows the ground as seen from above
// (not mirrored): an image taken flying south is seen north up.
//
// Coordinates: metres of the scene's projected system. Thread safety: const after construction.
#pragma once

#include <Eigen/Core>

#include "testing/synthetic/SyntheticGeometry.h"

namespace quivane::testing {

class CPushbroomCamera {
 public:
  // An image of width x lines pixels whose centre pixel sees `target` from `altitude` above it,
  // with ground sample distance `gsd` along and across the track at the target's height.
  CPushbroomCamera(const Eigen::Vector3d& target, int width, int lines, double gsd, double altitude,
                   double heading, double pitch, double roll);

  SyntheticRay Ray(double column, double row) const;
  // The continuous pixel (column, row) that sees a ground point.
  Eigen::Vector2d Project(const Eigen::Vector3d& ground) const;

  int Width() const { return m_width; }
  int Lines() const { return m_lines; }
  const Eigen::Vector3d& Boresight() const { return m_boresight; }

 private:
  int m_width;
  int m_lines;
  double m_focal;              // pixels
  Eigen::Vector3d m_centre;    // sensor position at row lines / 2
  Eigen::Vector3d m_velocity;  // per row
  Eigen::Vector3d m_boresight;
  Eigen::Vector3d m_across;  // cross-track axis of the scan plane
  Eigen::Vector3d m_normal;  // normal of the scan plane
};

}  // namespace quivane::testing
