// Robust estimate of the planar homography of an image pair that is consistent with the pair's
// fundamental matrix.
#include "engine/stereo/geometry/HomographyEstimate.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "engine/stereo/geometry/LinearAlgebra.h"
#include "engine/stereo/geometry/RobustStatistics.h"

namespace {

constexpr std::size_t kMinimumMatches = 10;
constexpr int kIterations = 400;
constexpr std::size_t kSampleSize = 20;
constexpr double kHomographyOffset = 0.3;

// The sequence of the C runtime's rand() of the original platform (a linear congruential
// generator with seed 1, 15-bit results), held per estimate so that results are reproducible and
// independent of other threads.
class SampleGenerator {
 public:
  int Next() {
    m_state = m_state * 214013u + 2531011u;
    return static_cast<int>((m_state >> 16) & 0x7fffu);
  }

 private:
  std::uint32_t m_state = 1;
};

// Eigenvector of the smallest eigenvalue of M^T M (transposeFirst) or M M^T.
bool SmallestEigenvector(const CDoubleMatrix& M, bool transposeFirst, EpipoleVector& vector) {
  CDoubleMatrix product(3, 3);
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (std::size_t k = 0; k < 3; ++k) sum += transposeFirst ? M(k, i) * M(k, j) : M(i, k) * M(j, k);
      product(i, j) = sum;
    }
  std::vector<double> values;
  CDoubleMatrix vectors;
  if (!SymmetricEigen(product, values, vectors)) return false;
  for (std::size_t i = 0; i < 3; ++i) vector[i] = vectors(i, 0);
  return true;
}

bool IsThreeByThree(const CDoubleMatrix& M) { return M.Rows() == 3 && M.Columns() == 3; }

// The least-squares homography of all matches (OpenCV, all points, no robust scheme).
bool FitLeastSquaresHomography(const std::vector<PointMatch>& matches, CDoubleMatrix& H) {
  std::vector<cv::Point2d> source, destination;
  source.reserve(matches.size());
  destination.reserve(matches.size());
  for (const PointMatch& m : matches) {
    source.emplace_back(m.x1, m.y1);
    destination.emplace_back(m.x2, m.y2);
  }
  cv::Mat fitted;
  try {
    fitted = cv::findHomography(source, destination, 0, 3.0);
  } catch (const cv::Exception&) {
    return false;
  }
  if (fitted.rows != 3 || fitted.cols != 3) return false;
  fitted.convertTo(fitted, CV_64F);
  H.Resize(3, 3, false);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) H(i, j) = fitted.at<double>(i, j);
  return true;
}

std::vector<double> SquaredTransferErrors(const CDoubleMatrix& M, const std::vector<PointMatch>& matches) {
  std::vector<double> errors;
  errors.reserve(matches.size());
  for (const PointMatch& m : matches) {
    const double u = M(0, 0) * m.x1 + M(0, 1) * m.y1 + M(0, 2);
    const double v = M(1, 0) * m.x1 + M(1, 1) * m.y1 + M(1, 2);
    const double w = M(2, 0) * m.x1 + M(2, 1) * m.y1 + M(2, 2);
    const double du = u / w - m.x2;
    const double dv = v / w - m.y2;
    errors.push_back(du * du + dv * dv);
  }
  return errors;
}

// Truncated sum of squared transfer errors. The small-sample correction uses n - 20 as an
// unsigned 64-bit difference: below 20 matches it wraps to nearly 2^64 and the correction
// vanishes; at exactly 20 it is infinite (and NaN with a zero median).
double ScoreModel(const CDoubleMatrix& M, const std::vector<PointMatch>& matches) {
  const std::vector<double> errors = SquaredTransferErrors(M, matches);
  const double median = MedianOf(errors);
  const double dof = static_cast<double>(static_cast<std::uint64_t>(matches.size()) - kSampleSize);
  const double sigma = 1.4826 * (1.0 + 5.0 / dof) * std::sqrt(median);
  const double threshold = 3.84 * sigma * sigma;
  double score = 0.0;
  for (double e : errors) score += e < threshold ? e : threshold;
  return score;
}

