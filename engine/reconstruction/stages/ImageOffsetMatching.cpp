// Horizontal offsets between the two images of a rectified pair, by template matching.
#include "engine/reconstruction/stages/ImageOffsetMatching.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <utility>
#include <vector>

#include "platform/tools/GRV_PumpMessages.h"

namespace {

// Grid of windows per side.
constexpr int kGridSteps = 26;
// A window with more zero pixels than this touches the black border of a rectified image.
constexpr int kMaxZeroPixels = 10;
// Strips are at least this wide, or a fraction of the searched image's width.
constexpr int kMinStripWidth = 312;
constexpr double kStripWidthDivisor = 3.5;
// Matches needed for a result, and the fewest extreme offsets cut off at each end.
constexpr int kMinMatches = 48;
constexpr int kMinTrimmed = 3;
constexpr double kDefaultThreshold = 0.7;
// Single-window matching: largest window.
constexpr int kSingleMaxWidth = 400;
constexpr int kSingleMaxHeight = 256;

// The whole image (whatever region of interest it carries) at a depth template matching takes:
// 8-bit unsigned and 32-bit float as they are, any other depth as a 32-bit float copy.
cv::Mat WorkImage(IplImage* image) {
  cv::Mat whole(image->height, image->width, CV_MAKETYPE(IPL2CV_DEPTH(image->depth), image->nChannels),
                image->imageData, image->widthStep);
  if (whole.depth() == CV_8U || whole.depth() == CV_32F) return whole;
  cv::Mat converted;
  whole.convertTo(converted, CV_32F);
  return converted;
}

bool SupportedChannels(const IplImage* image) {
  return image->nChannels == 1 || image->nChannels == 3 || image->nChannels == 4;
}

// A rectangle of the image as one grey channel.
cv::Mat Grey(const cv::Mat& image, const cv::Rect& rect) {
  const cv::Mat part = image(rect);
  if (part.channels() == 1) return part;
  cv::Mat grey;
  cv::cvtColor(part, grey, part.channels() == 3 ? cv::COLOR_RGB2GRAY : cv::COLOR_RGBA2GRAY);
  return grey;
}

// Best placement of `templ` in `area` by the normalised correlation coefficient: its score and the
// first position (in scan order) that has it.
double BestPlacement(const cv::Mat& area, const cv::Mat& templ, cv::Point& best) {
  cv::Mat scores;
  cv::matchTemplate(area, templ, scores, cv::TM_CCOEFF_NORMED);
  double maxScore = 0.0;
  cv::minMaxLoc(scores, nullptr, &maxScore, nullptr, &best);
  return maxScore;
}

struct Search {
  int verticalMargin = 0;  // -1: rows of the window only
  double threshold = kDefaultThreshold;
  cv::Size window;
};

// The offset of one window of `second` at (x, y) matched in `first`; false when the window is
// skipped or its match is not confident.
bool MatchWindow(const cv::Mat& first, const cv::Mat& second, int x, int y, const Search& search,
                 int& offset) {
  const int ww = search.window.width, wh = search.window.height;
  const cv::Mat templ = Grey(second, cv::Rect(x, y, ww, wh));
  if (ww * wh - cv::countNonZero(templ) > kMaxZeroPixels) return false;
  const int cx = x + ww / 2, cy = y + wh / 2;

  int sw = static_cast<int>(std::max(first.cols / kStripWidthDivisor, static_cast<double>(kMinStripWidth)));
  int sl = cx - sw / 2;
  if (sl < 0) {
    sw += sl;
    sl = 0;
  }
  if (sl + sw > first.cols) sw = first.cols - sl;
  if (sw < ww) return false;

  int st = y, sh = wh;
  if (search.verticalMargin >= 0) {
    sh = wh + search.verticalMargin;
    st = cy - sh / 2;
    if (st < 0) {
      sh += st;
      st = 0;
    }
  }
  if (st + sh > first.rows) sh = first.rows - st;
  if (sh < wh) return false;

  cv::Point best;
  if (BestPlacement(Grey(first, cv::Rect(sl, st, sw, sh)), templ, best) < search.threshold) return false;
  offset = sl + best.x + ww / 2 - cx;
  return true;
}

int MultiMatching(IplImage* const pair[2], int& low, int& high, int& median, const Search& requested) {
  if (!pair || !pair[0] || !pair[1] || pair[0]->depth != pair[1]->depth) return 0;
  if (!SupportedChannels(pair[0]) || !SupportedChannels(pair[1])) return 0;
  Search search = requested;
  if (search.threshold < 0.0 || search.threshold > 1.0) search.threshold = kDefaultThreshold;
  const cv::Mat first = WorkImage(pair[0]);
  const cv::Mat second = WorkImage(pair[1]);
  const int ww = search.window.width, wh = search.window.height;
  // Images under 26 pixels would give a grid step of 0: step by one pixel instead.
  const int sx = std::max(1, second.cols / kGridSteps), sy = std::max(1, second.rows / kGridSteps);

  low = INT_MAX;
  high = -INT_MAX;
  std::vector<int> offsets;
  if (ww > 0 && wh > 0) {
    for (int y = 0; y < second.rows - wh; y += sy) {
      GRV_PumpMessages();
      for (int x = 0; x < second.cols - ww; x += sx) {
        int offset = 0;
        if (!MatchWindow(first, second, x, y, search, offset)) continue;
        offsets.push_back(offset);
        low = std::min(low, offset);
        high = std::max(high, offset);
      }
    }
  }
  return TrimmedOffsetRange(std::move(offsets), low, high, median);
}

}  // namespace

