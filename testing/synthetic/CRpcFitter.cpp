// Fits RPC00B rational polynomial coefficients to a camera model by least squares.
#include "testing/synthetic/CRpcFitter.h"

#include <cpl_string.h>

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace quivane::testing {

namespace {

using Terms = std::array<double, 20>;

// The position in this array ties each term to the coefficient of the same index, in the fit as
// well as in Evaluate, so the order must not change. Callers pass normalised values, near -1 to 1,
// which keeps the cubes of similar size to the linear terms.
Terms ComputeTerms(double lon, double lat, double h) {
  return {1.0,
          lon,
          lat,
          h,
          lon * lat,
          lon * h,
          lat * h,
          lon * lon,
          lat * lat,
          h * h,
          lon * lat * h,
          lon * lon * lon,
          lon * lat * lat,
          lon * h * h,
          lon * lon * lat,
          lat * lat * lat,
          lat * h * h,
          lon * lon * h,
          lat * lat * h,
          h * h * h};
}

double Polynomial(const double* coefficients, const Terms& terms) {
  double sum = 0.0;
  for (int k = 0; k < 20; ++k) sum += coefficients[k] * terms[k];
  return sum;
}

struct Sample {
  Terms terms;
  double line = 0.0;    // normalised
  double sample = 0.0;  // normalised
};

// Fits numerator and denominator (first denominator term 1) of one image coordinate. The ridge
// term keeps the denominator near 1 where the samples do not need it: for nearly affine cameras the
// rational system is close to singular.
bool FitRational(const std::vector<Sample>& samples, bool line, double* numerator, double* denominator) {
  // There are 39 unknowns: x(0) to x(19) are the numerator and x(20) to x(38) are denominator
  // terms 1 to 19. Denominator term 0 is fixed at 1, since scaling both polynomials alike would
  // otherwise give the same quotient.
  const int n = static_cast<int>(samples.size());
  constexpr double kRidge = 1e-9;
  std::vector<double> weights(n, 1.0);
  Eigen::VectorXd x = Eigen::VectorXd::Zero(39);
  // The first pass has weights of 1 and solves the linearised problem; the later ones refine it.
  // The number of passes is fixed, with no test for convergence.
  for (int iteration = 0; iteration < 6; ++iteration) {
    Eigen::MatrixXd a(n + 19, 39);
    Eigen::VectorXd b(n + 19);
    a.setZero();
    b.setZero();
    for (int i = 0; i < n; ++i) {
      const double target = line ? samples[i].line : samples[i].sample;
      const double w = weights[i];
      for (int k = 0; k < 20; ++k) a(i, k) = w * samples[i].terms[k];
      // The equation N / D = target is multiplied out to N - target * (D - 1) = target, which is
      // linear in the unknowns. Multiplying the row by w = 1 / D from the previous pass turns its
      // error back into about N / D - target, the error in the image.
      for (int k = 1; k < 20; ++k) a(i, 19 + k) = -w * target * samples[i].terms[k];
      b(i) = w * target;
    }
    // These 19 extra rows have 0 on the right and so pull denominator terms 1 to 19 towards 0. The
    // square root of n keeps the pull in proportion to the number of samples: 1183 samples give
    // about 3.4e-8.
    for (int k = 0; k < 19; ++k) a(n + k, 20 + k) = kRidge * std::sqrt(static_cast<double>(n));
    x = a.colPivHouseholderQr().solve(b);
    if (!x.allFinite()) return false;
    for (int i = 0; i < n; ++i) {
      double d = 1.0;
      for (int k = 1; k < 20; ++k) d += x(19 + k) * samples[i].terms[k];
      // A denominator this close to 0 means a pole within the sampled ground. The test also covers
      // the last pass, whose weights are no longer used.
      if (std::abs(d) < 1e-6) return false;
      weights[i] = 1.0 / d;
    }
  }
  // The outputs are written only once every pass has succeeded.
  for (int k = 0; k < 20; ++k) numerator[k] = x(k);
  denominator[0] = 1.0;
  for (int k = 1; k < 20; ++k) denominator[k] = x(19 + k);
  return true;
}

// Largest distance between the camera and the coefficients over a lon x lat x h grid of `steps`
// cells per axis, shifted by `shift` cells.
double MaxResidual(const CRpcFitter::Camera& camera, const GDALRPCInfoV2& rpc, const double (&low)[3],
                   const double (&high)[3], int steps, double shift) {
  double worst = 0.0;
  // Without a shift the grid includes both ends, so 12 steps give 13 points per axis. With a shift
  // of 0.5 it takes the cell centres: 11 steps give 11 points, from 1/22 to 21/22 of the range.
  const int count = shift > 0.0 ? steps : steps + 1;
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < count; ++j) {
      for (int k = 0; k < count; ++k) {
        const double lon = low[0] + (i + shift) * (high[0] - low[0]) / steps;
        const double lat = low[1] + (j + shift) * (high[1] - low[1]) / steps;
        const double h = low[2] + (k + shift) * (high[2] - low[2]) / steps;
        worst = std::max(worst, (camera(lon, lat, h) - CRpcFitter::Evaluate(rpc, lon, lat, h)).norm());
      }
    }
  }
  return worst;
}

}  // namespace

