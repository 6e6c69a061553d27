// Renders images of a synthetic scene by casting rays against its truth surface.
#include "testing/synthetic/CSceneRenderer.h"

#include <algorithm>
#include <cmath>

namespace quivane::testing {

// At least one ray per pixel axis, since the count is a divisor in Render.
CSceneRenderer::CSceneRenderer(const CSyntheticTerrain& terrain, const CSurfaceShader& shader,
                               int supersampling)
    : m_terrain(terrain), m_shader(shader), m_supersampling(std::max(1, supersampling)) {}

cv::Mat CSceneRenderer::Render(int width, int height, const PixelRayFunction& rayAt, long* misses) const {
  cv::Mat image(height, width, CV_32FC3, cv::Scalar::all(0.0));
  const int n = m_supersampling;
  // Every ray has the same share, including those that miss, which add black: with n = 2 and one
  // miss the pixel keeps three quarters of its brightness.
  const double weight = 1.0 / (n * n);
  long missed = 0;
#pragma omp parallel for schedule(dynamic, 2) reduction(+ : missed)
  // Rows run in parallel and each writes only its own part of the image. The ray function, the
  // terrain and the shader are called from several threads at once, so they must not change shared
  // state.
  for (int row = 0; row < height; ++row) {
    auto* out = image.ptr<cv::Vec3f>(row);
    for (int column = 0; column < width; ++column) {
      double sum[3] = {0.0, 0.0, 0.0};
      for (int sy = 0; sy < n; ++sy) {
        for (int sx = 0; sx < n; ++sx) {
          // Rays pass through the centres of the subcells: n = 2 gives offsets 0.25 and 0.75
          // within the pixel.
          const SyntheticRay ray = rayAt(column + (sx + 0.5) / n, row + (sy + 0.5) / n);
          SyntheticHit hit;
          if (!m_terrain.Intersect(ray, hit)) {
            ++missed;
            continue;
          }
          const std::array<double, 3> colour = m_shader.Colour(hit);
          sum[0] += colour[0];
          sum[1] += colour[1];
          sum[2] += colour[2];
        }
      }
      out[column] = cv::Vec3f(static_cast<float>(sum[0] * weight), static_cast<float>(sum[1] * weight),
                              static_cast<float>(sum[2] * weight));
    }
  }
  // Counts rays, not pixels, so one pixel can add up to n * n.
  if (misses) *misses = missed;
  return image;
}

cv::Mat CSceneRenderer::To8Bit(const cv::Mat& linear) {
  cv::Mat out(linear.size(), CV_8UC3);
  for (int row = 0; row < linear.rows; ++row) {
    const auto* in = linear.ptr<cv::Vec3f>(row);
    auto* o = out.ptr<cv::Vec3b>(row);
    for (int column = 0; column < linear.cols; ++column) {
      for (int c = 0; c < 3; ++c) {
        // Clamped before the power, which has no real value for negative input. A linear 0.5
        // becomes about 0.73 and is stored as 186.
        const double v = std::pow(std::clamp(static_cast<double>(in[column][c]), 0.0, 1.0), 1.0 / 2.2);
        o[column][c] = static_cast<unsigned char>(std::lround(255.0 * v));
      }
    }
  }
  return out;
}

cv::Mat CSceneRenderer::To12Bit(const cv::Mat& linear) {
  cv::Mat out(linear.size(), CV_16UC3);
  for (int row = 0; row < linear.rows; ++row) {
    const auto* in = linear.ptr<cv::Vec3f>(row);
    auto* o = out.ptr<cv::Vec3w>(row);
    for (int column = 0; column < linear.cols; ++column) {
      for (int c = 0; c < 3; ++c) {
        const double v = std::clamp(static_cast<double>(in[column][c]), 0.0, 1.0);
        // Stays linear, without the gamma of To8Bit: 0 maps to 50, 0.5 to 2050 and 1 to 4050,
        // which leaves room below the 12-bit maximum of 4095.
        o[column][c] = static_cast<unsigned short>(std::lround(50.0 + 4000.0 * v));
      }
    }
  }
  return out;
}

}  // namespace quivane::testing
