// Window reading: the window is split into the part inside the raster, which GDAL reads (with its
// own resampling) straight into the matching part of the image, and the rest, which stays 0.
#include "platform/photogrammetry/GDALExtractROI.h"

#include <gdal_priv.h>
#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <opencv2/core.hpp>

namespace {

// The part of the image that the inside of the window fills, and the source window for it in
// (fractional) raster pixels.
struct ReadPlan {
  // Whole image pixels, counted from the image's region of interest when one is set.
  cv::Rect target;
  double xOff, yOff, xSize, ySize;
};

// Clips the window to the raster, then rounds inwards to whole image pixels. Window x -10, width
// 100, on a raster 50 wide with an image 50 wide: the inside is 0 to 50, sx is 0.5, so columns 5
// to 29 are filled from xOff 0, xSize 50.
bool PlanRead(const cv::Rect& window, int rasterWidth, int rasterHeight, cv::Size imageSize, ReadPlan& plan) {
  const int x0 = std::max(window.x, 0), x1 = std::min(window.x + window.width, rasterWidth);
  const int y0 = std::max(window.y, 0), y1 = std::min(window.y + window.height, rasterHeight);
  if (x0 >= x1 || y0 >= y1) return false;
  // Image pixels per raster pixel, taken from the whole window and not the clipped part, so
  // clipping never changes the scale.
  const double sx = static_cast<double>(imageSize.width) / window.width;
  const double sy = static_cast<double>(imageSize.height) / window.height;
  // Image pixels that lie wholly on the raster: one that straddles its edge stays 0, since reading
  // it would stretch the source window past the edge and shift every pixel of the row or column.
  const int c0 = static_cast<int>(std::ceil((x0 - window.x) * sx - 1e-9));
  // The 1e-9 absorbs rounding error: an edge computed as 29.9999999999 still counts as 30 and its
  // column is kept.
  const int c1 = static_cast<int>(std::floor((x1 - window.x) * sx + 1e-9));
  const int r0 = static_cast<int>(std::ceil((y0 - window.y) * sy - 1e-9));
  const int r1 = static_cast<int>(std::floor((y1 - window.y) * sy + 1e-9));
  // An overlap thinner than one image pixel can hold no whole pixel; the extraction then fails as
  // if the window lay outside.
  if (c0 >= c1 || r0 >= r1) return false;
  plan.target = cv::Rect(c0, r0, c1 - c0, r1 - r0);
  // Goes back from the rounded image pixels to raster coordinates, so that the source window
  // matches the target exactly and not the clipped edges.
  plan.xOff = window.x + c0 / sx;
  plan.yOff = window.y + r0 / sy;
  plan.xSize = (c1 - c0) / sx;
  plan.ySize = (r1 - r0) / sy;
  return true;
}

// Reduction is tested first, so a plan that shrinks one axis and enlarges the other is averaged.
// At equal size neither test holds, and nearest neighbour gives a plain copy.
GDALRIOResampleAlg Resampling(const ReadPlan& plan, bool palette) {
  if (palette) return GRIORA_NearestNeighbour;  // averaging palette indices makes other colours
  const bool reduce = plan.target.width < plan.xSize - 1e-9 || plan.target.height < plan.ySize - 1e-9;
  const bool enlarge = plan.target.width > plan.xSize + 1e-9 || plan.target.height > plan.ySize + 1e-9;
  if (reduce) return GRIORA_Average;
  if (enlarge) return GRIORA_Bilinear;
  return GRIORA_NearestNeighbour;
}

// Reads bands (numbers from 1, repeats allowed) over the plan in one pass, so that compressed
// pixel-interleaved files are decoded once; spaces in bytes.
bool ReadBands(GDALDataset* dataset, std::vector<int> bands, const ReadPlan& plan, void* buffer,
               GDALDataType type, GSpacing pixelSpace, GSpacing lineSpace, GSpacing bandSpace, bool palette) {
  // The plan's edges come from divisions and can land a hair outside the raster, so they are
  // clamped before any whole pixel is derived from them.
  const double width = dataset->GetRasterXSize(), height = dataset->GetRasterYSize();
  const double x0 = std::clamp(plan.xOff, 0.0, width), x1 = std::clamp(plan.xOff + plan.xSize, 0.0, width);
  const double y0 = std::clamp(plan.yOff, 0.0, height), y1 = std::clamp(plan.yOff + plan.ySize, 0.0, height);
  // The whole pixels that hold the fractional window.
  const int ix0 = static_cast<int>(std::floor(x0 + 1e-9)), iy0 = static_cast<int>(std::floor(y0 + 1e-9));
  // A window from 2.5 to 5.25 needs pixels 2 to 5, so ix0 is 2 and ix1 is 6. The lower limit of
  // ix0 + 1 keeps at least one pixel when a strong enlargement reads less than a pixel.
  const int ix1 = std::max(ix0 + 1, static_cast<int>(std::ceil(x1 - 1e-9)));
  const int iy1 = std::max(iy0 + 1, static_cast<int>(std::ceil(y1 - 1e-9)));
  if (ix1 > width || iy1 > height || x1 <= x0 || y1 <= y0) return false;
  GDALRasterIOExtraArg extra;
  INIT_RASTERIO_EXTRA_ARG(extra);
  extra.eResampleAlg = Resampling(plan, palette);
  // GDAL uses the fractional window below only when this flag is set; otherwise it would resample
  // from the whole-pixel window and shift the result.
  extra.bFloatingPointWindowValidity = TRUE;
  // The tolerance above can round ix0 up past x0 or ix1 down below x1, so the fractional window is
  // trimmed to stay within the whole-pixel one.
  extra.dfXOff = std::max(x0, static_cast<double>(ix0));
  extra.dfYOff = std::max(y0, static_cast<double>(iy0));
  extra.dfXSize = std::min(x1, static_cast<double>(ix1)) - extra.dfXOff;
  extra.dfYSize = std::min(y1, static_cast<double>(iy1)) - extra.dfYOff;
  // The buffer size differs from the source size whenever scaling is needed, and that difference
  // makes GDAL resample.
  const CPLErr err = dataset->RasterIO(GF_Read, ix0, iy0, ix1 - ix0, iy1 - iy0, buffer, plan.target.width,
                                       plan.target.height, type, static_cast<int>(bands.size()), bands.data(),
                                       pixelSpace, lineSpace, bandSpace, &extra);
  return err == CE_None;
}

// The table is checked as well as the interpretation, because ReadPalette uses it without a null
// test.
bool IsPalette(GDALRasterBand* band) {
  return band->GetColorInterpretation() == GCI_PaletteIndex && band->GetColorTable() != nullptr;
}

// Band number per channel from the defaults (see the header).
std::vector<int> DefaultBands(int channels, int bandCount) {
  std::vector<int> bands(channels);
  for (int c = 0; c < channels; ++c) {
    if (bandCount == 1) {
      bands[c] = 1;
    } else if (channels == 3) {
      // Channels 0, 1, 2 take bands 3, 2, 1.
      bands[c] = 3 - c;
    } else {
      bands[c] = c + 1;
    }
  }
  // A 3-channel image on a two-band raster would need band 3. The empty list returned then fails
  // the size check in Extract.
  for (int b : bands) {
    if (b > bandCount) return {};
  }
  return bands;
}

// Band numbers start at 1, so 0 marks a channel still without a match, and the inner loop stops at
// the first band that fits. One missing colour discards the whole list.
std::vector<int> BandsByColour(GDALDataset* dataset, int channels, const GDALColorInterp* colours) {
  std::vector<int> bands(channels, 0);
  for (int c = 0; c < channels; ++c) {
    for (int b = 1; b <= dataset->GetRasterCount() && bands[c] == 0; ++b) {
      if (dataset->GetRasterBand(b)->GetColorInterpretation() == colours[c]) bands[c] = b;
    }
    if (bands[c] == 0) return {};
  }
  return bands;
}

// Palette indices (one band) into colours: the channels receive blue, green, red (3 channels), the
// grey value (1 channel) or red, green, blue, alpha (4 channels).
bool ReadPalette(GDALDataset* dataset, int bandNumber, const ReadPlan& plan, cv::Mat& target) {
  GDALRasterBand* band = dataset->GetRasterBand(bandNumber);
  // Indices are read as 16 bits, so that tables with more than 256 entries keep their full index.
  cv::Mat indices(plan.target.size(), CV_16UC1);
  if (!ReadBands(dataset, {bandNumber}, plan, indices.data, GDT_UInt16, 2,
                 static_cast<GSpacing>(indices.step), 0, true)) {
    return false;
  }
  const GDALColorTable* table = band->GetColorTable();
  const int entries = table->GetColorEntryCount();
  const int channels = target.channels();
  if (channels != 1 && channels != 3 && channels != 4) return false;
  cv::Mat colours(plan.target.size(), CV_8UC(channels));
  for (int r = 0; r < indices.rows; ++r) {
    const uint16_t* in = indices.ptr<uint16_t>(r);
    uint8_t* out = colours.ptr<uint8_t>(r);
    for (int c = 0; c < indices.cols; ++c, out += channels) {
      // An index past the end of the table keeps this default, opaque black.
      GDALColorEntry e{0, 0, 0, 255};
      if (in[c] < entries) table->GetColorEntryAsRGB(in[c], &e);
      // Luma weights that sum to 1: pure red (255, 0, 0) gives 76.
      if (channels == 1) {
        out[0] = cv::saturate_cast<uint8_t>(0.299 * e.c1 + 0.587 * e.c2 + 0.114 * e.c3);
      } else if (channels == 3) {
        out[0] = static_cast<uint8_t>(e.c3), out[1] = static_cast<uint8_t>(e.c2),
        out[2] = static_cast<uint8_t>(e.c1);
      } else {
        out[0] = static_cast<uint8_t>(e.c1), out[1] = static_cast<uint8_t>(e.c2),
        out[2] = static_cast<uint8_t>(e.c3);
        out[3] = static_cast<uint8_t>(e.c4);
      }
    }
  }
  // The region already has this size and type, so convertTo writes into the image's own memory.
  // Values stay 0 to 255 even in a deeper image.
  colours.convertTo(target(plan.target), target.type());
  return true;
}

// The value range that maps to 0..255 for wide samples in the colour mode.
bool StretchRange(GDALDataset* dataset, const std::vector<int>& bands, double& low, double& high) {
  // Only the first band's NBITS is consulted, and it then holds for all bands: 12 bits give 0 to
  // 4095. Text that is no number reads as 0 and falls through to the statistics.
  GDALRasterBand* first = dataset->GetRasterBand(bands[0]);
  if (const char* nbits = first->GetMetadataItem("NBITS", "IMAGE_STRUCTURE")) {
    const int bits = std::atoi(nbits);
    if (bits > 0 && bits < 32) {
      low = 0.0, high = std::ldexp(1.0, bits) - 1.0;
      return true;
    }
  }
  // The limits start inverted, so the first band replaces both. Bands of 100 to 900 and 50 to 700
  // share the range 50 to 900, which keeps the balance between channels.
  low = std::numeric_limits<double>::max(), high = std::numeric_limits<double>::lowest();
  for (int b : bands) {
    double minMax[2];
    if (GDALComputeRasterMinMax(GDALRasterBand::ToHandle(dataset->GetRasterBand(b)), TRUE, minMax) !=
        CE_None) {
      return false;
    }
    low = std::min(low, minMax[0]), high = std::max(high, minMax[1]);
  }
  return true;
}

// imageType: the GDAL type of the image's samples (GDT_Unknown for a depth GDAL has no type for).
bool ReadChannels(GDALDataset* dataset, const std::vector<int>& bands, const ReadPlan& plan, double mode,
                  GDALDataType imageType, cv::Mat& image) {
  // Palette expansion applies only when every channel reads the same band; with differing bands
  // the indices are read as ordinary samples.
  GDALRasterBand* firstBand = dataset->GetRasterBand(bands[0]);
  if (IsPalette(firstBand) && std::all_of(bands.begin(), bands.end(), [&](int b) { return b == bands[0]; })) {
    return ReadPalette(dataset, bands[0], plan, image);
  }
  const int channels = image.channels();
  const bool stretch = mode == kExtractColour8 && firstBand->GetRasterDataType() != GDT_Byte;
  // Stretched data passes through a float buffer, while other data is read through a view straight
  // into the image.
  cv::Mat target = stretch ? cv::Mat(plan.target.size(), CV_32FC(channels)) : image(plan.target);
  const GDALDataType type = stretch ? GDT_Float32 : imageType;
  if (type == GDT_Unknown) return false;
  // Samples are interleaved: with three float channels a pixel takes 12 bytes and the next band
  // starts 4 bytes on. The line space is the matrix step, which may include padding.
  const GSpacing pixelSpace = static_cast<GSpacing>(target.elemSize());
  const GSpacing sampleSize = static_cast<GSpacing>(target.elemSize1());
  if (!ReadBands(dataset, bands, plan, target.data, type, pixelSpace, static_cast<GSpacing>(target.step),
                 sampleSize, false)) {
    return false;
  }
  if (stretch) {
    double low = 0.0, high = 0.0;
    if (!StretchRange(dataset, bands, low, high)) return false;
    // A range of 200 to 1220 gives scale 0.25 and offset -50, so 600 becomes 100. A constant
    // raster gets scale 0 and turns black instead of dividing by zero.
    const double scale = high > low ? 255.0 / (high - low) : 0.0;
    // The range may be approximate, so samples can fall outside it; the conversion saturates them
    // to 0 or 255.
    target.convertTo(image(plan.target), image.type(), scale, -low * scale);
  }
  return true;
}

int Extract(GDALDataset* dataset, IplImage* iplImage, const CvRect* rect, double mode,
            std::vector<int> bands) {
  if (mode != kExtractRaw && mode != kExtractColour8) return 0;
  // This header shares the caller's pixels and covers only the region of interest, so sizes below
  // are those of the region.
  cv::Mat image = cv::cvarrToMat(iplImage);
  if (image.empty() || (mode == kExtractColour8 && image.depth() != CV_8U)) return 0;
  // An empty list means that the caller chose no bands.
  if (bands.empty()) bands = DefaultBands(image.channels(), dataset->GetRasterCount());
  if (bands.size() != static_cast<size_t>(image.channels())) return 0;

  const int rasterWidth = dataset->GetRasterXSize(), rasterHeight = dataset->GetRasterYSize();
  const cv::Rect window = rect != nullptr ? cv::Rect(rect->x, rect->y, rect->width, rect->height)
                                          : cv::Rect(0, 0, rasterWidth, rasterHeight);
  if (window.width <= 0 || window.height <= 0) return 0;
  ReadPlan plan;
  if (!PlanRead(window, rasterWidth, rasterHeight, image.size(), plan)) return 0;
  // Clearing is needed only when the plan leaves a margin; a full plan overwrites every pixel.
  if (plan.target.size() != image.size()) image.setTo(cv::Scalar::all(0));
  try {
    return ReadChannels(dataset, bands, plan, mode, GetGDALDataType(iplImage->depth), image) ? 1 : 0;
  } catch (const cv::Exception&) {
    return 0;
  }
}

}  // namespace

