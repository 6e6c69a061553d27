// Reading a window of a GDAL raster into a caller-made OpenCV image, resampled to the image's size,
// and the mapping between GDAL data types and OpenCV image depths.
#pragma once

#include <gdal.h>

#include <string>
#include <vector>

#include "platform/photogrammetry/OpenCVForward.h"

class GDALDataset;

// Modes of GDALExtractROI.
constexpr double kExtractRaw = -1.0;      // raw sample values at the image's depth
constexpr double kExtractColour8 = -2.0;  // 8-bit samples, wider data stretched to 0..255

// Fills `image` with the window `rect` of `dataset` (pixels of the full-resolution raster; null for
// the whole raster) resampled to the image's size (its region of interest, when one is set):
// bilinear when enlarging, the mean of the covered pixels when reducing, and an exact copy at the
// same size. The part of the window that lies outside the raster is filled with 0.
//
// Channels and bands (band numbers from 1):
//   - channelColors null: a 3-channel image takes bands 3, 2, 1 (OpenCV's blue, green, red order);
//     any other image takes band c+1 in channel c; a one-band raster fills every channel.
//   - channelColors given: an array with one GDALColorInterp per channel; channel c takes the first
//     band whose colour interpretation is channelColors[c].
//   - A band with a colour table (palette) is expanded to its colours (grey for a 1-channel image).
// mode kExtractRaw (-1.0): samples keep their values, converted to the image's depth (any depth
//   with a GDAL data type, see GetGDALDataType).
// mode kExtractColour8 (-2.0): the image must be 8-bit unsigned; Byte bands are copied as they are,
//   wider bands are stretched linearly to 0..255 from 0..2^NBITS-1 when the band declares NBITS,
//   otherwise from the smallest to the largest value of the bands read (approximate statistics of
//   the whole raster, so that every window of one image gets the same stretch; they are computed
//   afresh by each call, which costs a sampled pass over the raster).
//
// Returns 1 on success; 0 when an argument is null, the window is empty or wholly outside the
// raster, the image's depth or channels do not suit the mode and bands, the mode is another value,
// or GDAL fails to read (the image's content is then undefined). Never throws. Not thread-safe for
// one dataset: callers serialise reads of a shared dataset.
int GDALExtractROI(GDALDataset* dataset, IplImage* image, const CvRect* rect, double mode,
                   const GDALColorInterp* channelColors);

// As above, with the bands chosen by name: bandNames[b] names band b+1 of the raster, and channel c
// takes the band named channelNames[c]. Returns 0 as well when channelNames has fewer names than
// the image has channels or a name is not among bandNames. With empty lists the bands are chosen as
// by the form above with no colour interpretation.
int GDALExtractROI(GDALDataset* dataset, IplImage* image, const CvRect* rect, double mode,
                   const std::vector<std::string>& bandNames, const std::vector<std::string>& channelNames);

// The OpenCV image depth (IPL_DEPTH_*) of samples of a GDAL data type: Byte 8, UInt16 16, Int16
// 0x80000010, UInt32 32, Int32 0x80000020, Float32 32, Float64 64 (UInt32 shares Float32's depth,
// as OpenCV has no unsigned 32-bit depth); 0 for any other type.
int GetCVDepth(GDALDataType type);

// The GDAL data type of an OpenCV image depth: 8 Byte, 16 UInt16, 0x80000010 Int16,
// 0x80000020 Int32, 32 Float32, 64 Float64; GDT_Unknown (0) for any other depth.
GDALDataType GetGDALDataType(int depth);
