// The rational polynomial models of the images of one tile run, with GDAL transformers and
// coordinate transformations of the run's own.
//
// GDAL's RPC transformers and PROJ's coordinate transformations keep working state, so tile
// threads never share them: each run builds transformers from its images' coefficients (GDAL's
// defaults, no pixel error threshold, as the project's transformers are built) and clones the
// area's transformations.
//
// Pixel frames: GDAL's RPC transformer works in pixel-corner coordinates (the centre of the first
// pixel at 0.5, 0.5). The pipelines read windows and rectify in OpenCV's frame, pixel centres on
// whole numbers, so GroundToImage returns GDAL's position minus half a pixel; ToModelPixel goes
// back.
//
// Ground: project coordinates (x, y) with heights in the models' system (above the ellipsoid for
// satellite products). A null transformation leaves x and y unchanged (the models' longitude and
// latitude are then the project's coordinates).
//
// Thread safety: one object per tile run, used on the run's thread only.
#pragma once

#include <gdal.h>

#include <memory>
#include <vector>

#include "platform/maths/WmlMath.h"

class OGRCoordinateTransformation;
struct imageStruct;

// Half a pixel between GDAL's RPC pixels and the pipelines' image pixels.
constexpr double kRpcPixelShift = 0.5;

class CRpcTileModels {
 public:
  // images: the run's images (their coefficients are copied). geoToProject, projectToGeo: the
  // area's transformations, cloned (may be null).
  CRpcTileModels(const std::vector<const imageStruct*>& images, OGRCoordinateTransformation* geoToProject,
                 OGRCoordinateTransformation* projectToGeo);
  ~CRpcTileModels();
  CRpcTileModels(const CRpcTileModels&) = delete;
  CRpcTileModels& operator=(const CRpcTileModels&) = delete;

  // The image pixel (OpenCV frame) where image `image` sees a ground point; false when the
  // transformation or the model fails for it.
  bool GroundToImage(int image, const Wml::Point3<double>& ground, Wml::Point2<double>& pixel);

  // The ground point (project x, y) of a pixel in GDAL's frame at a height; false when the model
  // or the transformation fails.
  bool ModelPixelToGround(int image, const Wml::Point2<double>& modelPixel, double height,
                          Wml::Point2<double>& ground);

  // The models of the images, in order (for CRPCIntersection).
  const std::vector<GDALRPCInfoV2>& Models() const { return m_Models; }

  static Wml::Point2<double> ToModelPixel(const Wml::Point2<double>& pixel) {
    return Wml::Point2<double>(pixel.X() + kRpcPixelShift, pixel.Y() + kRpcPixelShift);
  }

 private:
  struct Transformation;

  std::vector<GDALRPCInfoV2> m_Models;
  std::vector<void*> m_Transformers;  // one per image, null when GDAL refused the model
  std::unique_ptr<Transformation> m_GeoToProject;
  std::unique_ptr<Transformation> m_ProjectToGeo;
};
