// The disparity of one rectified pair and the images that its cleaning works on.
#include "engine/reconstruction/stages/PairDisparity.h"

#include <opencv2/core/core_c.h>

void PairDisparity::Release() {
  cvReleaseImage(&greyLeft);
  cvReleaseImage(&greyRight);
  cvReleaseImage(&disparity);
  cvReleaseImage(&scaled);
  cvReleaseImage(&contentMask);
}
