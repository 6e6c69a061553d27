/*
 * Computes outlines, lengths, areas and boxes in model units. All measures are taken in the x-y
 * plane; z is only carried along in the outlines. CadOutline turns an entity into vertices, and
 * CadOutlineClosed tells whether the last joins the first, which is what CadPathLength expects as
 * its closed flag. CadEntityBox takes the extremes of the outline, except for rasters and texts,
 * which it boxes from their own fields. Nothing is kept between calls.
 */
#include "platform/drawing/CadGeometry.h"

#include <algorithm>
#include <cmath>

std::vector<CadVertex> CadOutline(const CCadEntity& entity) {
  std::vector<CadVertex> outline;
  if (entity.type == kCadEntPolyline) return entity.vertices;
  if (entity.type == kCadEntPoint) return {{entity.x, entity.y, entity.z}};
  // The entity's x and y are the centre, and the corners are offsets turned about it by an angle
  // in radians. With width 4, height 2 and a quarter turn at the origin, the corner (-2, -1) lands
  // on (1, -2).
  if (entity.type == kCadEntRect) {
    const double c = std::cos(entity.angle), s = std::sin(entity.angle);
    const double hw = entity.width / 2, hh = entity.height / 2;
    const double corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    for (const auto& corner : corners)
      outline.push_back(
          {entity.x + corner[0] * c - corner[1] * s, entity.y + corner[0] * s + corner[1] * c, entity.z});
  } else if (entity.type == kCadEntCircle) {
    // The points are 5 degrees apart, so i = 18 is the top of the circle. The first point is not
    // repeated at the end; closing the ring is left to the caller.
    for (int i = 0; i < kCadCircleSegments; ++i) {
      const double a = 2.0 * M_PI * i / kCadCircleSegments;
      outline.push_back(
          {entity.x + entity.radius * std::cos(a), entity.y + entity.radius * std::sin(a), entity.z});
    }
  }
  return outline;
}

bool CadOutlineClosed(const CCadEntity& entity) {
  return entity.type == kCadEntRect || entity.type == kCadEntCircle ||
         (entity.type == kCadEntPolyline && entity.closed);
}

double CadRingArea(const std::vector<CadVertex>& ring) {
  if (ring.size() < 3) return 0.0;
  // Relative to the first vertex, so that large project coordinates lose no precision.
  const double x0 = ring[0].x, y0 = ring[0].y;
  // Adds up the signed double areas of the triangles fanned out from the first vertex, so notches
  // subtract themselves. A 4 x 2 rectangle gives 8 + 8 = 16, hence an area of 8.
  double twice = 0.0;
  for (size_t i = 1; i + 1 < ring.size(); ++i)
    twice += (ring[i].x - x0) * (ring[i + 1].y - y0) - (ring[i + 1].x - x0) * (ring[i].y - y0);
  return std::fabs(twice) / 2.0;
}

double CadPathLength(const std::vector<CadVertex>& path, bool closed) {
  double length = 0.0;
  for (size_t i = 1; i < path.size(); ++i)
    length += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
  // Two points get no closing segment, which would only count the same line twice. The path (0,0),
  // (3,0), (3,4) measures 7 open and 12 closed.
  if (closed && path.size() > 2)
    length += std::hypot(path.front().x - path.back().x, path.front().y - path.back().y);
  return length;
}

bool CadEntityBox(const CCadEntity& entity, double& left, double& bottom, double& right, double& top) {
  switch (entity.type) {
    case kCadEntImagePlace:
    case kCadEntImage:
      left = entity.x;
      bottom = entity.y;
      // The scale is in pixels per unit, so 200 pixels at scale 50 are 4 units wide; a scale of 0
      // must not get here.
      right = entity.x + entity.pixelWidth / entity.scale;
      top = entity.y + entity.pixelHeight / entity.scale;
      return true;
    case kCadEntText: {
      // Model-sized texts take an estimate of their box (0.6 of the height per character),
      // turned about the text's position; screen-sized ones are a point.
      const double h = entity.height, w = 0.6 * h * static_cast<double>(entity.text.size());
      // The alignment packs column and row as row * 3 + column, each moving the box back by half
      // its size per step. Five characters of height 10 are 30 wide, and alignment 4 (column 1,
      // row 1) starts them at (-15, -5), centred on the position.
      const int column = entity.align % 3, row = entity.align / 3;
      const double x0 = -w * column / 2.0, y0 = -h * row / 2.0;
      const double c = std::cos(entity.angle), s = std::sin(entity.angle);
      left = right = entity.x;
      bottom = top = entity.y;
      bool first = true;
      for (const double dx : {x0, x0 + w})
        for (const double dy : {y0, y0 + h}) {
          const double x = entity.x + dx * c - dy * s, y = entity.y + dx * s + dy * c;
          left = first ? x : std::min(left, x), right = first ? x : std::max(right, x);
          bottom = first ? y : std::min(bottom, y), top = first ? y : std::max(top, y);
          first = false;
        }
      return true;
    }
    default:
      break;
  }
  const std::vector<CadVertex> outline = CadOutline(entity);
  // The four results are left unset here, so callers must check the return value before using
  // them.
  if (outline.empty()) return false;
  left = right = outline[0].x;
  bottom = top = outline[0].y;
  for (const CadVertex& v : outline) {
    left = std::min(left, v.x);
    right = std::max(right, v.x);
    bottom = std::min(bottom, v.y);
    top = std::max(top, v.y);
  }
  return true;
}

void CadCopyBox(double l, double b, double r, double t, double* left, double* bottom, double* right,
                double* top) {
  if (left) *left = l;
  if (bottom) *bottom = b;
  if (right) *right = r;
  if (top) *top = t;
}
