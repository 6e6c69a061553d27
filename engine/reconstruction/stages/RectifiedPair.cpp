// One stereo pair of a tile after rectification.
#include "engine/reconstruction/stages/RectifiedPair.h"

#include <opencv2/core/core_c.h>

void RectifiedPair::Release() {
  cvReleaseImage(&leftWindow);
  cvReleaseImage(&rectLeft);
  cvReleaseImage(&rectRight);
}

cv::Point2d MapPoint(const cv::Matx33d& m, const cv::Point2d& p) {
  const cv::Vec3d q = m * cv::Vec3d(p.x, p.y, 1.0);
  return cv::Point2d(q[0] / q[2], q[1] / q[2]);
}

cv::Point2d RectifiedPair::LeftToWindow(const cv::Point2d& full) const {
  const cv::Point2d window((full.x - x0L) / factor, (full.y - y0L) / factor);
  return turned ? MapPoint(leftTurn, window) : window;
}

cv::Point2d RectifiedPair::LeftToRectified(const cv::Point2d& full) const {
  const cv::Point2d window = LeftToWindow(full);
  return method == 0 ? MapPoint(ML, window) : window;
}

cv::Point2d RectifiedPair::RectifiedToRight(const cv::Point2d& rectified) const {
  cv::Point2d window = MapPoint(MRinv, rectified);
  // Back from the turned window before scaling: the turn is in window pixels.
  if (turned) window = MapPoint(rightTurnInverse, window);
  return cv::Point2d(window.x * factor + x0R, window.y * factor + y0R);
}
