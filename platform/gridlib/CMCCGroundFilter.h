// CMCCGroundFilter: the ground filter of a point set, multiscale curvature classification (MCC,
// after Evans and Hudak, IEEE TGRS 2007).
//
// The method removes the points that stand above a smooth surface of the points, at three scales:
// in scale domain d = 1, 2, 3 the cell is s x (0.5, 1.0, 1.5) and the threshold t + (0, 0.1, 0.2)
// (s the scale, t the curvature threshold). Each iteration of a domain
//   1. grids the points still taken as ground into cells of that size (the mean height of a cell's
//      points; a cell without points near ground takes the thin-plate spline through the nearest
//      cells that have some), and takes the 3 x 3 mean of that raster;
//   2. gives every ground point the curvature z - (the mean surface under it, bilinear), and takes
//      the points whose curvature exceeds the domain's threshold out of the ground for good.
// A domain ends when an iteration removes fewer than 1 % (domains 1 and 2) or 0.1 % (domain 3) of
// the points it started with. What is left is ground.
//
// Units: the scale is a length and the threshold a height, both in the points' units; the
// application's dialog labels the threshold in radians, as the curvature of the method's name
// suggests, and passes the number unchanged (0.1 to 1.0).
// Points: the LAS files of platform/las. Memory: about 60 bytes per point and 15 bytes per cell of
// the finest domain (cells of s / 2).
//
// Threads: the work inside an iteration runs in parallel (OpenMP); progress, the status text, the
// abort flag and the message pump (GRV_PumpMessages) are only touched on the calling thread, between
// the steps of an iteration. An object keeps no state between calls except the last run's
// iteration counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/mfc/CString.h"

class CProgressCtrl;

class CMCCGroundFilter {
 public:
  CMCCGroundFilter() = default;
  ~CMCCGroundFilter() = default;

  // Reads the points of inputLas, classifies them and writes them all to outputLas: the same
  // header and records, each point with classification 2 (ground) or 1 (not ground). progress
  // (may be null) gets the range 0 to 300, a third per domain; statusText (may be null) the current
  // step; a non-zero *abortFlag (the pointer may be null) stops the run between steps.
  // Returns 1 on success; 0 when the scale or threshold is not positive and finite, the input
  // cannot be read, the raster of the finest domain would exceed 2^28 cells, the run was stopped
  // or the output cannot be written (no output file is then left).
  int Process(double scale, double curvatureThreshold, const char* inputLas, const char* outputLas,
              CProgressCtrl* progress, CString* statusText, int* abortFlag);

  // The classification itself on points given as three arrays of count values: ground[i] becomes
  // 1 for a ground point and 0 otherwise. Returns 1, or 0 for the cases above (no input or output
  // file involved); count 0 gives 1 with nothing to do.
  int Classify(const double* x, const double* y, const double* z, std::size_t count, double scale,
               double curvatureThreshold, std::uint8_t* ground, CProgressCtrl* progress, CString* statusText,
               int* abortFlag);

  // Iterations that each domain of the last Classify ran.
  const std::vector<int>& DomainIterations() const { return m_DomainIterations; }

  // The finest raster is refused beyond this many cells.
  static constexpr std::size_t kMaxCells = std::size_t(1) << 28;

 private:
  std::vector<int> m_DomainIterations;
};
