// An owned IplImage: released with cvReleaseImage when the pointer lets go of it.
#pragma once

#include <opencv2/core/core_c.h>

#include <memory>

struct ImageReleaser {
  void operator()(IplImage* image) const { cvReleaseImage(&image); }
};

using ImagePtr = std::unique_ptr<IplImage, ImageReleaser>;
