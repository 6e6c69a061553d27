// Painting the project's rasters in the drawing view: the part of a raster that a repaint needs,
// read resampled to the screen, in false colour (area DSMs and DTMs) or in its own colours (the
// overview mosaic).
//
// Window geometry (window pixels, y down; rectangles with exclusive right and bottom edges): the
// raster of rasterWidth x rasterHeight pixels is placed at (left, top) with width x height window
// pixels, s = width / rasterWidth window pixels per raster pixel. The raster window read runs from
// the raster pixel under the window's corner, x0 = trunc(-left / s), y0 = trunc(-top / s), over the
// size of the update rectangle: x1 = trunc((r - l) / s + x0) + 1, y1 = trunc((b - t) / s + y0) + 1,
// and is clipped to the raster. It is painted at (trunc(cx0 s + left), trunc(cy0 s + top)), (cx0,
// cy0) being the clipped window's first pixel, with size (trunc(cw s), trunc(ch s)).
// User-interface thread only.
#pragma once

#include <vector>

class GDALDataset;
class QImage;
class QPainter;

struct RasterWindow {
  double scale = 0.0;           // s
  int x0 = 0, y0 = 0;           // unclipped window, first and last raster pixel
  int x1 = 0, y1 = 0;
  int column = 0, row = 0;      // clipped window
  int width = 0, height = 0;
  int destinationX = 0, destinationY = 0;
  int destinationWidth = 0, destinationHeight = 0;
};

// The raster window of a repaint; false when the update rectangle does not meet the raster's
// window rectangle or the clipped window is empty.
bool ComputeRasterWindow(int l, int t, int r, int b, int left, int top, int width, int height, int rasterWidth,
                         int rasterHeight, RasterWindow& window);

// The colour-table index of a height v between the project's minimum m and maximum M of a table
// of count colours: 0 at or below m, count - 1 at or above M, trunc((v - m) / (M - m) (count - 1))
// between. A flat or empty range (M <= m, or a bound not finite) gives 0 for every height.
int HeightColorIndex(double v, double m, double M, int count);

// The false-colour picture of a height window (w x h floats, row after row): each height takes the
// colour of its index in HeightColorTable; -9999 (no data) is transparent.
QImage FalseColourImage(const float* heights, int w, int h, double minimum, double maximum);

// Reads band 1 of the raster's clipped window resampled (nearest) to the destination size as
// heights: the band's no-data cells become -9999. Empty on a read error.
std::vector<float> ReadHeightWindow(GDALDataset& dataset, const RasterWindow& window);

// The painters: 1 when painted, 0 when refused (a window under 2 x 2 raster pixels, an empty
// destination or a read error). The false-colour painter hands back the heights it painted.
int PaintFalseColour(GDALDataset& dataset, QPainter& painter, const RasterWindow& window, double minimum,
                     double maximum, std::vector<float>& heights);
int PaintColourImage(GDALDataset& dataset, QPainter& painter, const RasterWindow& window);
