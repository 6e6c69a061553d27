// The planar homography between the two images of a frame-camera pair.
#include "engine/stereo/geometry/CPairRectification.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/stereo/geometry/HomographyEstimate.h"
#include "engine/stereo/geometry/LinearAlgebra.h"

namespace {

CDoubleMatrix Identity3() {
  CDoubleMatrix I(3, 3);
  for (std::size_t i = 0; i < 3; ++i) I(i, i) = 1.0;
  return I;
}

// Distance of an epipole from the image centre in pixels. An epipole whose third component is
// positive beyond a tiny tolerance counts as infinitely far.
double EpipoleDistanceFromCentre(const EpipoleVector& e, int width, int height) {
  const double x = e[0];
  const double y = e[1];
  const double w = e[2];
  if (w > DBL_EPSILON * std::min(std::fabs(x), std::fabs(y))) return DBL_MAX;
  return std::hypot(width * 0.5 - x / w, height * 0.5 - y / w);
}

}  // namespace

CPairRectification::CPairRectification(int width1, int height1, int width2, int height2,
                                       const CDoubleMatrix* F, const std::vector<PointMatch>* matches)
    : m_width1(width1), m_height1(height1), m_width2(width2), m_height2(height2) {
  if (F == nullptr || matches == nullptr || F->Rows() != 3 || F->Columns() != 3) return;
  CDoubleMatrix H;
  if (!EstimateHomographyRansac(*matches, H, *F)) return;
  // A singular H leaves a message and an unusable inverse; H itself stays valid.
  CDoubleMatrix inverseH;
  InvertMatrix(H, inverseH);
  ChooseReference(*F, H, inverseH);
  m_valid = true;
}

void CPairRectification::ChooseReference(const CDoubleMatrix& F, const CDoubleMatrix& H,
                                         const CDoubleMatrix& inverseH) {
  EpipoleVector e1{}, e2{};
  ComputeEpipoles(F, e1, e2);
  const double distance1 = EpipoleDistanceFromCentre(e1, m_width1, m_height1);
  const double distance2 = EpipoleDistanceFromCentre(e2, m_width2, m_height2);
  const CDoubleMatrix I = Identity3();
  m_firstIsReference = distance2 > distance1;
  if (m_firstIsReference) {
    m_firstToReference = I;
    m_referenceToFirst = I;
    m_secondToReference = inverseH;
    m_referenceToSecond = H;
  } else {
    m_firstToReference = H;
    m_referenceToFirst = inverseH;
    m_secondToReference = I;
    m_referenceToSecond = I;
  }
}

std::unique_ptr<CDoubleMatrix> CPairRectification::GetHomography() const {
  if (!m_valid) return nullptr;
  return std::make_unique<CDoubleMatrix>(m_firstIsReference ? m_referenceToSecond : m_firstToReference);
}
