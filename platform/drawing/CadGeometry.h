// Geometry of the kit's entities in model units: outlines, areas, lengths and extents.
#pragma once

#include <vector>

#include "platform/drawing/CCadEntity.h"

// The segments in which the kit draws and exports a circle.
constexpr int kCadCircleSegments = 72;

// The outline of a polyline (its vertices), rectangle (four corners, counter-clockwise from the
// lower left before turning), circle (kCadCircleSegments points) or point (its one vertex); empty
// for other types.
std::vector<CadVertex> CadOutline(const CCadEntity& entity);
// Whether the outline is a closed ring (closed polylines, rectangles, circles).
bool CadOutlineClosed(const CCadEntity& entity);
// Area enclosed by a ring (positive whatever the orientation).
double CadRingArea(const std::vector<CadVertex>& ring);
// Length of a path, with the closing segment when closed.
double CadPathLength(const std::vector<CadVertex>& path, bool closed);
// Extent of an entity; false when it has none (an empty polyline).
bool CadEntityBox(const CCadEntity& entity, double& left, double& bottom, double& right, double& top);
// A new raster entity (kCadEntImagePlace or kCadEntImage) of width x height pixels, lower-left
// corner (x, y), scale pixels per model unit; null for an unknown drawing or a bad size or scale.
CCadEntity* CadAddRaster(uint64_t drawing, int type, int width, int height, double x, double y, double angle,
                         double scale);
// Hands a rectangle out through the optional pointers of a C-style call.
void CadCopyBox(double l, double b, double r, double t, double* left, double* bottom, double* right,
                double* top);