int GDALExtractROI(GDALDataset* dataset, IplImage* image, const CvRect* rect, double mode,
                   const GDALColorInterp* channelColors) {
  if (dataset == nullptr || image == nullptr || dataset->GetRasterCount() < 1) return 0;
  std::vector<int> bands;
  if (channelColors != nullptr) {
    bands = BandsByColour(dataset, image->nChannels, channelColors);
    // A failed match must stop here, since Extract would take the empty list as a request for the
    // defaults.
    if (bands.empty()) return 0;
  }
  return Extract(dataset, image, rect, mode, bands);
}

int GDALExtractROI(GDALDataset* dataset, IplImage* image, const CvRect* rect, double mode,
                   const std::vector<std::string>& bandNames, const std::vector<std::string>& channelNames) {
  if (dataset == nullptr || image == nullptr || dataset->GetRasterCount() < 1) return 0;
  std::vector<int> bands;
  // One non-empty list is enough to select by name, so giving only band names fails on the channel
  // count.
  if (!bandNames.empty() || !channelNames.empty()) {
    if (channelNames.size() < static_cast<size_t>(image->nChannels)) return 0;
    for (int c = 0; c < image->nChannels; ++c) {
      const auto found = std::find(bandNames.begin(), bandNames.end(), channelNames[c]);
      // Turns the list position into a band number, counted from 1; a repeated name yields its
      // first position. The list may be longer than the raster has bands, hence the check below.
      const int band = static_cast<int>(found - bandNames.begin()) + 1;
      if (found == bandNames.end() || band > dataset->GetRasterCount()) return 0;
      bands.push_back(band);
    }
  }
  return Extract(dataset, image, rect, mode, bands);
}

