// Point correspondences of an image pair found by normalised cross-correlation of small windows.
#include "engine/stereo/geometry/CorrelationMatching.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "platform/tools/GRV_PumpMessages.h"

namespace {

// The limit is inclusive: a template with 10 zero pixels is still searched, one with 11 is
// refused.
constexpr int kMaximumZeroPixels = 10;
constexpr int kPumpInterval = 25;
// Window steps are the second image's size divided by this and truncated: 1000 columns give a step
// of 38. Below 26 pixels the step is 0, which would never advance, so the caller returns first.
constexpr double kGridDivisions = 26.0;

cv::Mat AtCorrelationDepth(const cv::Mat& image) {
  // matchTemplate accepts only 8-bit unsigned and 32-bit float images. Other depths become float
  // with their values unscaled.
  if (image.depth() == CV_8U || image.depth() == CV_32F) return image;
  cv::Mat converted;
  image.convertTo(converted, CV_MAKETYPE(CV_32F, image.channels()));
  return converted;
}

// A single-channel view or copy of a window; empty for channel counts that are not handled.
cv::Mat SingleChannel(const cv::Mat& window) {
  cv::Mat grey;
  switch (window.channels()) {
    case 1:
      grey = window;
      break;
    case 3:
      cv::cvtColor(window, grey, cv::COLOR_RGB2GRAY);
      break;
    case 4:
      cv::cvtColor(window, grey, cv::COLOR_RGBA2GRAY);
      break;
    default:
      break;
  }
  return grey;
}

// Truncates towards zero like a C cast, refusing values that no image coordinate can have.
bool Truncate(double value, int& truncated) {
  // Casting NaN or a double outside the range of int is undefined behaviour, so the test must come
  // before the cast.
  if (!std::isfinite(value) || std::fabs(value) > 1e9) return false;
  truncated = static_cast<int>(value);
  return true;
}

struct CorrelationResult {
  bool found = false;
  cv::Point centreInFirst;
};

// Searches the template at `templateRect` of the second image inside `searchRect` of the first.
CorrelationResult SearchTemplate(const cv::Mat& first, const cv::Mat& second, const cv::Rect& templateRect,
                                 cv::Rect searchRect, double threshold) {
  CorrelationResult result;
  const cv::Mat templ = SingleChannel(second(templateRect));
  // countNonZero needs a single channel, hence the grey conversion first. Total minus non-zero
  // gives the number of zero pixels.
  if (templ.empty() || static_cast<int>(templ.total()) - cv::countNonZero(templ) > kMaximumZeroPixels)
    return result;
  // Clipping can move the left and top edges, so the result below is offset by the clipped
  // rectangle, not by the one passed in.
  searchRect &= cv::Rect(0, 0, first.cols, first.rows);
  if (searchRect.width < templateRect.width || searchRect.height < templateRect.height) return result;
  const cv::Mat region = SingleChannel(first(searchRect));
  if (region.empty()) return result;
  cv::Mat scores;
  cv::matchTemplate(region, templ, scores, cv::TM_CCOEFF_NORMED);
  double best = 0.0;
  cv::Point bestAt;
  cv::minMaxLoc(scores, nullptr, &best, nullptr, &bestAt);
  // Written as a negation so that a NaN score or threshold also counts as not found.
  if (!(best >= threshold)) return result;
  result.found = true;
  // bestAt is the template's top left corner within the search region. For a template 11 wide, a
  // region starting at column 40 and a best column of 7, the centre is 5 + 7 + 40 = 52.
  result.centreInFirst = cv::Point(templateRect.width / 2 + bestAt.x + searchRect.x,
                                   templateRect.height / 2 + bestAt.y + searchRect.y);
  return result;
}

}  // namespace

void MatchPointsByCorrelation(const cv::Mat images[2], const std::vector<CorrelationPair>& pairs,
                              cv::Size templateSize, cv::Size searchSize, double threshold,
                              std::vector<CorrelationPair>& output, std::vector<unsigned char>* status) {
  if (status != nullptr) status->assign(pairs.size(), 0);
  // Depths are compared before conversion, so 16-bit against float is refused although both would
  // end as float. The status is already all 0 by then.
  if (images[0].depth() != images[1].depth()) return;
  const cv::Mat first = AtCorrelationDepth(images[0]);
  const cv::Mat second = AtCorrelationDepth(images[1]);
  const int tw = templateSize.width;
  const int th = templateSize.height;

  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i % kPumpInterval == 0) GRV_PumpMessages();
    const cv::Point2f& p1 = pairs[i].first;
    const cv::Point2f& p2 = pairs[i].second;
    int x2 = 0, y2 = 0, searchLeft = 0, searchTop = 0;
    if (!Truncate(p2.x, x2) || !Truncate(p2.y, y2)) continue;
    // The half width is subtracted before truncation, which matters left of the image: 10.6 - 20
    // gives -9, not -10.
    if (!Truncate(p1.x - static_cast<float>(searchSize.width / 2), searchLeft) ||
        !Truncate(p1.y - static_cast<float>(searchSize.height / 2), searchTop))
      continue;
    const cv::Rect templateRect(x2 - tw / 2, y2 - th / 2, tw, th);
    // Unlike the search window, the template is never clipped; a pair whose template crosses the
    // border is skipped, since taking that submatrix would throw.
    if (templateRect.x < 0 || templateRect.y < 0 || templateRect.x + tw > second.cols ||
        templateRect.y + th > second.rows)
      continue;
    const cv::Rect searchRect(searchLeft, searchTop, searchSize.width, searchSize.height);
    const CorrelationResult found = SearchTemplate(first, second, templateRect, searchRect, threshold);
    if (!found.found) continue;
    // This is the truncated p2, so column 100.7 is reported as 100. Output receives successes
    // only; status keeps the index of the input pair.
    const cv::Point centre(tw / 2 + templateRect.x, th / 2 + templateRect.y);
    output.emplace_back(cv::Point2f(found.centreInFirst), cv::Point2f(centre));
    if (status != nullptr) (*status)[i] = 1;
  }
}

void MatchWindowsByCorrelation(const cv::Mat images[2], cv::Size templateSize, double threshold,
                               std::vector<CorrelationWindowPair>& output, int searchWidth,
                               int searchHeight) {
  if (images[0].depth() != images[1].depth()) return;
  const cv::Mat first = AtCorrelationDepth(images[0]);
  const cv::Mat second = AtCorrelationDepth(images[1]);
  const int stepX = static_cast<int>(second.cols / kGridDivisions);
  const int stepY = static_cast<int>(second.rows / kGridDivisions);
  if (stepX <= 0 || stepY <= 0) return;
  const int tw = templateSize.width;
  const int th = templateSize.height;

  // These bounds keep every template inside the second image, so no border test is needed. An
  // image no larger than the template yields nothing.
  for (int top = 0; top < second.rows - th; top += stepY) {
    GRV_PumpMessages();
    for (int left = 0; left < second.cols - tw; left += stepX) {
      const cv::Rect templateRect(left, top, tw, th);
      const cv::Point centre(left + tw / 2, top + th / 2);
      // The search window is centred on the same pixel position in the first image, which limits
      // the shift that can be found: width 41 with a template 11 wide allows 15 columns either
      // way.
      const cv::Rect searchRect(centre.x - searchWidth / 2, centre.y - searchHeight / 2, searchWidth,
                                searchHeight);
      const CorrelationResult found = SearchTemplate(first, second, templateRect, searchRect, threshold);
      if (found.found) output.emplace_back(found.centreInFirst, centre);
    }
  }
}