// The second image's epipole (of F F^T) scaled by 1 / sqrt of its component sum; false when
// the sum is negative.
bool ScaledSecondEpipole(const CDoubleMatrix& F, EpipoleVector& e) {
  if (!SmallestEigenvector(F, false, e)) return false;
  const double sum = e[0] + e[1] + e[2];
  if (sum < 0.0) return false;
  const double root = std::sqrt(sum);
  for (double& c : e) c /= root;
  return true;
}

// H0 = [e]x F + e (0.3, 0.3, 0.3).
void BaseHomography(const EpipoleVector& e, const CDoubleMatrix& F, double h0[3][3]) {
  const double cross[3][3] = {{0.0, -e[2], e[1]}, {e[2], 0.0, -e[0]}, {-e[1], e[0], 0.0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sumRow = 0.0;
      for (int k = 0; k < 3; ++k) sumRow += cross[i][k] * F(k, j);
      h0[i][j] = sumRow + e[i] * kHomographyOffset;
    }
}

// Row i of the least-squares system in v: H = H0 - e v^T takes the match's first point onto the
// line through its second point across the epipolar line there.
void SetPlacementRow(const PointMatch& m, const EpipoleVector& e, const double h0[3][3], std::size_t i,
                     CDoubleMatrix& A, std::vector<double>& b) {
  const double theta = std::atan((e[1] - e[2] * m.y2) / (e[0] - e[2] * m.x2));
  const double s = std::sin(-theta);
  const double c = std::cos(-theta);
  const double line[3] = {c, -s, s * m.y2 - c * m.x2};
  const double p[3] = {m.x1, m.y1, 1.0};
  const double lineDotE = line[0] * e[0] + line[1] * e[1] + line[2] * e[2];
  double lineH0p = 0.0;
  for (int r = 0; r < 3; ++r) lineH0p += line[r] * (h0[r][0] * p[0] + h0[r][1] * p[1] + h0[r][2] * p[2]);
  for (int k = 0; k < 3; ++k) A(i, static_cast<std::size_t>(k)) = -lineDotE * p[k];
  b[i] = -lineH0p;
}

}  // namespace

bool ComputeEpipoles(const CDoubleMatrix& F, EpipoleVector& e1, EpipoleVector& e2) {
  if (!IsThreeByThree(F)) return false;
  EpipoleVector first{}, second{};
  if (!SmallestEigenvector(F, true, first) || !SmallestEigenvector(F, false, second)) return false;
  e1 = first;
  e2 = second;
  return true;
}

bool FitCompatibleHomography(CDoubleMatrix& H, const std::vector<PointMatch>& sample,
                             const CDoubleMatrix& F) {
  if (!IsThreeByThree(F) || sample.empty()) return false;
  EpipoleVector e{};
  if (!ScaledSecondEpipole(F, e)) return false;
  double h0[3][3];
  BaseHomography(e, F, h0);

  const std::size_t n = sample.size();
  CDoubleMatrix A(n, 3);
  std::vector<double> b(n);
  for (std::size_t i = 0; i < n; ++i) SetPlacementRow(sample[i], e, h0, i, A, b);
  std::vector<double> v;
  if (!SolveLeastSquares(A, b, v)) return false;

  H.Resize(3, 3, false);
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) H(i, j) = h0[i][j] - e[i] * v[j];
  return true;
}

bool EstimateHomographyRansac(const std::vector<PointMatch>& matches, CDoubleMatrix& H,
                              const CDoubleMatrix& F) {
  const std::size_t n = matches.size();
  if (n < kMinimumMatches) return false;

  SampleGenerator generator;
  std::vector<CDoubleMatrix> models;
  std::vector<PointMatch> sample(kSampleSize);
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    for (PointMatch& drawn : sample)
      drawn = matches[static_cast<std::size_t>(generator.Next() % static_cast<int>(n))];
    CDoubleMatrix model;
    if (FitCompatibleHomography(model, sample, F)) models.push_back(std::move(model));
  }

  const CDoubleMatrix* best = nullptr;
  double bestScore = std::numeric_limits<double>::max();
  for (const CDoubleMatrix& model : models) {
    const double score = ScoreModel(model, matches);
    if (score < bestScore) {
      bestScore = score;
      best = &model;
    }
  }
  if (best == nullptr) return FitLeastSquaresHomography(matches, H);
  H.Assign(*best);
  return true;
}
