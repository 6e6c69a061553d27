// Viewing rays of images with rational polynomial coefficients, and their least-squares
// intersection.
//
// A pixel of such an image has no straight line of sight through a projection centre; its
// viewing line is approximated by the straight ray through the ground positions that the image's
// model gives for the pixel at two heights.
//
// Frames: pixels are (column, row) of the full image in GDAL's RPC convention (the transformer
// adds half a pixel to the raw polynomial). Ground points are longitude, latitude (degrees) and
// height above the ellipsoid (metres) as GDAL returns them, or, with a coordinate transformation,
// its target system's x and y and the same height.
#pragma once

#include <gdal.h>

#include "platform/maths/Point2.h"
#include "platform/maths/Point3.h"
#include "platform/maths/Ray3.h"
#include "platform/maths/Vector3.h"

class OGRCoordinateTransformation;

// The ray of a pixel: origin = the ground point of the pixel at the upper height
// (height offset + 2 x height scale, or + 1000 m when the scale is 0), direction = the unit vector
// from there to the ground point at the height offset, so the ray points downwards.
// transformer is a GDAL RPC transformer handle built from model; transformation, when not null,
// takes longitude and latitude to the target system (heights are not passed to it).
// Returns false, origin and direction unchanged, when an argument is null, when GDAL or the
// transformation fails for either point, or when the two points coincide.
// Thread safety: GDAL transformer handles and coordinate transformations keep working state; the
// caller must not use the same handle or transformation on two threads at once.
bool RpcImageRay(const GDALRPCInfoV2* model, void* transformer, OGRCoordinateTransformation* transformation,
                 const Wml::Point2<double>& pixel, Wml::Point3<double>& origin,
                 Wml::Vector3<double>& direction);

// The point with the least weighted sum of squared distances to n rays (unit directions; weights
// null for all 1.0). Returns 1 with result set; 0, result unchanged, for fewer than 2 rays and for
// rays so close to parallel (the normal matrix's smallest eigenvalue below 1e-14 of its largest)
// that no point is defined. Reentrant.
int IntersectRays(const Wml::Ray3<double>* rays, const double* weights, int n, Wml::Point3<double>& result);
