/*
 * Plain arithmetic without windows or files: a budget from the window size, a step from the
 * budget, and a rectangle test for the tiles.
 */
#include "app/products/display/CloudTilesInView.h"

#include <algorithm>

long long CloudPointBudget(int clientWidth, int clientHeight) {
  // Widened before multiplying, so large windows cannot overflow an int; negative sizes count as
  // 0.
  return static_cast<long long>(std::max(clientWidth, 0)) * std::max(clientHeight, 0) * 4;
}

int CloudReadStep(long long points, long long budget) {
  // Without a budget the step equals the point count, which avoids the division by zero.
  if (budget < 1) return points > 1 ? static_cast<int>(std::min<long long>(points, 1 << 30)) : 1;
  const long long step = points / budget;
  // With a budget of 1,000, 1,900 points keep step 1 and 2,000 get step 2.
  return step < 2 ? 1 : static_cast<int>(std::min<long long>(step, 1 << 30));
}

std::vector<const cloud_tile*> SelectTilesInView(const std::vector<const cloud_tile*>& tiles, double left,
                                                 double bottom, double right, double top) {
  std::vector<const cloud_tile*> selected;
  for (const cloud_tile* tile : tiles) {
    // The overlap is negative for tiles apart and 0 for tiles that only touch, so both are left
    // out.
    const double width = std::min(right, tile->bounds[1]) - std::max(left, tile->bounds[0]);
    const double height = std::min(top, tile->bounds[3]) - std::max(bottom, tile->bounds[2]);
    if (width > 0.0 && height > 0.0) selected.push_back(tile);
  }
  return selected;
}
