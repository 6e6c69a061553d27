// The census and semi-global stereo matcher of a rectified image pair.
#pragma once

#include <opencv2/core/types_c.h>

namespace stereo_matching {

// Dense matcher of a rectified pair: rows of the two images correspond, and a point at column x
// of the left image lies at column x - d of the right image, d being its disparity in pixels.
//
// The object only remembers a pair and an optional mask for the full pipeline; it never owns
// them (copies copy the pointers, destruction frees nothing). `match` reads none of them.
// Thread safety: `match` may run on several threads at once, on one object or several, as long
// as each call has its own images.
class CStereoMatch {
 public:
  // All three images null.
  CStereoMatch() = default;
  // Left image pair[0], right image pair[1], mask (8-bit, nonzero = usable left pixel) or null.
  CStereoMatch(IplImage* const pair[2], IplImage* mask);
  CStereoMatch(const CStereoMatch& other) = default;
  CStereoMatch& operator=(const CStereoMatch& other);
  ~CStereoMatch();

  // Matches pair[0] (left) with pair[1] (right) over the disparities 0 .. disparity_count - 1.
  //
  // The images must have equal size, channel count and depth: 8-bit unsigned, 16-bit unsigned or
  // 16-bit signed grey images, or 8-bit images of three or four channels, which are matched as
  // grey (0.299 first + 0.587 second + 0.114 third channel). A region of interest, when set, is
  // the image. The disparity count is a multiple of 8 from 8 to 264; images need at least
  // 9 columns and 3 rows.
  //
  // Returns a new single-channel 32-bit float image of the left image's size, which the caller
  // releases with cvReleaseImage: per left pixel its disparity in pixels (positive, with a
  // sub-pixel fraction) where the matcher's selection, refinement, median and consistency checks
  // keep one and the left grey value exceeds 1 (black rectification borders get none), quiet NaN
  // elsewhere. `consistency` receives the share of those pixels whose disparity lies within
  // width / 100 of the right image's disparity projected onto them (0 when there is none).
  //
  // `use_threads` runs the pass on omp_get_max_threads() threads in as many strips (results
  // depend on the strip count); false keeps everything on the calling thread (as the tile loops
  // need inside their own teams). `cancel` may be null; a nonzero value it points to (read
  // atomically; checked before the pass and before every row of the final scans) makes the call
  // release everything it made and return null, with `consistency` counted up to that point.
  //
  // Null, with `consistency` untouched, for a null or mismatched pair, an unsupported depth or
  // channel count, a disparity count or size out of range, or when memory runs out. Pumps the
  // calling thread's messages every 500 rows of the final scans (PumpStereoMessages).
  //
  // Memory during the call: disparity_count * 2 bytes per pixel of aggregated costs (with n
  // strips, over height + 4 * (n - 1) rows) plus about 40 bytes per pixel (census words over
  // height + 32 * (n - 1) rows, disparity planes, result and mask); all of it is released
  // before the call returns, except the result.
  IplImage* match(IplImage* const pair[2], int disparity_count, bool use_threads, float& consistency,
                  int* cancel) const;

 private:
  IplImage* m_left = nullptr;
  IplImage* m_right = nullptr;
  IplImage* m_mask = nullptr;
};

}  // namespace stereo_matching
