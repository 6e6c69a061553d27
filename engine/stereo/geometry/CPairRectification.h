// The planar homography between the two images of a frame-camera pair, consistent with the
// pair's fundamental matrix and estimated robustly from point matches.
#pragma once

#include <memory>
#include <vector>

#include "engine/stereo/geometry/CDoubleMatrix.h"
#include "engine/stereo/geometry/PointMatch.h"

// Built on the caller's stack for one pair; complete when the constructor returns.
//
// Frames: pixel columns and rows of the first and the second image. F (3 x 3) relates the
// matches by (x2, y2, 1) F (x1, y1, 1)^T = 0, OpenCV's convention with the first image's points
// as its first point set. The result H maps the first image onto the second:
// (x2, y2, 1)^T ~ H (x1, y1, 1)^T. The tile pipelines pass the right window as the first image
// and apply H to it to bring it into the left window's frame.
//
// Of the two images, the one whose epipole lies farther from its image centre is the reference;
// the record keeps each image's transform into the reference frame and its inverse.
//
// Thread safety: reentrant. No state outside the object, the samples come from a generator of
// the estimate itself, and LAPACK keeps nothing between calls; different records may be built on
// different threads at the same time. One object is not shared between threads while it is built.
class CPairRectification {
 public:
  // F and matches are read during construction only and not changed. A record built from fewer
  // than 10 matches, a null or non-3 x 3 F, or matches that admit no homography is invalid:
  // GetHomography then returns null.
  CPairRectification(int width1, int height1, int width2, int height2, const CDoubleMatrix* F,
                     const std::vector<PointMatch>* matches);

  bool IsValid() const { return m_valid; }
  // True when the first image is the reference image of the pair.
  bool FirstIsReference() const { return m_firstIsReference; }

  // A new copy of H (3 x 3), or null for an invalid record. Any number of calls.
  std::unique_ptr<CDoubleMatrix> GetHomography() const;

 private:
  void ChooseReference(const CDoubleMatrix& F, const CDoubleMatrix& H, const CDoubleMatrix& inverseH);

  int m_width1 = 0;
  int m_height1 = 0;
  int m_width2 = 0;
  int m_height2 = 0;
  bool m_valid = false;
  bool m_firstIsReference = false;
  CDoubleMatrix m_firstToReference;
  CDoubleMatrix m_referenceToFirst;
  CDoubleMatrix m_secondToReference;
  CDoubleMatrix m_referenceToSecond;
};
