// Pixels and blocks of images of any sample type, for the pipeline for rational polynomial images:
// its windows keep the images' own depth (UInt16 for most satellite products), while the census
// matcher works on 8 bits.
#pragma once

#include <gdal.h>
#include <opencv2/core/types_c.h>

// Smallest value of a pixel that counts as content: darker pixels are the no-data fill of the
// products and the black borders of rectified images.
constexpr double kMinContentValue = 5.0;

// Reads pixel (x, y) of `image` (channels interleaved, rows `widthStep` bytes apart) into
// values[0 .. nChannels - 1], each element interpreted as `type`: Byte, UInt16, Int16, UInt32,
// Int32, Float32 or Float64. Any other type gives zeros. `values` must hold one double per channel;
// x and y must lie inside the image.
void ReadPixelAsDoubles(const IplImage* image, GDALDataType type, int x, int y, double* values);

// Turns a pair of one-channel images of one size and depth into 8-bit images for the matcher.
//   - 8-bit input: out[0] and out[1] are in[0] and in[1] themselves (release them once only).
//   - any other depth with a GDAL type (GetGDALDataType): new 8-bit images; each is stretched
//     linearly, out = (v - min) x 256 / (max - min) rounded and saturated, by its own range over
//     the positions where both images have content (first channel at least kMinContentValue), so
//     min becomes 0, max 255, and values beyond the range saturate.
//   - a range of one value (a constant block): content at that value becomes mid-grey (128), darker
//     values 0 and brighter ones 255; no position with content in both images: both outputs are 0
//     everywhere (the matcher then finds nothing). Never an infinite or undefined scale.
// Whatever out[0] and out[1] hold on entry is released first, unless it is one of the inputs.
// Returns false (outputs null) when an input is null, the two differ in size or depth, either has
// more than one channel, or the depth has no GDAL type. The caller owns the outputs that are not
// inputs.
bool ConvertImageBlock(IplImage* const in[2], IplImage* out[2]);
