// Pixels and blocks of images of any sample type.
#include "engine/reconstruction/stages/PixelConversion.h"

#include <opencv2/core/core_c.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <opencv2/core.hpp>

#include "platform/photogrammetry/GDALExtractROI.h"

namespace {

// Brings a pair of one-channel images to 8 bits for matching. ConvertImageBlock clears old
// outputs, validates the pair and hands 8-bit input straight through. Any other supported depth
// takes two passes: ContentRanges reads both images together to find each one's range over their
// shared content, then Stretch maps each whole image by its own range. The ranges must be complete
// before either image is stretched, because a pixel's partner decides whether it counts.
constexpr uchar kMidGrey = 128;

// Copies the bytes instead of casting the pointer, so the read is well defined whatever the
// alignment of the row. A double holds integers of up to 32 bits exactly.
template <typename T>
double Element(const char* row, int index) {
  T value;
  std::memcpy(&value, row + static_cast<size_t>(index) * sizeof(T), sizeof(T));
  return static_cast<double>(value);
}

// The range of one image over the positions where both images have content.
struct ValueRange {
  // The limits start inverted, so the first value added sets both and Empty stays true until then.
  double min = std::numeric_limits<double>::max();
  double max = std::numeric_limits<double>::lowest();
  bool Empty() const { return min > max; }
  void Add(double value) {
    if (value < min) min = value;
    if (value > max) max = value;
  }
};

void ContentRanges(IplImage* const in[2], GDALDataType type, ValueRange& first, ValueRange& second) {
  // One double per image is enough only because ConvertImageBlock has already refused images with
  // more than one channel.
  double a = 0.0, b = 0.0;
  for (int y = 0; y < in[0]->height; ++y)
    for (int x = 0; x < in[0]->width; ++x) {
      ReadPixelAsDoubles(in[0], type, x, y, &a);
      ReadPixelAsDoubles(in[1], type, x, y, &b);
      // A pixel of 3 facing one of 900 adds to neither range. NaN fails the comparison and is left
      // out as well.
      if (a >= kMinContentValue && b >= kMinContentValue) {
        first.Add(a);
        second.Add(b);
      }
    }
}

// 8 bits of one image by its range.
void Stretch(const IplImage* in, const ValueRange& range, IplImage* out) {
  cv::Mat target = cv::cvarrToMat(out);
  if (range.Empty()) {
    target.setTo(0);
    return;
  }
  const cv::Mat source = cv::cvarrToMat(in);
  if (range.max > range.min) {
    // For a range of 100 to 612 the scale is 0.5 and the offset -50: 100 gives 0, 356 gives 128,
    // and 612 gives 256, which saturates to 255.
    const double scale = 256.0 / (range.max - range.min);
    source.convertTo(target, CV_8U, scale, -range.min * scale);
    return;
  }
  // A constant block: its value in the middle, anything else to the side it lies on.
  cv::Mat wide;
  // Widened to double so that the comparisons below use the same values from which the range was
  // measured.
  source.convertTo(wide, CV_64F);
  target.setTo(kMidGrey);
  target.setTo(0, wide < range.min);
  target.setTo(255, wide > range.max);
}

void ReleaseUnlessInput(IplImage*& image, IplImage* const in[2]) {
  if (image && image != in[0] && image != in[1]) cvReleaseImage(&image);
  image = nullptr;
}

}  // namespace

void ReadPixelAsDoubles(const IplImage* image, GDALDataType type, int x, int y, double* values) {
  const int channels = image->nChannels;
  // Zeroed first, so the early return for an unsupported type leaves defined values.
  for (int c = 0; c < channels; ++c) values[c] = 0.0;
  const char* row = image->imageData + static_cast<size_t>(y) * image->widthStep;
  for (int c = 0; c < channels; ++c) {
    // With 3 channels, channel 1 of pixel x = 4 is element 13 of the row.
    const int index = channels * x + c;
    switch (type) {
      case GDT_Byte:
        values[c] = Element<uint8_t>(row, index);
        break;
      case GDT_UInt16:
        values[c] = Element<uint16_t>(row, index);
        break;
      case GDT_Int16:
        values[c] = Element<int16_t>(row, index);
        break;
      case GDT_UInt32:
        values[c] = Element<uint32_t>(row, index);
        break;
      case GDT_Int32:
        values[c] = Element<int32_t>(row, index);
        break;
      case GDT_Float32:
        values[c] = Element<float>(row, index);
        break;
      case GDT_Float64:
        values[c] = Element<double>(row, index);
        break;
      default:
        return;
    }
  }
}

bool ConvertImageBlock(IplImage* const in[2], IplImage* out[2]) {
  // Clearing comes before the checks, so a refused pair leaves null outputs rather than old
  // images.
  ReleaseUnlessInput(out[0], in);
  ReleaseUnlessInput(out[1], in);
  if (!in[0] || !in[1] || in[0]->nChannels != 1 || in[1]->nChannels != 1 || in[0]->depth != in[1]->depth ||
      in[0]->width != in[1]->width || in[0]->height != in[1]->height)
    return false;
  const GDALDataType type = GetGDALDataType(in[0]->depth);
  if (type == GDT_Unknown) return false;
  if (type == GDT_Byte) {
    out[0] = in[0];
    out[1] = in[1];
    return true;
  }

  ValueRange ranges[2];
  ContentRanges(in, type, ranges[0], ranges[1]);
  for (int i = 0; i < 2; ++i) {
    out[i] = cvCreateImage(cvSize(in[0]->width, in[0]->height), IPL_DEPTH_8U, 1);
    Stretch(in[i], ranges[i], out[i]);
  }
  return true;
}
