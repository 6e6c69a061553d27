// Viewing rays of images with rational polynomial coefficients, and their least-squares
// intersection.
#include "engine/stereo/geometry/RpcRays.h"

#include <gdal_alg.h>
#include <lapacke.h>
#include <ogr_spatialref.h>

#include <cmath>

namespace {

// Height span of a model without a height scale.
constexpr double kDefaultHeightSpan = 1000.0;
// Smallest accepted ratio of the normal matrix's eigenvalues. Exactly parallel rays leave about
// 1e-16 from rounding; rays in longitude, latitude and height (mixed units, hence nearly parallel
// in that space) of satellite pairs converging by a few degrees stay above 1e-13.
constexpr double kMinimumEigenvalueRatio = 1e-14;

}  // namespace

bool RpcImageRay(const GDALRPCInfoV2* model, void* transformer, OGRCoordinateTransformation* transformation,
                 const Wml::Point2<double>& pixel, Wml::Point3<double>& origin,
                 Wml::Vector3<double>& direction) {
  if (model == nullptr || transformer == nullptr) return false;
  const double upper =
      model->dfHEIGHT_OFF + (model->dfHEIGHT_SCALE != 0.0 ? 2.0 * model->dfHEIGHT_SCALE : kDefaultHeightSpan);
  double x[2] = {pixel.X(), pixel.X()};
  double y[2] = {pixel.Y(), pixel.Y()};
  double z[2] = {upper, model->dfHEIGHT_OFF};
  int success[2] = {0, 0};
  GDALRPCTransform(transformer, FALSE, 2, x, y, z, success);
  if (!success[0] || !success[1]) return false;
  if (transformation != nullptr) {
    int transformed[2] = {0, 0};
    transformation->Transform(2, x, y, nullptr, transformed);
    if (!transformed[0] || !transformed[1]) return false;
  }
  Wml::Vector3<double> down(x[1] - x[0], y[1] - y[0], z[1] - z[0]);
  if (!(down.Normalize() > 0.0) || !std::isfinite(down.X() + down.Y() + down.Z())) return false;
  origin = Wml::Point3<double>(x[0], y[0], z[0]);
  direction = down;
  return true;
}

int IntersectRays(const Wml::Ray3<double>* rays, const double* weights, int n, Wml::Point3<double>& result) {
  if (rays == nullptr || n < 2) return 0;
  // Relative to the first origin, so that large map coordinates lose no precision.
  const Wml::Vector3<double> centre = rays[0].Origin();
  double A[9] = {};  // column-major, symmetric
  double b[3] = {};
  for (int r = 0; r < n; ++r) {
    const double w = weights != nullptr ? weights[r] : 1.0;
    const Wml::Vector3<double>& d = rays[r].Direction();
    const Wml::Vector3<double> p = rays[r].Origin() - centre;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const double projector = (i == j ? 1.0 : 0.0) - d[i] * d[j];
        A[i + 3 * j] += w * projector;
        b[i] += w * projector * p[j];
      }
  }

  double eigenvalues[3];
  double work[64];
  if (LAPACKE_dsyev_work(LAPACK_COL_MAJOR, 'V', 'U', 3, A, 3, eigenvalues, work, 64) != 0) return 0;
  const double largest = eigenvalues[2];
  if (!(largest > 0.0) || !(eigenvalues[0] >= kMinimumEigenvalueRatio * largest)) return 0;

  // x = V diag(1 / lambda) V^T b, the eigenvectors being the columns of A now.
  double x[3] = {};
  for (int k = 0; k < 3; ++k) {
    const double coefficient = (A[3 * k] * b[0] + A[3 * k + 1] * b[1] + A[3 * k + 2] * b[2]) / eigenvalues[k];
    for (int i = 0; i < 3; ++i) x[i] += coefficient * A[i + 3 * k];
  }
  if (!std::isfinite(x[0] + x[1] + x[2])) return 0;
  result = Wml::Point3<double>(centre.X() + x[0], centre.Y() + x[1], centre.Z() + x[2]);
  return 1;
}
