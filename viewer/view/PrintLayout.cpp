/*
 * Fits the print to the page in floating point, then divides by a whole factor for the rendered
 * image.
 */
#include "viewer/view/PrintLayout.h"

#include <algorithm>

PrintLayout ComputePrintLayout(int viewWidth, int viewHeight, int pageWidth, int pageHeight, int dpiX,
                               int dpiY, int printResolution) {
  PrintLayout layout;
  if (viewWidth <= 0 || viewHeight <= 0 || dpiX <= 0 || dpiY <= 0) return layout;
  // Division rounds down: 250 dpi at resolution 100 gives 2, so rendering is at 125 dpi.
  layout.factor = std::max(1, printResolution > 0 ? dpiX / printResolution : 1);
  const double w = viewWidth, h = viewHeight;
  // True when height limits: a 1000 x 600 view on 6600 x 3000 at 600 dpi compares 6600 > 5000,
  // giving width 5000.
  if (static_cast<double>(pageWidth) * h / dpiX > w * pageHeight / dpiY) {
    layout.printHeight = pageHeight;
    layout.printWidth = static_cast<int>(w * dpiX * pageHeight / (static_cast<double>(dpiY) * h));
  } else {
    layout.printWidth = pageWidth;
    layout.printHeight = static_cast<int>(pageWidth * h * dpiY / (w * dpiX));
  }
  layout.memoryWidth = layout.printWidth / layout.factor;
  layout.memoryHeight = layout.printHeight / layout.factor;
  return layout;
}
