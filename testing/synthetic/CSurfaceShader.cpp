// The colour of a synthetic surface point: a procedural texture lit by a fixed sun.
#include "testing/synthetic/CSurfaceShader.h"

#include <algorithm>
#include <cmath>

#include "testing/synthetic/SyntheticNoise.h"

namespace quivane::testing {

namespace {

using Rgb = std::array<double, 3>;

Rgb Mix(const Rgb& a, const Rgb& b, double w) {
  // Callers pass weights of 0.5 plus noise, which can leave [0, 1]; without the clamp the mix
  // would run past either colour and could turn negative.
  w = std::clamp(w, 0.0, 1.0);
  return {a[0] + w * (b[0] - a[0]), a[1] + w * (b[1] - a[1]), a[2] + w * (b[2] - a[2])};
}

Rgb Scale(const Rgb& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }

// A function-local static is initialised once even when several rendering threads arrive together.
// The unit length makes the dot product with a unit normal a cosine.
const Eigen::Vector3d& SunDirection() {
  static const Eigen::Vector3d kSun = Eigen::Vector3d(0.35, 0.25, 0.9).normalized();
  return kSun;
}

}  // namespace

// The floor of 0.05 keeps the division and the logarithm in Detail finite when the caller passes a
// zero or negative wavelength.
CSurfaceShader::CSurfaceShader(std::uint64_t seed, double finestWavelength, double patternScale)
    : m_seed(HashMix(seed ^ 0x54455854ull)),
      m_finest(std::max(finestWavelength, 0.05)),
      m_scale(patternScale) {}

// Luminance detail: equal-strength octaves from `coarsest` down to the finest wavelength (aerial
// ground is busy at every scale), plus crisp dark speckles a few pixels wide (stones, bushes,
// stains) where the speckle noise exceeds `speckles`. About 1 +- strength / 4 around 1.
double CSurfaceShader::Detail(std::uint64_t seed, double x, double y, double coarsest, double strength,
                              double speckles) const {
  // For a coarsest wavelength of 14 and a finest of 0.25, log2(56) is 5.8, so 6 octaves run from
  // 14 down to 0.44, none shorter than the finest. A coarsest wavelength below the finest still
  // gets one octave.
  const int octaves = std::max(1, static_cast<int>(std::floor(std::log2(coarsest / m_finest))) + 1);
  double sum = 0.0;
  double frequency = 1.0 / coarsest;
  for (int k = 0; k < octaves; ++k) {
    // Each octave has its own seed and offset, so the noise lattices do not line up at the origin.
    sum += GradientNoise(seed + static_cast<std::uint64_t>(k), x * frequency + 0.37 * k,
                         y * frequency - 0.61 * k);
    frequency *= 2.0;
  }
  // The variances of independent octaves add up, so the square root keeps the contrast about the
  // same whatever their number.
  double value = 1.0 + strength * sum / std::sqrt(static_cast<double>(octaves));
  const double speckle = GradientNoise(seed + 99, x / (1.6 * m_finest), y / (1.6 * m_finest));
  if (speckle > speckles) value *= 0.55;
  // Strong negative noise could bring the factor near or below zero; the floor keeps the surface
  // from turning black.
  return std::max(0.15, value);
}

Rgb CSurfaceShader::GroundAlbedo(double x, double y) const {
  static const Rgb kGrass = {0.26, 0.40, 0.16};
  static const Rgb kSoil = {0.46, 0.34, 0.22};
  static const Rgb kDry = {0.64, 0.58, 0.36};
  static const Rgb kGravel = {0.52, 0.52, 0.50};
  const double use = FractalNoise(m_seed + 1, x / (90.0 * m_scale), y / (90.0 * m_scale), 2) / 0.7;
  const double wet = FractalNoise(m_seed + 2, x / (37.0 * m_scale), y / (37.0 * m_scale), 1) / 0.7;
  // One noise value moves both inner mixes and the other chooses between them: use 0.5 and wet
  // -0.5 give pure kDry.
  const Rgb fields = Mix(Mix(kGrass, kDry, 0.5 + use), Mix(kSoil, kGravel, 0.5 + use), 0.5 + wet);
  const double tint = 0.08 * GradientNoise(m_seed + 3, x / (9.0 * m_scale), y / (9.0 * m_scale));
  const Rgb tinted = {fields[0] * (1.0 + tint), fields[1], fields[2] * (1.0 - tint)};
  return Scale(tinted, Detail(m_seed + 4, x, y, 14.0 * m_scale, 1.5, 0.22));
}

Rgb CSurfaceShader::RoofAlbedo(int building, double x, double y) const {
  static const Rgb kRoofs[5] = {
      {0.62, 0.30, 0.22}, {0.40, 0.42, 0.46}, {0.30, 0.28, 0.30}, {0.72, 0.70, 0.64}, {0.55, 0.45, 0.33}};
  // The hash depends on the seed and the building alone, so a roof keeps one base colour in every
  // image. Its low byte also varies the seed of the detail.
  const std::uint64_t h = HashMix(m_seed + 100 + static_cast<std::uint64_t>(building));
  const Rgb base = kRoofs[h % 5];
  return Scale(base, Detail(m_seed + 5 + (h & 0xFF), x, y, 6.0 * m_scale, 0.9, 0.32));
}

Rgb CSurfaceShader::WallAlbedo(int building, const SyntheticHit& hit) const {
  const std::uint64_t h = HashMix(m_seed + 200 + static_cast<std::uint64_t>(building));
  // The remainder runs from 0 to 96, so the weight reaches both end colours.
  const Rgb base = Mix({0.78, 0.74, 0.66}, {0.66, 0.60, 0.52}, static_cast<double>(h % 97) / 96.0);
  // Along-wall coordinate and height: a grid of windows over a plaster texture.
  const double along = -hit.normal.y() * hit.point.x() + hit.normal.x() * hit.point.y();
  const double z = hit.point.z();
  // Subtracting the floor gives a fraction in [0, 1) for negative coordinates too: -1 / 3 becomes
  // 0.67, which lies in a window. The height is absolute, so window rows are level across
  // buildings, not tied to the foot of a wall.
  const double wx = along / 3.0 - std::floor(along / 3.0);
  const double wz = z / 3.0 - std::floor(z / 3.0);
  const bool window = wx > 0.3 && wx < 0.75 && wz > 0.35 && wz < 0.8;
  const Rgb plaster = Scale(base, Detail(m_seed + 6, along, z, 4.0, 0.6, 0.4));
  return window ? Scale(plaster, 0.35) : plaster;
}

Rgb CSurfaceShader::Colour(const SyntheticHit& hit) const {
  Rgb albedo;
  switch (hit.kind) {
    case SyntheticHit::Kind::kRoof:
      albedo = RoofAlbedo(hit.building, hit.point.x(), hit.point.y());
      break;
    case SyntheticHit::Kind::kWall:
      albedo = WallAlbedo(hit.building, hit);
      break;
    default:
      albedo = GroundAlbedo(hit.point.x(), hit.point.y());
      break;
  }
  // Faces turned away from the sun keep 0.35 of their albedo, so their texture stays visible. The
  // light peaks at 1 for a unit normal; the clamp below is for albedos that Detail has raised
  // above 1.
  const double light = 0.35 + 0.65 * std::max(0.0, hit.normal.dot(SunDirection()));
  return {std::clamp(albedo[0] * light, 0.0, 1.0), std::clamp(albedo[1] * light, 0.0, 1.0),
          std::clamp(albedo[2] * light, 0.0, 1.0)};
}

}  // namespace quivane::testing
