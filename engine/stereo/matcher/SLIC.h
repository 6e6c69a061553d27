// SLIC superpixels (simple linear iterative clustering), zero-parameter variant (SLICO).
#pragma once

#include <opencv2/core/types_c.h>

#include <cstddef>
#include <vector>

// Segments an 8-bit three-channel image into compact superpixels: local k-means in CIELAB
// colour and image position from seeds on a grid of step S, each cluster's colour distance
// normalised by the largest one found in it, then connected labelling that merges small
// segments into a neighbour. Made on the caller's stack for one segmentation. Pumps the calling
// thread's messages between its steps and every 100 rows of its image scans (PumpStereoMessages).
// Not thread-safe; several objects may segment at once.
class SLIC {
 public:
  // One seed of the clustering.
  struct seed {
    double l, a, b, x, y;
  };

  SLIC() = default;
  SLIC(const SLIC&) = delete;
  SLIC& operator=(const SLIC&) = delete;
  virtual ~SLIC();

  // Writes one label per pixel of `image` (w x h, 8-bit, three channels, first byte taken as
  // red) into `labels` (w * h ints, row-major) and their number into `label_count`: labels
  // 0 .. label_count - 1, each one 4-connected region. `step` is the grid interval S in pixels; a
  // step below 1 counts as 1. An image on which no seed fits (fewer than S * S pixels, or a side
  // under S / 2) is one segment (label 0). An empty image gets no label (count 0). Images of other
  // formats are refused the same way (count 0, labels untouched).
  void segment(const IplImage* image, int* labels, int& label_count, const int& step);

  // The stages of `segment`, in calling order, for an image already converted by
  // convert_to_lab. Seeds lie on the grid of step S, corrected by the share of the image's size
  // that the strips leave over, and (with perturb) move to the lowest-edge pixel of their 3 x 3
  // neighbourhood.
  void convert_to_lab(const IplImage* image);
  std::vector<double> detect_lab_edges() const;
  std::vector<seed> place_seeds(int S, const std::vector<double>& edges, bool perturb) const;
  void perturb_seeds(std::vector<seed>& seeds, const std::vector<double>& edges) const;
  // Ten iterations (or `iterations`) of local k-means over windows of +-S around each seed
  // (+-1.5 S below S = 10); a pixel goes to the seed of the strictly smallest distance, so on a
  // tie to the seed that comes first.
  void cluster(std::vector<seed>& seeds, int* labels, int S, int iterations) const;
  // Relabels into 4-connected segments, merging segments of at most (N / K) / 4 pixels into the
  // last labelled neighbour of their first pixel (label 0 for the image's first segment); returns
  // the new labels and sets the count, at least 1.
  std::vector<int> enforce_connectivity(const int* labels, int K, int& label_count) const;

  // sRGB (0 .. 255) to CIE XYZ and to CIELAB (D65 white).
  static void rgb_to_xyz(int r, int g, int b, double& X, double& Y, double& Z);
  static void rgb_to_lab(int r, int g, int b, double& L, double& A, double& B);

 private:
  // One assignment pass of `cluster`: every pixel within `reach` of a seed goes to the seed of
  // the smallest distance so far; colour_distance keeps each pixel's colour distance to the last
  // seed that examined it.
  void assign_pixels(const std::vector<seed>& seeds, const std::vector<double>& colour_norm, int reach,
                     double spatial_weight, int* labels, std::vector<double>& distance,
                     std::vector<double>& colour_distance) const;
  // Each seed moves to the mean colour and position of its pixels (a seed without pixels to 0).
  void move_seeds(std::vector<seed>& seeds, const int* labels) const;
  // Gives `label` to every pixel 4-connected to `start` through pixels of start's old label that
  // have none yet; `segment` receives them, start first.
  void grow_segment(std::size_t start, const int* labels, int label, std::vector<int>& relabelled,
                    std::vector<std::size_t>& segment) const;

  int m_width = 0;
  int m_height = 0;
  std::vector<double> m_l;
  std::vector<double> m_a;
  std::vector<double> m_b;
};
