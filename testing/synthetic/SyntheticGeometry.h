// Plain geometric records shared by the synthetic scene classes.
//
// Coordinates are metres in the scene's projected system: x east, y north, z up (heights).
#pragma once

#include <Eigen/Core>
#include <vector>

namespace quivane::testing {

// An axis-aligned rectangle of the ground plane.
struct SyntheticBox {
  double xmin = 0.0;
  double ymin = 0.0;
  double xmax = 0.0;
  double ymax = 0.0;

  double Width() const { return xmax - xmin; }
  double Height() const { return ymax - ymin; }
  bool Contains(double x, double y) const { return x >= xmin && x <= xmax && y >= ymin && y <= ymax; }
  SyntheticBox Grown(double margin) const {
    return {xmin - margin, ymin - margin, xmax + margin, ymax + margin};
  }
};

// A north-up raster of square cells covering a box, its west and north edges on whole multiples of
// the cell.
struct SyntheticGrid {
  double x0 = 0.0;  // west edge
  double y1 = 0.0;  // north edge
  double cell = 1.0;
  int columns = 0;
  int rows = 0;

  static SyntheticGrid Covering(const SyntheticBox& box, double cell);
  // Centre of a cell.
  double X(int column) const { return x0 + (column + 0.5) * cell; }
  double Y(int row) const { return y1 - (row + 0.5) * cell; }
  // The rectangle the cells cover.
  SyntheticBox Bounds() const { return {x0, y1 - rows * cell, x0 + columns * cell, y1}; }
  // GDAL's geotransform of the raster.
  void GeoTransform(double geoTransform[6]) const;
};

// A ray o + t d (t >= 0). d need not be of unit length; hit distances are in units of t.
struct SyntheticRay {
  Eigen::Vector3d origin = Eigen::Vector3d::Zero();
  Eigen::Vector3d direction = Eigen::Vector3d(0.0, 0.0, -1.0);
};

// What a ray hit first.
struct SyntheticHit {
  enum class Kind { kGround, kRoof, kWall };
  Kind kind = Kind::kGround;
  double t = 0.0;                                           // ray parameter of the hit
  Eigen::Vector3d point = Eigen::Vector3d::Zero();          // hit point
  Eigen::Vector3d normal = Eigen::Vector3d(0.0, 0.0, 1.0);  // unit surface normal, facing the ray
  int building = -1;                                        // index of the building hit, -1 for ground
};

// One box building: a rectangle of the ground rotated about its centre, from below the ground up to
// a flat roof.
struct SyntheticBuilding {
  double cx = 0.0;  // centre of the footprint
  double cy = 0.0;
  double halfLength = 0.0;  // half side along the building's own axis
  double halfWidth = 0.0;   // half side across it
  double angle = 0.0;       // radians, counter-clockwise from the x axis to the building's axis
  double zBottom = 0.0;     // below the lowest ground under the footprint
  double zTop = 0.0;        // the roof

  // True when (x, y) lies inside the footprint (boundary included).
  bool Covers(double x, double y) const;
  // Bounding rectangle of the footprint.
  SyntheticBox Bounds() const;
};

// True when (x, y) lies inside the ring (closed implicitly, even-odd rule, edges as
// point_in_polygon counts them).
bool InsideRing(const std::vector<Eigen::Vector2d>& ring, double x, double y);

}  // namespace quivane::testing
