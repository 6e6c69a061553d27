// Fits RPC00B rational polynomial coefficients to a camera model by least squares.
//
// The camera is sampled on a grid of longitude, latitude and height over the ground the image
// covers; numerator and denominator cubics (20 terms each, GDAL's term order: 1, lon, lat, h,
// lon lat, lon h, lat h, lon^2, lat^2, h^2, lon lat h, lon^3, lon lat^2, lon h^2, lon^2 lat, lat^3,
// lat h^2, lon^2 h, lat^2 h, h^3, all normalised by offset and scale) are fitted to the rows and
// columns, reweighting by the denominators until they settle. The fit is checked on a second grid
// half a step off the first.
//
// Pixel convention: the camera function returns GDAL's continuous pixel (0, 0 at the outer corner
// of the first pixel); the coefficients follow the RPC convention (0, 0 at the centre of the first
// pixel), which GDAL's RPC transformer turns back by adding half a pixel.
//
// Heights are those of the scene (metres); longitudes and latitudes are WGS84 degrees.
#pragma once

#include <gdal_alg.h>

#include <Eigen/Core>
#include <functional>

namespace quivane::testing {

struct RpcFitResult {
  GDALRPCInfoV2 rpc{};
  double maxResidualFit = 0.0;    // pixels, largest distance on the fitting grid
  double maxResidualCheck = 0.0;  // pixels, largest distance on the check grid
};

class CRpcFitter {
 public:
  // (longitude, latitude, height) to GDAL's continuous (column, row).
  using Camera = std::function<Eigen::Vector2d(double lon, double lat, double height)>;

  // Fits over [lonMin, lonMax] x [latMin, latMax] x [hMin, hMax]; false when the system is singular.
  static bool Fit(const Camera& camera, double lonMin, double lonMax, double latMin, double latMax,
                  double hMin, double hMax, RpcFitResult& result);

  // Evaluates the coefficients: (longitude, latitude, height) to GDAL's continuous (column, row).
  static Eigen::Vector2d Evaluate(const GDALRPCInfoV2& rpc, double lon, double lat, double height);

  // The coefficients as GDAL's "RPC" metadata domain (NAME=VALUE strings; free with CSLDestroy).
  static char** ToMetadata(const GDALRPCInfoV2& rpc);
};

}  // namespace quivane::testing
