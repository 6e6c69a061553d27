// Satellite images' views of the ground.
#include "app/products/rasters/RpcViews.h"

#include <gdal_alg.h>
#include <ogr_spatialref.h>

#include <cmath>

#include "app/project/CLadrimoDoc.h"
#include "app/project/CVorlImage.h"

namespace {

// The height step between the two points of a line of sight.
constexpr double kSightStep = 100.0;

}  // namespace

std::vector<bool> ProjectIntoRpcImage(const CLadrimoDoc& document, const CVorlImage& image,
                                      const std::vector<Wml::Point3<double>>& ground,
                                      std::vector<Wml::Point2<double>>& pixels) {
  const int n = static_cast<int>(ground.size());
  std::vector<double> x(n), y(n), z(n);
  for (int k = 0; k < n; ++k) x[k] = ground[k].X(), y[k] = ground[k].Y(), z[k] = ground[k].Z();
  // The starting values decide what a missing step means: without a project transformation all
  // points count as transformed, while without an RPC transformer none counts as projected and all
  // fail.
  std::vector<int> transformed(n, 1), projected(n, 0);
  if (n > 0 && document.m_pProjectToWgs84)
    document.m_pProjectToWgs84->Transform(n, x.data(), y.data(), z.data(), transformed.data());
  for (int k = 0; k < n; ++k) z[k] = ground[k].Z();  // the model takes heights as the project has them
  if (n > 0 && image.m_hRpcTransformer)
    GDALRPCTransform(image.m_hRpcTransformer, TRUE, n, x.data(), y.data(), z.data(), projected.data());
  std::vector<bool> ok(n);
  pixels.resize(n);
  for (int k = 0; k < n; ++k) {
    // Points are judged one by one, so a failed one keeps its place and the flags and pixels stay
    // aligned with ground.
    ok[k] = transformed[k] && projected[k] && std::isfinite(x[k]) && std::isfinite(y[k]);
    pixels[k] = ok[k] ? Wml::Point2<double>(x[k], y[k]) : Wml::Point2<double>(-1.0, -1.0);
  }
  return ok;
}

// Both outer edges count as on the image; the (-1, -1) of a failed point and NaN coordinates give
// false.
bool OnRpcImage(const CVorlImage& image, const Wml::Point2<double>& pixel) {
  return pixel.X() >= 0.0 && pixel.X() <= image.m_Width && pixel.Y() >= 0.0 && pixel.Y() <= image.m_Height;
}

double RpcViewVerticality(const CLadrimoDoc& document, const CVorlImage& image,
                          const Wml::Point3<double>& ground) {
  std::vector<Wml::Point2<double>> pixels;
  // Passing this test also proves that the RPC transformer is set, since no point projects without
  // it; the call below relies on that.
  if (!ProjectIntoRpcImage(document, image, {ground}, pixels)[0] || !OnRpcImage(image, pixels[0])) return 0.0;
  // The same pixel seen kSightStep higher: where its ray passes at that height.
  double x = pixels[0].X(), y = pixels[0].Y(), z = ground.Z() + kSightStep;
  int ok = 0;
  if (!GDALRPCTransform(image.m_hRpcTransformer, FALSE, 1, &x, &y, &z, &ok) || !ok) return 0.0;
  // Back to project coordinates, so that the offsets below compare like with like.
  if (document.m_pWgs84ToProject && !document.m_pWgs84ToProject->Transform(1, &x, &y, &z)) return 0.0;
  const double dx = x - ground.X(), dy = y - ground.Y();
  // A ray that shifts 100 sideways over the step of 100 is 141.4 long, giving 0.707; no shift
  // gives 1.
  const double length = std::sqrt(dx * dx + dy * dy + kSightStep * kSightStep);
  return std::isfinite(length) ? kSightStep / length : 0.0;
}
