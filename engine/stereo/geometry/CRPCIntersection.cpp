// Ground points from the viewing rays of a fixed set of images with rational polynomial
// coefficients.
#include "engine/stereo/geometry/CRPCIntersection.h"

#include <gdal_alg.h>
#include <ogr_spatialref.h>

#include "engine/stereo/geometry/RpcRays.h"

// An RPC transformer handle owned by the object.
struct CRPCIntersection::Transformer {
  // GDAL returns a null handle when it can't build the transformer; the object then still exists,
  // and Intersect tests the handle before using it.
  explicit Transformer(const GDALRPCInfoV2& model)
      : handle(GDALCreateRPCTransformerV2(&model, FALSE, 0.0, nullptr)) {}
  ~Transformer() {
    if (handle != nullptr) GDALDestroyRPCTransformer(handle);
  }
  // A copy would hold the same handle, and the second destructor would destroy it again.
  Transformer(const Transformer&) = delete;
  Transformer& operator=(const Transformer&) = delete;
  void* handle;
};

CRPCIntersection::CRPCIntersection(int count, const GDALRPCInfoV2* models, void* const* transformers,
                                   OGRCoordinateTransformation* transformation) {
  if (transformation != nullptr) {
    // A failed clone has to be remembered: m_transformation would be null, just as when no
    // transformation was asked for, and Intersect would return coordinates in the wrong system.
    m_transformation.reset(transformation->Clone());
    m_transformationFailed = !m_transformation;
  }
  if (count < 2 || models == nullptr || transformers == nullptr) return;
  m_count = count;
  m_models.assign(models, models + count);
  m_transformers.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    if (transformers[i] != nullptr)
      m_transformers[static_cast<std::size_t>(i)] =
          std::make_unique<Transformer>(m_models[static_cast<std::size_t>(i)]);
  m_rays.resize(static_cast<std::size_t>(count));
  m_weights.resize(static_cast<std::size_t>(count));
}

CRPCIntersection::~CRPCIntersection() = default;

int CRPCIntersection::Intersect(const Wml::Point2<double>* const* observations, const double* weights,
                                Wml::Point3<double>& result) {
  if (m_count < 2 || observations == nullptr || m_rays.empty() || m_transformationFailed) return 0;
  int rays = 0;
  for (int i = 0; i < m_count; ++i) {
    const std::size_t image = static_cast<std::size_t>(i);
    const Transformer* transformer = m_transformers[image].get();
    if (observations[i] == nullptr || transformer == nullptr || transformer->handle == nullptr) continue;
    Wml::Point3<double> origin;
    Wml::Vector3<double> direction;
    if (!RpcImageRay(&m_models[image], transformer->handle, m_transformation.get(), *observations[i], origin,
                     direction))
      continue;
    // Rays and weights are packed without gaps. With three images and no observation in image 1,
    // images 0 and 2 fill slots 0 and 1, and rays is 2. Slots from rays onwards may hold values of
    // an earlier call, so only the count limits what is read.
    m_rays[static_cast<std::size_t>(rays)] = Wml::Ray3<double>(origin, direction);
    m_weights[static_cast<std::size_t>(rays)] = weights != nullptr ? weights[i] : 1.0;
    ++rays;
  }
  Wml::Point3<double> point;
  if (!IntersectRays(m_rays.data(), m_weights.data(), rays, point)) return 0;
  result = point;
  return 1;
}
