// CGridder: the library's grid class, static functions that repair and build raster grids.
#pragma once

#include <opencv2/core/types_c.h>

#include "platform/mfc/CStringArray.h"

// Images are OpenCV IplImages addressed through their row stride. All functions keep no state
// between calls and may run on any thread, each on its own images; those that run long pump the
// calling thread's messages (GRV_PumpMessages). Further members (the ground filter and the DSM
// gridder of cloud files) are declared below with their own implementation files.
class CGridder {
 public:
  CGridder() = default;
  ~CGridder() = default;

  // Fills the empty cells (value 0) of an 8-bit single-channel grid from the 8 x 8 block of cells
  // whose top-left corner lies 4 cells left of and above the cell, in passes (at most 128) that
  // each read the grid as it stood at the start of the pass, until a pass fills nothing. A block
  // whose non-zero values spread by 4 or less gives their inverse-square-distance mean; a wider
  // spread splits them into a lower and an upper cluster and gives the upper cluster's mean when
  // `upperCluster` is non-zero, else the lower's (values truncated). With a mask (8-bit, same size),
  // only cells whose mask is non-zero are filled. The 4 outermost rows and columns keep their values.
  // Returns a new image that the caller releases (cvReleaseImage), or null when `image` is null or
  // not 8-bit single-channel, or the mask does not match it. The input is not changed.
  static IplImage* FillHoles(IplImage* image, IplImage* mask, int upperCluster);

  // Fills the empty cells (kNoDataHeight, -9999) of a 32-bit float single-channel height grid in
  // the same passes: a block whose valid values spread by at most 4 x tolerance gives their
  // inverse-square-distance mean, a wider spread the lower cluster's mean unless the upper cluster
  // holds more than four times as many values. Every other value, zero and negative heights
  // included, is a height. The image's region of interest is cleared and on return the input
  // holds the same values as the result. Returns a new image (caller releases), or null when
  // `image` is null, not 32-bit float single-channel, or holds no height at all.
  static IplImage* FillHoles32f(IplImage* image, double tolerance);

  // Erases, in an 8-bit single-channel grid, every region whose contour (outer boundaries and
  // hole boundaries alike) encloses less than `areaLimit` square cells: the polygon of such a
  // contour is filled with 0, boundary included. Values 0 and 1 are background. In place; an
  // image that is null or not 8-bit single-channel is left alone.
  static void CleanSpikes(IplImage* image, double areaLimit);

 private:
  CStringArray m_strings;  // kept for the layout of the class; no function uses it
};