int GetCVDepth(GDALDataType type) {
  switch (type) {
    case GDT_Byte:
      return IPL_DEPTH_8U;
    case GDT_UInt16:
      return IPL_DEPTH_16U;
    case GDT_Int16:
      return static_cast<int>(IPL_DEPTH_16S);
    // Float holds whole numbers exactly only up to 16777216, so larger samples may be rounded.
    case GDT_UInt32:
      return IPL_DEPTH_32F;
    case GDT_Int32:
      return static_cast<int>(IPL_DEPTH_32S);
    case GDT_Float32:
      return IPL_DEPTH_32F;
    case GDT_Float64:
      return IPL_DEPTH_64F;
    default:
      return 0;
  }
}

// Not a full inverse of GetCVDepth: UInt32 maps to the 32-bit float depth, which comes back as
// Float32.
GDALDataType GetGDALDataType(int depth) {
  switch (depth) {
    case IPL_DEPTH_8U:
      return GDT_Byte;
    case IPL_DEPTH_16U:
      return GDT_UInt16;
    // The signed depths have the top bit set and are unsigned constants, so they are cast to match
    // the int argument.
    case static_cast<int>(IPL_DEPTH_16S):
      return GDT_Int16;
    case static_cast<int>(IPL_DEPTH_32S):
      return GDT_Int32;
    case IPL_DEPTH_32F:
      return GDT_Float32;
    case IPL_DEPTH_64F:
      return GDT_Float64;
    default:
      return GDT_Unknown;
  }
}
