/*
 * Splits an 8-bit three-channel image into connected regions of similar colour, clustering pixels
 * by colour and position around a grid of seeds. The entry point converts the image to Lab planes,
 * places the seeds, alternates pixel assignment with seed averaging, then relabels the result so
 * that fragments join a neighbour. The planes and the image size are members that the conversion
 * fills and the later steps read, so it must run first. Labels stay in the caller's buffer, where
 * -1 marks a pixel no seed has reached yet.
 */
#include "engine/stereo/matcher/SLIC.h"

#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/stereo/matcher/PumpStereoMessages.h"

namespace {

constexpr int kIterations = 10;
constexpr int kPumpRows = 100;
constexpr int kPumpSeedRows = 50;
// A squared Lab distance: at first a colour difference of 10 weighs as much as a distance of one
// seed spacing, since both add 1 to the clustering distance.
constexpr double kStartingColourNorm = 100.0;
// The four neighbours of a pixel, in the order the connectivity pass visits them.
constexpr int kDx4[4] = {-1, 0, 1, 0};
constexpr int kDy4[4] = {0, -1, 0, 1};

using stereo_matching::PumpStereoMessages;

bool IsColourImage(const IplImage* image) {
  return image && image->depth == IPL_DEPTH_8U && image->nChannels == 3;
}

// The seed counts along one side: trunc(0.5 + side / S).
int Strips(int side, int S) { return static_cast<int>(0.5 + static_cast<double>(side) / S); }

// The two branches meet at the threshold, both giving about 0.2069. The linear one yields 16/116
// at t = 0, which makes L exactly 0 for black.
double LabFunction(double t) {
  constexpr double kEpsilon = 0.008856;
  constexpr double kKappa = 903.3;
  return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

// Undoes the sRGB transfer curve. Channel 10 (0.0392) still takes the linear branch, channel 11
// (0.0431) the power one.
double Linearised(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

SLIC::~SLIC() = default;

void SLIC::rgb_to_xyz(int r, int g, int b, double& X, double& Y, double& Z) {
  const double R = Linearised(r), G = Linearised(g), B = Linearised(b);
  X = R * 0.4124564 + G * 0.3575761 + B * 0.1804375;
  Y = R * 0.2126729 + G * 0.7151522 + B * 0.0721750;
  Z = R * 0.0193339 + G * 0.1191920 + B * 0.9503041;
}

// The divisors are close to the X and Z of full white (Y is already about 1), so greys come out
// with A and B near 0 and L between 0 and about 100.
void SLIC::rgb_to_lab(int r, int g, int b, double& L, double& A, double& B) {
  double X, Y, Z;
  rgb_to_xyz(r, g, b, X, Y, Z);
  const double fx = LabFunction(X / 0.950456);
  const double fy = LabFunction(Y);
  const double fz = LabFunction(Z / 1.088754);
  L = 116.0 * fy - 16.0;
  A = 500.0 * (fx - fy);
  B = 200.0 * (fy - fz);
}

void SLIC::convert_to_lab(const IplImage* image) {
  m_width = image->width;
  m_height = image->height;
  const std::size_t n = static_cast<std::size_t>(m_width) * m_height;
  m_l.assign(n, 0.0);
  m_a.assign(n, 0.0);
  m_b.assign(n, 0.0);
  for (int y = 0; y < m_height; ++y) {
    if (y % kPumpRows == 0) PumpStereoMessages();
    // Rows are addressed through widthStep because an IplImage row may end in padding bytes, while
    // the Lab planes are packed at m_width per row.
    const auto* row = reinterpret_cast<const std::uint8_t*>(image->imageData + y * image->widthStep);
    for (int x = 0; x < m_width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * m_width + x;
      rgb_to_lab(row[3 * x], row[3 * x + 1], row[3 * x + 2], m_l[i], m_a[i], m_b[i]);
    }
  }
}

// Squared central differences over the three planes, horizontal plus vertical. The outermost
// pixels lack a neighbour on some side and keep 0.
std::vector<double> SLIC::detect_lab_edges() const {
  std::vector<double> edges(m_l.size(), 0.0);
  const auto squared = [](double v) { return v * v; };
  for (int j = 1; j < m_height - 1; ++j) {
    if (j % kPumpRows == 0) PumpStereoMessages();
    for (int k = 1; k < m_width - 1; ++k) {
      const std::size_t i = static_cast<std::size_t>(j) * m_width + k;
      const std::size_t w = m_width;
      edges[i] = squared(m_l[i - 1] - m_l[i + 1]) + squared(m_l[i - w] - m_l[i + w]) +
                 squared(m_a[i - 1] - m_a[i + 1]) + squared(m_a[i - w] - m_a[i + w]) +
                 squared(m_b[i - 1] - m_b[i + 1]) + squared(m_b[i - w] - m_b[i + w]);
    }
  }
  return edges;
}

std::vector<SLIC::seed> SLIC::place_seeds(int S, const std::vector<double>& edges, bool perturb) const {
  const int x_strips = Strips(m_width, S);
  const int y_strips = Strips(m_height, S);
  std::vector<seed> seeds;
  if (x_strips < 1 || y_strips < 1) return seeds;
  // The pixels that the rounded strip count leaves over, or overshoots by, are spread along the
  // side. Width 103 with S = 10 gives 10 strips and an error of 0.3, so the last seed lands at 90
  // + 5 + 2 = 97; width 98 gives -0.2 and 94.
  const double x_error = static_cast<double>(m_width - S * x_strips) / x_strips;
  const double y_error = static_cast<double>(m_height - S * y_strips) / y_strips;
  const int offset = S / 2;
  for (int y = 0; y < y_strips; ++y) {
    if (y % kPumpSeedRows == 0) PumpStereoMessages();
    for (int x = 0; x < x_strips; ++x) {
      // Within the image also where the strips spread a large remainder (a side under 1.5 S).
      const int sx = std::min(x * S + offset + static_cast<int>(x * x_error), m_width - 1);
      const int sy = std::min(y * S + offset + static_cast<int>(y * y_error), m_height - 1);
      const std::size_t i = static_cast<std::size_t>(sy) * m_width + sx;
      seeds.push_back({m_l[i], m_a[i], m_b[i], static_cast<double>(sx), static_cast<double>(sy)});
    }
  }
  if (perturb) perturb_seeds(seeds, edges);
  return seeds;
}

// Moves each seed to the weakest edge in its 3 x 3 neighbourhood, so that it does not start on a
// contour. The comparison is strict: on a tie the seed stays, or the earlier neighbour wins.
void SLIC::perturb_seeds(std::vector<seed>& seeds, const std::vector<double>& edges) const {
  constexpr int kDx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
  constexpr int kDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
  for (seed& s : seeds) {
    const int ox = static_cast<int>(s.x), oy = static_cast<int>(s.y);
    int best_x = ox, best_y = oy;
    for (int k = 0; k < 8; ++k) {
      const int nx = ox + kDx[k], ny = oy + kDy[k];
      if (nx < 0 || ny < 0 || nx >= m_width || ny >= m_height) continue;
      if (edges[static_cast<std::size_t>(ny) * m_width + nx] <
          edges[static_cast<std::size_t>(best_y) * m_width + best_x]) {
        best_x = nx;
        best_y = ny;
      }
    }
    if (best_x != ox || best_y != oy) {
      const std::size_t i = static_cast<std::size_t>(best_y) * m_width + best_x;
      // The colour is read again at the new position, since a seed must carry the Lab values of
      // the pixel it sits on.
      s = {m_l[i], m_a[i], m_b[i], static_cast<double>(best_x), static_cast<double>(best_y)};
    }
  }
}

// Offers each pixel to the seeds whose window covers it and keeps the nearest; on equal distances
// the lower seed index wins. The caller resets `distance` beforehand. Pixels outside all windows
// keep their previous label.
void SLIC::assign_pixels(const std::vector<seed>& seeds, const std::vector<double>& colour_norm, int reach,
                         double spatial_weight, int* labels, std::vector<double>& distance,
                         std::vector<double>& colour_distance) const {
  // Plain pointers and sizes, so that the stores to the labels need not reload them.
  const int width = m_width, height = m_height;
  const double *l = m_l.data(), *a = m_a.data(), *b = m_b.data();
  double* best = distance.data();
  double* colour = colour_distance.data();
  for (std::size_t s = 0; s < seeds.size(); ++s) {
    const seed& c = seeds[s];
    const double norm = colour_norm[s];
    const int y0 = static_cast<int>(std::max(0.0, c.y - reach));
    // The window is half open and clipped to the image: a centre at 12.5 with reach 10 covers
    // columns 2 to 21.
    const int y1 = static_cast<int>(std::min(static_cast<double>(height), c.y + reach));
    const int x0 = static_cast<int>(std::max(0.0, c.x - reach));
    const int x1 = static_cast<int>(std::min(static_cast<double>(width), c.x + reach));
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * width + x;
        const double dl = l[i] - c.l, da = a[i] - c.a, db = b[i] - c.b;
        const double dx = x - c.x, dy = y - c.y;
        colour[i] = dl * dl + da * da + db * db;
        // With S = 20, a squared colour distance of 50 under norm 100 and an offset of (6, 8) give
        // 0.5 + 100/400 = 0.75.
        const double d = colour[i] / norm + (dx * dx + dy * dy) * spatial_weight;
        if (d < best[i]) {
          best[i] = d;
          labels[i] = static_cast<int>(s);
        }
      }
    }
  }
}

// Replaces each seed by the mean colour and position of its pixels, so seed coordinates become
// fractional after the first iteration.
void SLIC::move_seeds(std::vector<seed>& seeds, const int* labels) const {
  const std::size_t n = m_l.size();
  std::vector<seed> sums(seeds.size(), seed{0.0, 0.0, 0.0, 0.0, 0.0});
  std::vector<int> counts(seeds.size(), 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (labels[i] < 0) continue;
    seed& sum = sums[labels[i]];
    sum.l += m_l[i];
    sum.a += m_a[i];
    sum.b += m_b[i];
    sum.x += static_cast<double>(i % m_width);
    sum.y += static_cast<double>(i / m_width);
    ++counts[labels[i]];
  }
  for (std::size_t s = 0; s < seeds.size(); ++s) {
    // A cluster without pixels divides its zero sums by 1 rather than 0, and its seed becomes all
    // zeros.
    const double count = counts[s] ? counts[s] : 1.0;
    seeds[s] = {sums[s].l / count, sums[s].a / count, sums[s].b / count, sums[s].x / count,
                sums[s].y / count};
  }
}

void SLIC::cluster(std::vector<seed>& seeds, int* labels, int S, int iterations) const {
  const std::size_t n = m_l.size();
  // Small spacings get a wider window, truncated to whole pixels: S = 5 searches 7 pixels each
  // way, S = 20 searches 20.
  const int reach = S < 10 ? static_cast<int>(1.5 * S) : S;
  std::vector<double> distance(n, DBL_MAX);
  std::vector<double> colour_distance(n, DBL_MAX);
  std::vector<double> colour_norm(seeds.size(), kStartingColourNorm);
  const double spatial_weight = 1.0 / (static_cast<double>(S) * S);
  for (int iteration = 0; iteration < iterations; ++iteration) {
    PumpStereoMessages();
    // The seeds have moved, so distances to their old positions must not compete. Labels and
    // colour norms do carry over, and a norm can only grow.
    std::fill(distance.begin(), distance.end(), DBL_MAX);
    assign_pixels(seeds, colour_norm, reach, spatial_weight, labels, distance, colour_distance);
    // Each cluster's colour norm: the largest colour distance among its pixels so far.
    for (std::size_t i = 0; i < n; ++i) {
      if (labels[i] >= 0) colour_norm[labels[i]] = std::max(colour_norm[labels[i]], colour_distance[i]);
    }
    move_seeds(seeds, labels);
  }
}

// Gives `label` to the 4-connected region around `start` and leaves its pixel indices in
// `segment`, which doubles as the queue. The loop goes by index because push_back may reallocate
// the vector.
void SLIC::grow_segment(std::size_t start, const int* labels, int label, std::vector<int>& relabelled,
                        std::vector<std::size_t>& segment) const {
  relabelled[start] = label;
  segment.assign(1, start);
  // Breadth first over the pixels of the same old label.
  for (std::size_t c = 0; c < segment.size(); ++c) {
    const int cx = static_cast<int>(segment[c] % m_width), cy = static_cast<int>(segment[c] / m_width);
    for (int k = 0; k < 4; ++k) {
      const int nx = cx + kDx4[k], ny = cy + kDy4[k];
      if (nx < 0 || ny < 0 || nx >= m_width || ny >= m_height) continue;
      const std::size_t i = static_cast<std::size_t>(ny) * m_width + nx;
      if (relabelled[i] < 0 && labels[i] == labels[start]) {
        // Marked when queued, not when visited, so that a pixel reached from two sides enters the
        // segment once.
        relabelled[i] = label;
        segment.push_back(i);
      }
    }
  }
}

std::vector<int> SLIC::enforce_connectivity(const int* labels, int K, int& label_count) const {
  const std::size_t n = m_l.size();
  // A quarter of the average cluster size; K must be at least 1. For 640 x 480 pixels and a step
  // of 20, K is 768 and the average 400, so segments of up to 100 pixels are merged away.
  const int minimum_size = static_cast<int>(n / static_cast<std::size_t>(K)) >> 2;
  std::vector<int> relabelled(n, -1);
  std::vector<std::size_t> segment;
  int next_label = 0;
  // Only the very first pixel finds no relabelled neighbour, as any later start has one to its
  // left or above. Its segment, if small, falls back to this 0, the number the first large segment
  // also takes.
  int adjacent_label = 0;
  for (int y = 0; y < m_height; ++y) {
    if (y % kPumpRows == 0) PumpStereoMessages();
    for (int x = 0; x < m_width; ++x) {
      const std::size_t start = static_cast<std::size_t>(y) * m_width + x;
      if (relabelled[start] >= 0) continue;
      // The last of the four neighbours, in their order, that already has a new label.
      for (int k = 0; k < 4; ++k) {
        const int nx = x + kDx4[k], ny = y + kDy4[k];
        if (nx < 0 || ny < 0 || nx >= m_width || ny >= m_height) continue;
        const int neighbour = relabelled[static_cast<std::size_t>(ny) * m_width + nx];
        if (neighbour >= 0) adjacent_label = neighbour;
      }
      grow_segment(start, labels, next_label, relabelled, segment);
      if (static_cast<int>(segment.size()) <= minimum_size) {
        // next_label is not advanced here, so the number is reused and the final labels run
        // without gaps.
        for (const std::size_t i : segment) relabelled[i] = adjacent_label;
      } else {
        ++next_label;
      }
    }
  }
  // When every segment was small, each merged into label 0 before any label was taken: the
  // whole image is then that one label.
  label_count = std::max(next_label, 1);
  return relabelled;
}

// `labels` must hold width * height entries. A null or unsuitable image, or null `labels`, returns
// a count of 0 and leaves the buffer untouched.
void SLIC::segment(const IplImage* image, int* labels, int& label_count, const int& step) {
  label_count = 0;
  if (!IsColourImage(image) || !labels) return;
  const std::size_t n = static_cast<std::size_t>(image->width) * image->height;
  if (n == 0) return;
  const int S = std::max(step, 1);
  std::fill(labels, labels + n, -1);
  PumpStereoMessages();
  convert_to_lab(image);
  PumpStereoMessages();
  const std::vector<double> edges = detect_lab_edges();
  PumpStereoMessages();
  std::vector<seed> seeds = place_seeds(S, edges, true);
  PumpStereoMessages();
  // K can differ from the number of seeds, whose strips are rounded per side: 15 x 15 pixels with
  // S = 10 give 4 seeds but K = 2. A 6 x 6 image has one seed and K = 0, which the connectivity
  // pass could not divide by.
  const int K = static_cast<int>(static_cast<double>(n) / (static_cast<double>(S) * S));
  if (seeds.empty() || K < 1) {  // no seed fits: the whole image is one segment
    std::fill(labels, labels + n, 0);
    label_count = 1;
    return;
  }
  cluster(seeds, labels, S, kIterations);
  label_count = static_cast<int>(seeds.size());
  PumpStereoMessages();
  const std::vector<int> relabelled = enforce_connectivity(labels, K, label_count);
  std::copy(relabelled.begin(), relabelled.end(), labels);
  PumpStereoMessages();
}