bool CRpcFitter::Fit(const Camera& camera, double lonMin, double lonMax, double latMin, double latMax,
                     double hMin, double hMax, RpcFitResult& result) {
  constexpr int kSteps = 12;  // grid cells per axis of the fitting grid
  GDALRPCInfoV2& rpc = result.rpc;
  // The result is overwritten from here on, so after a false return its coefficients are
  // incomplete and its residuals are still the caller's old values.
  rpc = GDALRPCInfoV2{};
  rpc.dfLONG_OFF = 0.5 * (lonMin + lonMax);
  rpc.dfLAT_OFF = 0.5 * (latMin + latMax);
  rpc.dfHEIGHT_OFF = 0.5 * (hMin + hMax);
  rpc.dfLONG_SCALE = 0.5 * (lonMax - lonMin);
  rpc.dfLAT_SCALE = 0.5 * (latMax - latMin);
  // The floor of 1 avoids a division by zero when hMin equals hMax. Heights from 100 to 300 give
  // offset 200 and scale 100, hence -1 to 1.
  rpc.dfHEIGHT_SCALE = std::max(0.5 * (hMax - hMin), 1.0);
  // Written as a negation so that NaN is refused too, along with empty or reversed ranges.
  if (!(rpc.dfLONG_SCALE > 0.0) || !(rpc.dfLAT_SCALE > 0.0)) return false;

  std::vector<Eigen::Vector3d> ground;
  std::vector<Eigen::Vector2d> pixels;
  double lineMin = 1e300, lineMax = -1e300, sampleMin = 1e300, sampleMax = -1e300;
  for (int i = 0; i <= kSteps; ++i) {
    for (int j = 0; j <= kSteps; ++j) {
      // Height gets half as many cells as the other axes, which makes 13 x 13 x 7 = 1183 samples.
      for (int k = 0; k <= kSteps / 2; ++k) {
        const double lon = lonMin + i * (lonMax - lonMin) / kSteps;
        const double lat = latMin + j * (latMax - latMin) / kSteps;
        const double h = hMin + k * (hMax - hMin) / (kSteps / 2);
        // RPC rows and columns count from the centre of the first pixel.
        const Eigen::Vector2d pixel = camera(lon, lat, h) - Eigen::Vector2d(0.5, 0.5);
        ground.emplace_back(lon, lat, h);
        pixels.push_back(pixel);
        sampleMin = std::min(sampleMin, pixel.x());
        sampleMax = std::max(sampleMax, pixel.x());
        lineMin = std::min(lineMin, pixel.y());
        lineMax = std::max(lineMax, pixel.y());
      }
    }
  }
  // Offsets and scales are whole numbers, so normalised values can pass 1 slightly: lines from
  // -0.5 to 999.5 give offset 500 and scale 500, hence -1.001 to 0.999. The scales are at least 1,
  // as they are divisors.
  rpc.dfLINE_OFF = std::round(0.5 * (lineMin + lineMax));
  rpc.dfSAMP_OFF = std::round(0.5 * (sampleMin + sampleMax));
  rpc.dfLINE_SCALE = std::max(std::ceil(0.5 * (lineMax - lineMin)), 1.0);
  rpc.dfSAMP_SCALE = std::max(std::ceil(0.5 * (sampleMax - sampleMin)), 1.0);

  std::vector<Sample> samples(ground.size());
  for (std::size_t i = 0; i < ground.size(); ++i) {
    samples[i].terms = ComputeTerms((ground[i].x() - rpc.dfLONG_OFF) / rpc.dfLONG_SCALE,
                                    (ground[i].y() - rpc.dfLAT_OFF) / rpc.dfLAT_SCALE,
                                    (ground[i].z() - rpc.dfHEIGHT_OFF) / rpc.dfHEIGHT_SCALE);
    samples[i].line = (pixels[i].y() - rpc.dfLINE_OFF) / rpc.dfLINE_SCALE;
    samples[i].sample = (pixels[i].x() - rpc.dfSAMP_OFF) / rpc.dfSAMP_SCALE;
  }
  // Rows and columns are fitted independently, each with its own denominator.
  if (!FitRational(samples, true, rpc.adfLINE_NUM_COEFF, rpc.adfLINE_DEN_COEFF)) return false;
  if (!FitRational(samples, false, rpc.adfSAMP_NUM_COEFF, rpc.adfSAMP_DEN_COEFF)) return false;
  rpc.dfMIN_LONG = lonMin;
  rpc.dfMAX_LONG = lonMax;
  rpc.dfMIN_LAT = latMin;
  rpc.dfMAX_LAT = latMax;
  rpc.dfERR_BIAS = 0.0;
  rpc.dfERR_RAND = 0.0;

  const double low[3] = {lonMin, latMin, hMin};
  const double high[3] = {lonMax, latMax, hMax};
  // Evaluate needs the offsets and scales as well as the coefficients, so the residuals come last.
  // Both sides of the comparison are in GDAL's continuous pixels.
  result.maxResidualFit = MaxResidual(camera, rpc, low, high, kSteps, 0.0);
  result.maxResidualCheck = MaxResidual(camera, rpc, low, high, kSteps - 1, 0.5);
  return true;
}

