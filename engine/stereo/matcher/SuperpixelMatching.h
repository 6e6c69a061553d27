// The superpixel stage of CStereoMatch::process: what each superpixel of the coarse disparity
// records, and the full-resolution match of its crop.
#pragma once

#include <opencv2/core/types_c.h>

#include <cfloat>
#include <climits>
#include <vector>

namespace stereo_matching {

constexpr int kMinSuperpixelSamples = 32;    // valid coarse disparities a superpixel needs
constexpr float kMinCropConsistency = 0.7f;  // left-right consistency a crop's match needs
constexpr int kMinCropWidth = 16;            // a smaller crop (16-column steps) is not matched
constexpr int kMinCropHeight = 7;            // the census window's height

// The speckle filter of the full pipeline, on its coarse disparity and on every crop's: regions
// of at most 1024 pixels whose neighbours differ by at most 32 px go.
constexpr int kFullPipelineSpeckleSize = 1024;
constexpr float kFullPipelineSpeckleDifference = 32.0f;

// The disparity count of the full pipeline for an image W pixels wide: W / 8 within 128 .. 400,
// rounded down to a multiple of 16.
int full_pipeline_disparity_count(int width);

// One superpixel of the coarse disparity map. Built in the upscaled coarse frame by
// add_superpixel_pixel, then carried into the padded full-resolution frame by to_padded_frame.
struct superpixel_record {
  int min_x = INT_MAX;
  int min_y = INT_MAX;
  int extent_x = 0;            // largest column - min_x met so far; later the crop width
  int extent_y = 0;            // largest row - min_y met so far; later the crop height
  std::vector<float> samples;  // valid coarse disparities in row-major order; later at most one
  float min_disparity = FLT_MAX;
  float max_disparity = -FLT_MAX;
};

// Adds a pixel met in row-major order: the extents are taken against the minima known at that
// time (a pixel met before a smaller minimum does not widen the extent afterwards); a disparity
// that is a number becomes a sample.
void add_superpixel_pixel(superpixel_record& record, int x, int y, float disparity);

// From the upscaled coarse frame (scale s2 of the padded frame) to the padded full-resolution
// frame of padded_width x height pixels with disparity count D: minima divided by s2; extents
// divided by s2 and widened by D columns and D / 16 rows, cut at the frame's edge, the width
// rounded down to a multiple of 16. With fewer than kMinSuperpixelSamples samples the samples
// are cleared (the superpixel is skipped); otherwise the one left is the middle sample of the
// row-major list, divided by s2, and the disparity bounds are divided by s2. A record that met
// no pixel is left as it is.
void to_padded_frame(superpixel_record& record, float s2, int D, int padded_width, int height);

// R: the half-width of a superpixel's search range, min(crop width / 2,
// max(1.5 (max - min disparity), 40)), truncated.
int search_half_width(const superpixel_record& record);

// The disparity count of a crop: the multiple of 16 at or below trunc(1.2 R), within 128 .. 256.
int crop_disparity_count(int half_width);

// True when a crop's match is consistent enough to be kept.
inline bool is_consistent_crop(float consistency) { return consistency >= kMinCropConsistency; }

// True when at least 10 % of the crop's pixels (8-bit, three channels) have all three channels
// above 5.
bool is_bright_enough(const IplImage* crop);

// What every superpixel's match shares.
struct superpixel_context {
  IplImage* pair[2] = {nullptr, nullptr};  // padded left and right, 8-bit, three channels
  IplImage* accumulator = nullptr;         // padded frame, 32-bit float, NaN = none yet
  bool refine = false;                     // weighted median of each crop's disparity
  bool use_threads = false;                // handed to match
  int* cancel = nullptr;                   // handed to match
};

// Matches the superpixel's crops with a search range that starts R below its representative
// disparity, cleans the crop's disparity (speckles, consistency, optional weighted median, a
// border of R / 2 columns, disparities below the padded frame's 0, plausibility) and fuses it
// into the accumulator by depth inside the valid regions, so that the accumulator never holds a
// negative padded disparity. False, with the accumulator unchanged, for a superpixel without a
// representative disparity or a crop under kMinCropWidth x kMinCropHeight, or whose crops cannot
// be cut, are too dark, fail to match or are not consistent. Pumps messages.
bool match_superpixel(const superpixel_context& context, const superpixel_record& record);

}  // namespace stereo_matching
