// The image that sees a ground point most vertically.
#include "app/products/rasters/ImageCentreIndex.h"

#include <algorithm>
#include <cmath>

namespace {

struct Candidate {
  double squared;  // horizontal distance to the point, squared
  const ImageCentreIndex::Centre* centre;

  // Nearer first; of two as near, the earlier in the image order, whatever order the centres
  // are listed in.
  bool Before(const Candidate& other) const {
    return squared != other.squared ? squared < other.squared : centre->image < other.centre->image;
  }
};

// The 8 nearest centres that `sees` accepts (all when it is empty), nearest first, into `nearest`;
// returns their count.
int NearestCandidates(const std::vector<ImageCentreIndex::Centre>& centres, double x, double y,
                      const std::function<bool(const ImageCentreIndex::Centre&)>& sees,
                      Candidate (&nearest)[ImageCentreIndex::kCandidates]) {
  constexpr int kMost = ImageCentreIndex::kCandidates;
  int count = 0;
  for (const ImageCentreIndex::Centre& c : centres) {
    const Candidate candidate{(c.x - x) * (c.x - x) + (c.y - y) * (c.y - y), &c};
    if (count == kMost && !candidate.Before(nearest[count - 1])) continue;
    if (sees && !sees(c)) continue;
    int k = count < kMost ? count++ : kMost - 1;
    while (k > 0 && candidate.Before(nearest[k - 1])) {
      nearest[k] = nearest[k - 1];
      --k;
    }
    nearest[k] = candidate;
  }
  return count;
}

// The candidate whose centre the point sees most vertically (strictly above 0), or -1.
int MostVertical(const Candidate* nearest, int count, double z) {
  double best = 0.0;
  int chosen = -1;
  for (int k = 0; k < count; ++k) {
    const ImageCentreIndex::Centre& c = *nearest[k].centre;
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

}  // namespace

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
  Candidate nearest[kCandidates];
  const int count = NearestCandidates(centres, x, y, nullptr, nearest);
  return MostVertical(nearest, count, z);
}

int ImageCentreIndex::ChooseSeeing(const std::vector<Centre>& centres, double x, double y, double z,
                                   const std::function<bool(const Centre&)>& sees) {
  Candidate nearest[kCandidates];
  const int count = NearestCandidates(centres, x, y, sees, nearest);
  return MostVertical(nearest, count, z);
}
