// The rational polynomial models of the images of one tile run.
#include "engine/reconstruction/pipelines/CRpcTileModels.h"

#include <gdal_alg.h>
#include <ogr_spatialref.h>

#include "engine/reconstruction/CAreaVorler.h"

// A clone of one of the area's transformations; `failed` when the area's could not be cloned (the
// run then refuses every transform rather than use the shared one).
struct CRpcTileModels::Transformation {
  // A null `shared` leaves both the clone empty and `failed` false, and Apply then succeeds
  // without changing x and y. Only a non-null transformation whose Clone() returns null sets
  // `failed`, so the two cases stay distinct.
  explicit Transformation(OGRCoordinateTransformation* shared) {
    if (!shared) return;
    clone.reset(shared->Clone());
    failed = !clone;
  }
  bool Apply(double& x, double& y) {
    if (failed) return false;
    return !clone || clone->Transform(1, &x, &y) != 0;
  }
  std::unique_ptr<OGRCoordinateTransformation> clone;
  bool failed = false;
};

CRpcTileModels::CRpcTileModels(const std::vector<const imageStruct*>& images,
                               OGRCoordinateTransformation* geoToProject,
                               OGRCoordinateTransformation* projectToGeo)
    : m_GeoToProject(std::make_unique<Transformation>(geoToProject)),
      m_ProjectToGeo(std::make_unique<Transformation>(projectToGeo)) {
  m_Models.reserve(images.size());
  for (const imageStruct* image : images) {
    m_Models.push_back(image ? image->rpcInfo : GDALRPCInfoV2{});
    // Each image gets a slot, null without a model, so indices match the input list. `hRpc` only
    // tells whether the image has a model; the transformer is built from the copied coefficients.
    m_Transformers.push_back(
        image && image->hRpc ? GDALCreateRPCTransformerV2(&m_Models.back(), FALSE, 0.0, nullptr) : nullptr);
  }
}

CRpcTileModels::~CRpcTileModels() {
  for (void* transformer : m_Transformers)
    if (transformer) GDALDestroyRPCTransformer(transformer);
}

// Runs project to geographic first, then the model with GDAL's destination-to-source flag TRUE,
// meaning ground to pixel. GDAL's (100.5, 200.5) is returned as (100, 200). On failure `pixel`
// keeps its old value.
bool CRpcTileModels::GroundToImage(int image, const Wml::Point3<double>& ground, Wml::Point2<double>& pixel) {
  if (image < 0 || image >= static_cast<int>(m_Transformers.size()) || !m_Transformers[image]) return false;
  double x = ground.X(), y = ground.Y(), z = ground.Z();
  if (!m_ProjectToGeo->Apply(x, y)) return false;
  int success = 0;
  GDALRPCTransform(m_Transformers[image], TRUE, 1, &x, &y, &z, &success);
  if (!success) return false;
  pixel = Wml::Point2<double>(x - kRpcPixelShift, y - kRpcPixelShift);
  return true;
}

// The reverse order: model first, with `height` passed in as z, then geographic to project. The
// pixel is already in GDAL's frame, so no half-pixel shift is applied here.
bool CRpcTileModels::ModelPixelToGround(int image, const Wml::Point2<double>& modelPixel, double height,
                                        Wml::Point2<double>& ground) {
  if (image < 0 || image >= static_cast<int>(m_Transformers.size()) || !m_Transformers[image]) return false;
  double x = modelPixel.X(), y = modelPixel.Y(), z = height;
  int success = 0;
  GDALRPCTransform(m_Transformers[image], FALSE, 1, &x, &y, &z, &success);
  if (!success || !m_GeoToProject->Apply(x, y)) return false;
  ground = Wml::Point2<double>(x, y);
  return true;
}
