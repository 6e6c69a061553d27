// The census and semi-global stereo matcher of a rectified image pair.
#pragma once

#include <opencv2/core/types_c.h>

#include <string>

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
  // Progress of the full pipelines: a count or an index, and a text (always empty).
  using progress_callback = void (*)(int, std::string);
  using finished_callback = void (*)();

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
  // atomically; checked before the pass, before every strip and every row of the pass's sweeps,
  // and before every row of the final scans, so that a cancel from another thread answers within
  // about one row's work) makes the call release everything it made and return null, with
  // `consistency` counted up to that point (0 when the pass was stopped).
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

  // The full pipeline on the object's pair (8-bit, three channels, one size W x H) and optional
  // mask (8-bit, one channel, W x H; where it is 0 the coarse disparity does not steer the
  // search): the pair, padded by P = W / 16 black columns so that disparities down to -P are
  // found, is matched once at 512 columns with 256 disparities; the coarse disparity (speckles
  // and black or masked pixels removed) is cut into SLIC superpixels of its colour image; each
  // superpixel's bounding box is matched again at full resolution with a search range around its
  // coarse disparity, cleaned (and with `refine` smoothed by the joint weighted median filter
  // with the left colour as guide) and fused into one image, each pixel keeping the value that
  // lies deeper inside its crop's valid area; small regions are removed at the end.
  //
  // Every disparity of the result is at least -P, the lowest the padded frame holds: a crop's
  // search starts up to R below its coarse disparity, and what it finds below the frame's 0 is
  // dropped before the fusion.
  //
  // Returns a new W x H 32-bit float image of left disparities in pixels (NaN where none), which
  // the caller releases with cvReleaseImage; null when `enabled` is 0, the pair or mask has
  // another format or size, the pair is too small to match (padded, narrower than 16 columns or
  // lower than 7 rows, or reduced to fewer than 7 rows; refused before anything is matched), the
  // coarse match fails or the call is cancelled (a nonzero *cancel, read between rows, pixels and
  // superpixels and by every match; the stages after the one stopped still run on what was
  // reached, and the callbacks are still called). A pair too small, a failed coarse match and a
  // result without any disparity each write a line saying why to the matcher's log
  // (MatcherLog.h); a cancel writes none. Callbacks, each may be null: `progress_total` once with the
  // number of superpixels, `progress_step` at the start of each superpixel with its index,
  // `finished` once after the superpixel loop, cancelled or not.
  // `use_threads` is handed to every match. Runs on
  // the calling thread and pumps its messages. Only the coarse pair and one crop (at most 256
  // disparities) are matched at once, so memory stays bounded whatever the image size.
  IplImage* process(int enabled, bool refine, bool use_threads, progress_callback progress_total,
                    progress_callback progress_step, finished_callback finished, int* cancel);

  // The coarse-to-fine pipeline on the object's pair (8-bit, three channels, w x h) and optional
  // mask: the pair, padded so that disparities down to `min_disparity` (-2147483647: -(w / 16))
  // are not negative, is matched as grey at most 640 pixels on its longer side, the coarse
  // disparity's holes are filled, and the padded pair is matched at full resolution in blocks of
  // 512 x 281 pixels laid every 256 columns and rows, with `max_disparity` disparities (0 or
  // less: 256; rounded up to a multiple of 16, at most 256). Each block's right window is moved
  // to the smallest disparity the coarse result predicts around the block's centre (or, where
  // that lies beyond the image, over the block's part of it) less a margin of up to 16, which
  // leaves the block at least 16 disparities and the predicted span (to the largest disparity
  // predicted there) from that minimum up. The coarse match searches the same span at its scale, so
  // `max_disparity` must reach the largest disparity plus the padding. Block results are fused
  // by depth inside their valid regions; small regions, strongly varying disparities and dark or
  // masked pixels are removed.
  //
  // Every disparity of the result lies in the range asked for, min_disparity ..
  // min_disparity + max_disparity - 1 (256 for 0 or less; fractions up to the next whole number):
  // what a block finds outside it is dropped before the fusion.
  //
  // Returns a new w x h 32-bit float image of left disparities in pixels (NaN where none), owned
  // by the caller; null when `enable` is 0, the pair or mask has another format or size, the pair
  // is too small to match (no more than 4096 pixels, which the final cleaning removes as one
  // region, or a coarse copy under 9 x 3 pixels; refused before anything is matched), the coarse
  // match fails, or the call is cancelled (`cancel` goes to every match and is read before every
  // block and after every whole-image stage: the call returns null once the stage in which it is
  // seen ends, and runs nothing further). A pair too small, a failed coarse match and a result
  // without any disparity each write a line saying why to the matcher's log (MatcherLog.h); a
  // cancel writes none. `use_threads` goes to every match. Runs on the calling thread. The second
  // argument and the callbacks are not used.
  IplImage* process_hyerarchical(int enable, bool unused, bool use_threads, int min_disparity,
                                 int max_disparity, progress_callback progress_total,
                                 progress_callback progress_step, finished_callback finished, int* cancel);

 private:
  IplImage* m_left = nullptr;
  IplImage* m_right = nullptr;
  IplImage* m_mask = nullptr;
};

}  // namespace stereo_matching
