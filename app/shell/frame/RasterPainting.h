// Painting the project's rasters in the drawing view: the part of a raster that a repaint needs,
// read resampled to the screen, in false colour (area DSMs and DTMs) or in its own colours (the
// overview mosaic).
//
// Window geometry (window pixels, y down; rectangles with exclusive right and bottom edges): the
// raster of rasterWidth x rasterHeight pixels is placed at (left, top) with width x height window
// pixels, s = width / rasterWidth window pixels per raster pixel. A repaint paints the part of the
// raster's rectangle that lies in the update rectangle, one value per window pixel, so that what a
// paint reads and allocates is bounded by the update rectangle however far the view is zoomed in:
// window pixel x shows raster column trunc((x + 0.5 - left) / s). The raster window read is the
// raster pixels under that part, read at its own size or, when that is larger (zoomed out), at the
// painted size.
// User-interface thread only.
#pragma once

#include <vector>

class GDALDataset;
class QImage;
class QPainter;

struct RasterWindow {
  double scale = 0.0;            // s
  double left = 0.0, top = 0.0;  // window position of the raster's upper-left corner
  int column = 0, row = 0;       // raster pixels under the painted part, clipped to the raster
  int width = 0, height = 0;
  int readWidth = 0, readHeight = 0;       // the size the raster window is read at
  int destinationX = 0, destinationY = 0;  // the painted part: the raster's rectangle in the update one
  int destinationWidth = 0, destinationHeight = 0;
};

// The raster window of a repaint; false when the update rectangle does not meet the raster's
// window rectangle.
bool ComputeRasterWindow(int l, int t, int r, int b, int left, int top, int width, int height,
                         int rasterWidth, int rasterHeight, RasterWindow& window);

// The colour-table index of a height v between the project's minimum m and maximum M of a table
// of count colours: 0 at or below m, count - 1 at or above M, trunc((v - m) / (M - m) (count - 1))
// between. A flat or empty range (M <= m, or a bound not finite) gives 0 for every height.
int HeightColorIndex(double v, double m, double M, int count);

// The false-colour picture of a height window (w x h floats, row after row): each height takes the
// colour of its index in HeightColorTable; -9999 (no data) is transparent.
QImage FalseColourImage(const float* heights, int w, int h, double minimum, double maximum);

// The heights of the painted part, one per window pixel (destinationWidth x destinationHeight, row
// after row), from band 1 of the raster window read nearest-neighbour: the band's no-data cells
// become -9999. Empty on a read error.
std::vector<float> ReadHeightWindow(GDALDataset& dataset, const RasterWindow& window);

// The painters: 1 when painted, 0 when refused (an empty window or a read error). The false-colour
// painter hands back the heights it painted.
int PaintFalseColour(GDALDataset& dataset, QPainter& painter, const RasterWindow& window, double minimum,
                     double maximum, std::vector<float>& heights);
int PaintColourImage(GDALDataset& dataset, QPainter& painter, const RasterWindow& window);
