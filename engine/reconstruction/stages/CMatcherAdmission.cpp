// Admission of census matchers by free memory, for the tile loop with the census matcher.
#include "engine/reconstruction/stages/CMatcherAdmission.h"

#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "engine/reconstruction/CriticalSections.h"
#include "engine/reconstruction/stages/ReducedDisparity.h"
#include "engine/stereo/matcher/CStereoMatch.h"
#include "platform/photogrammetry/ImagePtr.h"
#include "platform/tools/GRV_System.h"

namespace {

// Scales tried: 1/1.0, 1/1.1, ... down to 1/8; a pair that fits none fails.
constexpr int kMaxReductionSteps = 70;
// Megabytes per million cells as well, because PlanReduction divides width and height by 1000
// each.
constexpr double kBytesPerCostCell = 4.0;

// Valid for values of 0 or more: 122 with multiple 16 gives 137 / 16 = 8, so 128, and 0 stays 0.
int RoundUp(long value, int multiple) {
  return static_cast<int>((value + multiple - 1) / multiple * multiple);
}

// Counts a matcher for as long as it lives.
class CAdmissionTicket {
 public:
  // May block until a place is free. The destructor gives the place back on every way out of the
  // scope, exceptions included.
  explicit CAdmissionTicket(CMatcherAdmission& admission) : m_Admission(admission) { m_Admission.Admit(); }
  ~CAdmissionTicket() { m_Admission.Release(); }
  CAdmissionTicket(const CAdmissionTicket&) = delete;
  CAdmissionTicket& operator=(const CAdmissionTicket&) = delete;

 private:
  CMatcherAdmission& m_Admission;
};

}  // namespace

CMatcherAdmission::CMatcherAdmission(double freeRamMB, int loopThreads) : m_dFreeRamMB(freeRamMB) {
  const double usable = m_dFreeRamMB > 0.0 ? m_dFreeRamMB : m_dMaxStereoMatchRamMB;
  const double byMemory = std::floor(usable / m_dMaxStereoMatchRamMB);
  // The minimum is taken in double, so a huge memory figure is cut to the thread count before the
  // cast to int. 7000 MB with 8 threads gives 3 matchers; 1500 MB gives 0, raised to 1 so that
  // waiting threads can proceed.
  m_nMaxStereoMatchContemporaryThreads =
      std::max(1, static_cast<int>(std::min(byMemory, static_cast<double>(std::max(1, loopThreads)))));
}

double CMatcherAdmission::ReadFreeRamMB() {
  const std::string text = GRV_GetFreeRam().ToStdString();
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Text after the number is ignored, and infinity or NaN counts as unknown.
  return end == text.c_str() || !std::isfinite(value) ? 0.0 : value;
}

bool CMatcherAdmission::PlanReduction(int width, int height, int disparities, MatchReduction& plan) const {
  if (width <= 0 || height <= 0 || disparities <= 0) return false;
  const double freeMB = m_dFreeRamMB > 0.0 ? m_dFreeRamMB : m_dMaxStereoMatchRamMB;
  // Goes from the largest scale down and stops at the first fit. 4000 x 4000 with 256 disparities
  // needs 2048 MB at 1/2.0; at 1/2.1 it becomes 1908 x 1908 with 128 disparities, about 1864 MB,
  // and fits if that much is free.
  for (int step = 0; step <= kMaxReductionSteps; ++step) {
    const double scale = 1.0 + step / 10.0;
    const int wS = RoundUp(std::lround(width / scale), 4);
    // A very narrow image can round to width 0, which would divide by zero below.
    if (wS < 4) return false;
    // The factor comes from the rounded width, not from `scale`, so height and disparities follow
    // the reduction really applied.
    const double factor = static_cast<double>(width) / wS;
    const int hS = static_cast<int>(std::lround(height / factor));
    const int dS = std::max(16, RoundUp(std::lround(disparities / factor), 16));
    const double estimate = (hS / 1000.0) * (wS / 1000.0) * dS * kBytesPerCostCell;
    if (estimate <= freeMB && estimate <= m_dMaxStereoMatchRamMB) {
      if (hS < 1) return false;
      plan.width = wS;
      plan.height = hS;
      // At full size the caller's count passes through unrounded.
      plan.disparities = factor == 1.0 ? disparities : dS;
      plan.factor = factor;
      plan.estimateMB = estimate;
      return true;
    }
  }
  return false;
}

IplImage* CMatcherAdmission::Match(IplImage* left, IplImage* right, int disparities, int* cancel) {
  if (!left || !right || left->depth != IPL_DEPTH_8U || right->depth != IPL_DEPTH_8U ||
      left->nChannels != 1 || right->nChannels != 1 || left->width != right->width ||
      left->height != right->height)
    return nullptr;
  const int width = left->width, height = left->height;
  MatchReduction plan;
  if (!PlanReduction(width, height, disparities, plan)) return nullptr;

  // These own the reduced images, while `pair` only borrows them, so they must outlive the match.
  ImagePtr reducedLeft, reducedRight;
  IplImage* pair[2] = {left, right};
  if (plan.factor != 1.0) {
    reducedLeft = ResizedImage(left, cvSize(plan.width, plan.height));
    reducedRight = ResizedImage(right, cvSize(plan.width, plan.height));
    pair[0] = reducedLeft.get();
    pair[1] = reducedRight.get();
  }

  ImagePtr map;
  {
    // The scope ends the admission right after matching, so scaling the map back does not occupy a
    // matcher's place.
    CAdmissionTicket ticket(*this);
    float consistency = 0.0f;
    map.reset(stereo_matching::CStereoMatch().match(pair, plan.disparities, false, consistency, cancel));
  }
  if (!map || plan.factor == 1.0) return map.release();
  return DisparityAtFullSize(map.get(), plan.factor, cvSize(width, height)).release();
}

void CMatcherAdmission::Admit() {
  std::unique_lock<std::mutex> lock(CriticalSections::MatcherAdmission);
  // Test and increment happen under one lock, so two threads cannot both take the last place.
  m_MatcherEnded.wait(
      lock, [this] { return m_nStereoMatchProcessingThread.load() < m_nMaxStereoMatchContemporaryThreads; });
  m_nStereoMatchProcessingThread.fetch_add(1);
}

void CMatcherAdmission::Release() {
  {
    // Under the lock, so that a thread between its test and its wait cannot miss the wake-up.
    std::lock_guard<std::mutex> lock(CriticalSections::MatcherAdmission);
    m_nStereoMatchProcessingThread.fetch_sub(1);
  }
  // One wake-up is enough, as each Release frees a single place.
  m_MatcherEnded.notify_one();
}
