// Ground points from the viewing rays of a fixed set of images with rational polynomial
// coefficients.
#pragma once

#include <gdal.h>

#include <memory>
#include <vector>

#include "platform/maths/Point2.h"
#include "platform/maths/Point3.h"
#include "platform/maths/Ray3.h"

class OGRCoordinateTransformation;

// Built once per image pair (or set) and used for all its pixel pairs; Intersect turns one
// observed pixel per image into the ground point nearest to their viewing rays (RpcImageRay,
// IntersectRays).
//
// Frames: pixels (column, row) of the full images in GDAL's RPC convention; the ground point in
// longitude, latitude and height, or, with a transformation, in its target system's x and y with
// the models' height (above the ellipsoid).
//
// Ownership and threads: the models are copied; the caller's transformer handles only mark which
// images can be used (null: never). The object builds RPC transformers of its own from the models
// (GDAL's defaults, no pixel error threshold, as the project's transformers are built) and clones
// the transformation, so objects on different threads share no GDAL or PROJ state and need no
// lock. One object is used by one thread at a time.
class CRPCIntersection {
 public:
  // count images; fewer than 2 give an empty object on which every Intersect fails.
  CRPCIntersection(int count, const GDALRPCInfoV2* models, void* const* transformers,
                   OGRCoordinateTransformation* transformation);
  virtual ~CRPCIntersection();
  CRPCIntersection(const CRPCIntersection&) = delete;
  CRPCIntersection& operator=(const CRPCIntersection&) = delete;

  // observations: count pointers to pixels, null where an image has no observation; weights:
  // count weights, or null for 1.0 each. Each image with an observation and a transformer gives
  // one ray with its own weight; an observation whose transform fails is dropped. Returns 1 with
  // result set when at least 2 rays meet in a defined point; otherwise 0, result unchanged.
  int Intersect(const Wml::Point2<double>* const* observations, const double* weights,
                Wml::Point3<double>& result);

 private:
  struct Transformer;

  int m_count = 0;
  std::vector<GDALRPCInfoV2> m_models;
  std::vector<std::unique_ptr<Transformer>> m_transformers;
  std::unique_ptr<OGRCoordinateTransformation> m_transformation;
  bool m_transformationFailed = false;
  std::vector<Wml::Ray3<double>> m_rays;
  std::vector<double> m_weights;
};
