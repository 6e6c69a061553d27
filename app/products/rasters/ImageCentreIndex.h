// The projection centres of a project's images, for choosing the image that sees a ground point
// most vertically: of the (at most) 8 images whose centres are horizontally nearest to the point,
// nearest first, the one whose unit vector from the point to its centre has the largest vertical
// component; a later candidate replaces the best only when its component is strictly greater, and
// the best starts at 0, so an image whose centre is not above the point is never chosen and of two
// equal candidates the nearer one wins (of two as near, the one earlier in the image order).
// ChooseSeeing applies the same rule to the images that see the point only.
// Immutable after construction: queries may run on any threads at once.
#pragma once

#include <functional>
#include <vector>

class ImageCentreIndex {
 public:
  struct Centre {
    double x, y, z;
    int image;  // position in the project's image order
  };
  static constexpr int kCandidates = 8;

  explicit ImageCentreIndex(std::vector<Centre> centres) : m_centres(std::move(centres)) {}

  bool Empty() const { return m_centres.empty(); }
  const std::vector<Centre>& Centres() const { return m_centres; }

  // The centres that can be among the 8 nearest of any point within `radius` of (x, y): every
  // centre no farther than the 8th nearest to (x, y) plus twice the radius. Choose() over this
  // subset gives the same answer as over all centres for such points.
  std::vector<Centre> Near(double x, double y, double radius) const;

  // The image chosen for the ground point (x, y, z) among the centres, or -1.
  static int Choose(const std::vector<Centre>& centres, double x, double y, double z);
  int Choose(double x, double y, double z) const { return Choose(m_centres, x, y, z); }

  // The image chosen for the ground point among the centres whose images see it (`sees`: the point
  // falls inside that image, in front of its camera), so that a point takes the best image that
  // sees it: of the 8 seeing images whose centres are nearest, the most vertical; -1 when no image
  // sees the point. Leaving out centres whose images cannot see the point does not change the
  // answer. `sees` is asked only of centres that could still be among those 8: a list ordered by
  // distance from the point asks few.
  static int ChooseSeeing(const std::vector<Centre>& centres, double x, double y, double z,
                          const std::function<bool(const Centre&)>& sees);

 private:
  std::vector<Centre> m_centres;
};