int TrimmedOffsetRange(std::vector<int> offsets, int& low, int& high, int& median) {
  const int n = static_cast<int>(offsets.size());
  if (n < kMinMatches) return 0;
  std::sort(offsets.begin(), offsets.end());
  const int i = std::max(static_cast<int>(std::nearbyint(n / 100.0)), kMinTrimmed);  // halves to even
  low = offsets[static_cast<size_t>(i)];
  high = offsets[static_cast<size_t>(n - i)];
  median = offsets[static_cast<size_t>(n / 2)];
  return 1;
}

int ComputeOffset_MultiMatching(IplImage* const pair[2], int& low, int& high, int& median, double threshold,
                                CvSize window) {
  Search search;
  search.verticalMargin = -1;
  search.threshold = threshold;
  search.window = cv::Size(window.width, window.height);
  return MultiMatching(pair, low, high, median, search);
}

int ComputeOffset_MultiMatching(IplImage* const pair[2], int& low, int& high, int& median, int verticalMargin,
                                double threshold, CvSize window) {
  Search search;
  search.verticalMargin = std::max(0, verticalMargin);
  search.threshold = threshold;
  search.window = cv::Size(window.width, window.height);
  return MultiMatching(pair, low, high, median, search);
}

int ComputeOffset_SingleMatching(IplImage* const pair[2]) {
  if (!pair || !pair[0] || !pair[1] || pair[0]->depth != pair[1]->depth) return 0;
  if (!SupportedChannels(pair[0]) || !SupportedChannels(pair[1])) return 0;
  const cv::Mat first = WorkImage(pair[0]);
  const cv::Mat second = WorkImage(pair[1]);
  const int width = first.cols, height = first.rows;
  const int tw = std::min(width / 4, kSingleMaxWidth), th = std::min(height, kSingleMaxHeight);
  const int column = width / 2 - tw / 2, row = height / 2 - th / 2;
  if (tw < 1 || th < 1 || column + tw > second.cols || row + th > second.rows) return 0;

  cv::Point best;
  BestPlacement(Grey(first, cv::Rect(0, row, width, th)), Grey(second, cv::Rect(column, row, tw, th)), best);
  return column - best.x;
}
