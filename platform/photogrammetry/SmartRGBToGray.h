// Grey images from colour images for matching.
#pragma once

#include "platform/photogrammetry/OpenCVForward.h"

// Which grey value SmartRGBToGray makes of a colour pixel. The values come from callers and
// settings; the type is int so that any number is a value (an unknown one counts as luminance).
enum SmartRGBToGray_Channel : int {
  SMART_GRAY_LUMINANCE = 0,  // 0.299 red + 0.587 green + 0.114 blue
  SMART_GRAY_RED = 1,
  SMART_GRAY_GREEN = 2,
  SMART_GRAY_BLUE = 3,
};

// Fills the one-channel `destination` (the source's size, any depth) with the grey form of `source`
// (1, 3 or 4 channels; 3 and 4 in OpenCV's blue, green, red (, alpha) order; 8-bit, 16-bit, 32-bit
// or 64-bit samples). A one-channel source is copied. Values are converted to the destination's
// depth with saturation, not scaled. `channel` is only read (it is a reference so that one setting
// serves every image of a run); an unknown value counts as luminance. Returns 1, or 0 when an image
// is null or the sizes or channels do not fit. Thread-safe.
int SmartRGBToGray(const IplImage* source, IplImage* destination, SmartRGBToGray_Channel& channel);
