// Rectification of the stereo pair of a tile of rational polynomial images.
//
// As for frame images, the correspondences that drive the rectification are the tile's
// reference-surface height samples projected into both images, here through the images' RPC
// models (CRpcTileModels). The two windows that cover them are read at the images' own sample
// depth (8-bit images in colour, any other depth as raw samples, 3 channels), rectified by the
// homographies of OpenCV's uncalibrated rectification (CTilePairRectifier::RectifyWindows), and
// the rectification is then refined from the windows' content by correlation
// (RefinePairRectification), which also measures the pair's disparity range.
//
// The refinement's transforms are folded into the pair's maps, so that RectifiedPair's
// LeftToRectified and RectifiedToRight lead to and from the refined images: ML becomes the left
// refinement after ML, MRinv becomes MRinv after the right refinement's reverse.
//
// A pair is skipped (Rectify fails, everything it made released) when the rectification
// choice is not plain (-1 and 1 at once, other values once the windows are read), fewer than 128
// samples are seen by both images, a window cannot be read, or the plain rectification fails. A
// refinement that finds too few matches is no failure: the pair goes on with the plain
// rectification and no measured range.
//
// Thread safety: one object per tile run, on the tile's thread; windows are read through the
// loop's shared image cache under CriticalSections::GdalRead.
#pragma once

#include <opencv2/core/types_c.h>

#include <opencv2/core/matx.hpp>
#include <opencv2/core/types.hpp>
#include <vector>

#include "engine/common/CStatus.h"
#include "engine/reconstruction/RectificationAlgo.h"
#include "platform/maths/WmlMath.h"
#include "platform/mfc/CArray.h"

struct imageStruct;
struct RectifiedPair;
class CPairImageCache;
class CRpcTileModels;
class CTileTrace;

// What the refinement of a pair measured. Disparities are whole pixels (refined left x minus
// refined right x) of the refinement's matches, or kDisparityNotMeasured.
struct RpcRefinement {
  bool refined = false;  // the refinement found enough matches and changed the rectification
  double lowDisparity;
  double highDisparity;
  double medianDisparity;
  RpcRefinement();
  bool Measured() const;
};

class CRpcPairRectifier {
 public:
  static constexpr int kMinCorrespondences = 128;

  // samples: the tile's height samples (project coordinates), borrowed. rasterFactor: f, 1 or
  // more. windowDepth: OpenCV depth of the windows (that of the images' first band). models: the
  // run's models, image 0 the left and image 1 the right image. cache: the loop's image cache.
  CRpcPairRectifier(const CArray<Wml::Point3<double>>& samples, int rasterFactor, int windowDepth,
                    RectificationAlgo algo, CRpcTileModels& models, CPairImageCache* cache);

  // Rectifies the pair (left, right): records with their raster size and position in the area
  // (index). Fills `pair` (windows and rectified images at the window depth, 3 channels) and
  // `refinement` when done; a pair that is skipped fails with one reason for every cause, for the
  // tile's log line. Writes the timing lines "Overlap Defined", "Images Loaded" and "Images
  // Rectified" as far as it gets.
  quivane::CStatus Rectify(const imageStruct& left, const imageStruct& right, RectifiedPair& pair,
                           RpcRefinement& refinement, CTileTrace& trace);

  // Reads `rect` (full-image pixels) of an image from the cache into `window` (its depth: 8-bit
  // windows as colour, others as raw samples), resampled to the window's size. An image the cache
  // holds whole (in 8-bit colour) serves 8-bit windows only. False when the cache holds neither a
  // dataset nor a usable whole image of the image, or the read fails.
  static bool ReadWindow(CPairImageCache* cache, const imageStruct& image, const CvRect& rect,
                         IplImage* window);

  // The refinement's transforms folded into the plain maps: left (rectified left -> refined
  // left) after ML; MRinv after the right one's reverse (refined right -> rectified right, affine
  // 2 x 3 or perspective 3 x 3). Null transforms leave the maps unchanged.
  static void FoldRefinement(const CvMat* leftForward, const CvMat* rightAffineInverse,
                             const CvMat* rightInverse, cv::Matx33d& ML, cv::Matx33d& MRinv);

 private:
  bool RectifyPair(const imageStruct& left, const imageStruct& right, RectifiedPair& pair,
                   RpcRefinement& refinement, CTileTrace& trace);
  void Refine(RectifiedPair& pair, const cv::Matx33d& MR, RpcRefinement& refinement) const;

  const CArray<Wml::Point3<double>>& m_Samples;
  int m_Factor;
  int m_Depth;
  RectificationAlgo m_Algo;
  CRpcTileModels& m_Models;
  CPairImageCache* m_Cache;
  // Correspondences of the current pair: full-image and reduced window pixels.
  std::vector<cv::Point2d> m_Left, m_Right, m_LeftWindow, m_RightWindow;
};