// Undoes the normalisation of Fit, including its half pixel: a normalised line of 0.2 with scale
// 500 and offset 500 gives 600, returned as 600.5. Ground outside the fitted ranges is not refused
// but extrapolated.
Eigen::Vector2d CRpcFitter::Evaluate(const GDALRPCInfoV2& rpc, double lon, double lat, double height) {
  const Terms terms =
      ComputeTerms((lon - rpc.dfLONG_OFF) / rpc.dfLONG_SCALE, (lat - rpc.dfLAT_OFF) / rpc.dfLAT_SCALE,
                   (height - rpc.dfHEIGHT_OFF) / rpc.dfHEIGHT_SCALE);
  const double line = Polynomial(rpc.adfLINE_NUM_COEFF, terms) / Polynomial(rpc.adfLINE_DEN_COEFF, terms);
  const double sample = Polynomial(rpc.adfSAMP_NUM_COEFF, terms) / Polynomial(rpc.adfSAMP_DEN_COEFF, terms);
  return {sample * rpc.dfSAMP_SCALE + rpc.dfSAMP_OFF + 0.5, line * rpc.dfLINE_SCALE + rpc.dfLINE_OFF + 0.5};
}

char** CRpcFitter::ToMetadata(const GDALRPCInfoV2& rpc) {
  // 17 significant digits bring a double back exactly when read. The text is copied at once
  // because CPLSPrintf reuses its buffers.
  const auto number = [](double v) { return std::string(CPLSPrintf("%.17g", v)); };
  const auto list = [&](const double* c) {
    std::string text;
    for (int k = 0; k < 20; ++k) text += (k ? " " : "") + number(c[k]);
    return text;
  };
  char** md = nullptr;
  // Each call may move the list, so its result has to replace the old pointer; the first call
  // creates the list from null.
  md = CSLSetNameValue(md, "ERR_BIAS", number(rpc.dfERR_BIAS).c_str());
  md = CSLSetNameValue(md, "ERR_RAND", number(rpc.dfERR_RAND).c_str());
  md = CSLSetNameValue(md, "LINE_OFF", number(rpc.dfLINE_OFF).c_str());
  md = CSLSetNameValue(md, "SAMP_OFF", number(rpc.dfSAMP_OFF).c_str());
  md = CSLSetNameValue(md, "LAT_OFF", number(rpc.dfLAT_OFF).c_str());
  md = CSLSetNameValue(md, "LONG_OFF", number(rpc.dfLONG_OFF).c_str());
  md = CSLSetNameValue(md, "HEIGHT_OFF", number(rpc.dfHEIGHT_OFF).c_str());
  md = CSLSetNameValue(md, "LINE_SCALE", number(rpc.dfLINE_SCALE).c_str());
  md = CSLSetNameValue(md, "SAMP_SCALE", number(rpc.dfSAMP_SCALE).c_str());
  md = CSLSetNameValue(md, "LAT_SCALE", number(rpc.dfLAT_SCALE).c_str());
  md = CSLSetNameValue(md, "LONG_SCALE", number(rpc.dfLONG_SCALE).c_str());
  md = CSLSetNameValue(md, "HEIGHT_SCALE", number(rpc.dfHEIGHT_SCALE).c_str());
  md = CSLSetNameValue(md, "LINE_NUM_COEFF", list(rpc.adfLINE_NUM_COEFF).c_str());
  md = CSLSetNameValue(md, "LINE_DEN_COEFF", list(rpc.adfLINE_DEN_COEFF).c_str());
  md = CSLSetNameValue(md, "SAMP_NUM_COEFF", list(rpc.adfSAMP_NUM_COEFF).c_str());
  md = CSLSetNameValue(md, "SAMP_DEN_COEFF", list(rpc.adfSAMP_DEN_COEFF).c_str());
  md = CSLSetNameValue(md, "MIN_LONG", number(rpc.dfMIN_LONG).c_str());
  md = CSLSetNameValue(md, "MIN_LAT", number(rpc.dfMIN_LAT).c_str());
  md = CSLSetNameValue(md, "MAX_LONG", number(rpc.dfMAX_LONG).c_str());
  md = CSLSetNameValue(md, "MAX_LAT", number(rpc.dfMAX_LAT).c_str());
  return md;
}

}  // namespace quivane::testing
