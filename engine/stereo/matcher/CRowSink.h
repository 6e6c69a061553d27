// The receiver of the rows of aggregated costs that a matcher's path aggregation finishes.
#pragma once

#include <cstdint>

namespace stereo_matching {

// Receives the final aggregated costs of each matcher row as soon as the last sweep completes
// it, so that the selection can read them while they are in the cache.
class CRowSink {
 public:
  virtual ~CRowSink() = default;
  // `costs`: the (max_disparity + 1) * width costs of matcher row y, laid out like a row of the
  // cost volume, 32-byte aligned, valid during the call only. Rows come in the order of the
  // last sweep (bottom-up when it runs backward).
  virtual void Row(int y, const std::uint16_t* costs) = 0;
};

}  // namespace stereo_matching
