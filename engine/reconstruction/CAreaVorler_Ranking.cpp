// Ranking of partner images by viewing geometry, and the orderings of image records by score.
#include <algorithm>
#include <cmath>

#include "engine/reconstruction/CAreaVorler.h"
#include "engine/reconstruction/CAreaVorlerState.h"
#include "engine/reconstruction/TileFootprint.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Largest attitude difference, per angle, that still scores.
constexpr double kAngularLimit = kPi / 4;
constexpr double kMasterScore = 1e11;

// Distance of a ground point from the image centre, in fiducial units.
double FiducialDistance(const fenx::COrientation& orientation, const Wml::Point3<double>& ground) {
  const Wml::Point2<double> fiducial = orientation.Pt3dToFid(ground);
  return std::sqrt(fiducial.X() * fiducial.X() + fiducial.Y() * fiducial.Y());
}

void EulerAngles(const fenx::COrientation& orientation, double angles[3]) {
  orientation.GetRotMat().ToEulerAnglesXYZ(angles[0], angles[1], angles[2]);
}

// Score of one attitude difference: 1 for equal angles, falling to 0 at the angular limit.
double AttitudeScore(double first, double second, double penalty) {
  double d = std::fabs(first - second);
  if (d > 3 * kPi / 2) d = 2 * kPi - d;
  if (d > kAngularLimit) return 0.0;
  return 1.0 - std::pow(d / kAngularLimit, penalty);
}

int CompareScores(const imageStruct& a, const imageStruct& b, bool descending) {
  if (a.score != b.score) return (a.score > b.score) == descending ? -1 : 1;
  // Equal scores: the image index decides, so that the ordering is a strict weak one.
  if (a.index != b.index) return a.index < b.index ? -1 : 1;
  return 0;
}

}  // namespace

int CompareImageScoreDescending(const void* first, const void* second) {
  return CompareScores(*static_cast<const imageStruct*>(first), *static_cast<const imageStruct*>(second),
                       true);
}

int CompareStereoPairScore(const void* first, const void* second) {
  return CompareScores(*static_cast<const imageStruct*>(first), *static_cast<const imageStruct*>(second),
                       false);
}

void SortImagesByScore(CArray<imageStruct>& images, int (*compare)(const void*, const void*)) {
  // Records hold strings, so they are sorted as objects, not moved byte by byte as qsort would.
  imageStruct* begin = images.GetData();
  std::sort(begin, begin + images.GetSize(),
            [compare](const imageStruct& a, const imageStruct& b) { return compare(&a, &b) < 0; });
}

void CAreaVorler::OrderSlaves(CArray<imageStruct>& images, Wml::Point3<double> ground) {
  ::OrderSlaves(images, ground, m_State->params);
}

void OrderSlaves(CArray<imageStruct>& images, const Wml::Point3<double>& ground,
                 const Reconstruction_Parameters& params) {
  const INT_PTR n = images.GetSize();
  if (n == 0 || !images[0].pOrientation) return;
  const fenx::COrientation& master = *images[0].pOrientation;
  const Wml::Point3<double> c0 = master.GetN();
  double a0[3];
  EulerAngles(master, a0);
  const double r0 = FiducialDistance(master, ground);
  int width = 0, height = 0;
  master.GetRasterSize(width, height);
  const double limit = std::max(width / 2.0, height / 2.0) * master.GetPixToFidMatrix()(0, 0);

  for (INT_PTR i = 1; i < n; ++i) {
    imageStruct& candidate = images[i];
    candidate.score = 0.0;
    if (!candidate.pOrientation) continue;
    const fenx::COrientation& orientation = *candidate.pOrientation;
    const Wml::Point3<double> ci = orientation.GetN();
    const double baseline = (c0 - ci).Length();
    const Wml::Point3<double> middle = (c0 + ci) / 2.0;
    const double distance = (middle - ground).Length();
    const double baselineScore = 1.0 - std::fabs(params.baselineFactor - baseline / distance);

    double centreScore = 1.0;
    if (params.fiducialPenalty) {
      const double ri = FiducialDistance(orientation, ground);
      centreScore = r0 > limit || ri > limit ? 0.0 : 1.0 - (ri / limit + r0 / limit) / 2.0;
    }

    double ai[3];
    EulerAngles(orientation, ai);
    double attitudeScore = 1.0;
    for (int k = 0; k < 3; ++k) attitudeScore *= AttitudeScore(a0[k], ai[k], params.angularPenalty);

    const double score = centreScore * baselineScore * attitudeScore;
    if (score != 0.0) candidate.score = score;
  }

  images[0].score = kMasterScore;
  SortImagesByScore(images, CompareImageScoreDescending);
  if (params.multiView >= 1 && params.multiView < n)
    for (INT_PTR i = params.multiView; i < n; ++i) images[i].score = 0.0;
}
