// Renders images of a synthetic scene by casting rays against its truth surface.
//
// Each pixel is the mean colour of n x n rays through a regular grid of sub-pixel positions
// (supersampling), so texture finer than a pixel is averaged rather than aliased. Pixel (i, j)
// covers the continuous positions [i, i+1) x [j, j+1): (0, 0) is the outer corner of the first
// pixel, as in GDAL. Rows run in parallel (OpenMP); every pixel is computed on its own, so the
// result is the same whatever the thread count.
#pragma once

#include <functional>
#include <opencv2/core.hpp>

#include "testing/synthetic/CSurfaceShader.h"
#include "testing/synthetic/CSyntheticTerrain.h"

namespace quivane::testing {

// The ray of a camera through a continuous pixel position (column, row). Called concurrently from
// several threads: it must be safe to call in parallel.
using PixelRayFunction = std::function<SyntheticRay(double column, double row)>;

class CSceneRenderer {
 public:
  // `terrain` and `shader` must outlive the renderer.
  CSceneRenderer(const CSyntheticTerrain& terrain, const CSurfaceShader& shader, int supersampling);

  // A width x height image of linear RGB in [0, 1] (CV_32FC3, channels in R, G, B order). Rays that
  // miss the surface give black; their count goes to `misses` when given.
  cv::Mat Render(int width, int height, const PixelRayFunction& rayAt, long* misses = nullptr) const;

  // 8-bit RGB with a display gamma of 2.2 (CV_8UC3, R, G, B order).
  static cv::Mat To8Bit(const cv::Mat& linear);
  // 16-bit RGB of 12 significant bits, linear: 50 for black, 4050 for white (CV_16UC3).
  static cv::Mat To12Bit(const cv::Mat& linear);

 private:
  const CSyntheticTerrain& m_terrain;
  const CSurfaceShader& m_shader;
  int m_supersampling;
};

}  // namespace quivane::testing
