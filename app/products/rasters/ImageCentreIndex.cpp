// The image that sees a ground point most vertically.
#include "app/products/rasters/ImageCentreIndex.h"

#include <algorithm>
#include <cmath>

std::vector<ImageCentreIndex::Centre> ImageCentreIndex::Near(double x, double y, double radius) const {
  if (static_cast<int>(m_centres.size()) <= kCandidates) return m_centres;
  std::vector<double> distances;
  distances.reserve(m_centres.size());
  for (const Centre& c : m_centres) distances.push_back(std::hypot(c.x - x, c.y - y));
  std::vector<double> sorted = distances;
  std::nth_element(sorted.begin(), sorted.begin() + (kCandidates - 1), sorted.end());
  const double limit = sorted[kCandidates - 1] + 2.0 * radius;
  std::vector<Centre> near;
  for (std::size_t i = 0; i < m_centres.size(); ++i)
    if (distances[i] <= limit) near.push_back(m_centres[i]);
  return near;
}

int ImageCentreIndex::Choose(const std::vector<Centre>& centres, double x, double y, double z) {
  // The 8 nearest, nearest first (ties in the image order, as the centres are stored).
  struct Candidate {
    double squared;
    const Centre* centre;
  };
  Candidate nearest[kCandidates];
  int count = 0;
  for (const Centre& c : centres) {
    const double squared = (c.x - x) * (c.x - x) + (c.y - y) * (c.y - y);
    if (count == kCandidates && squared >= nearest[count - 1].squared) continue;
    int k = count < kCandidates ? count++ : kCandidates - 1;
    while (k > 0 && nearest[k - 1].squared > squared) {
      nearest[k] = nearest[k - 1];
      --k;
    }
    nearest[k] = {squared, &c};
  }
  double best = 0.0;
  int chosen = -1;
  for (int k = 0; k < count; ++k) {
    const Centre& c = *nearest[k].centre;
    const double dz = c.z - z;
    const double length = std::sqrt(nearest[k].squared + dz * dz);
    if (!(length > 0.0)) continue;
    const double vertical = dz / length;
    if (vertical > best) {
      best = vertical;
      chosen = c.image;
    }
  }
  return chosen;
}
