// Turns the rows of aggregated costs a matcher's aggregation hands over into finished rows of
// its disparity planes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/stereo/matcher/CRowSink.h"
#include "engine/stereo/matcher/SgmMatcher.h"

namespace stereo_matching {

// The row sink of one matcher's selection: each row of the selection band is selected (left and,
// with check_left, right) and refined as soon as the aggregation completes it, while its costs
// are in the cache; each output row is then filtered by the 3 x 3 median and checked (left-right,
// then right-left) as soon as the rows its median reads have come, while they are in the cache.
// All of these work row by row, so the planes come out as if each had run over the whole
// matcher. Rows may come in either order but must come monotonically (as a sweep hands them
// over).
//
// `left_plane`, `right_plane`: the output planes from the matcher's first row (only the output
// rows are written). Without the median the selection writes them directly; with it, it writes
// the matcher's unfiltered planes. Not thread-safe; one per matcher and pass.
class CRowSelection : public CRowSink {
 public:
  CRowSelection(sgm_matcher& matcher, float* left_plane, float* right_plane);

  void Row(int y, const std::uint16_t* costs) override;

  // Finishes any output row not finished yet (none, once every row of the band has come).
  void Flush();

 private:
  bool HasCome(int y) const;
  void FinishReadyRows(int y);
  void FinishRow(int y);

  sgm_matcher& m_matcher;
  float* m_left_plane;
  float* m_right_plane;
  float* m_left_target;
  float* m_right_target;
  sgm_row_band m_band;
  sgm_row_band m_output;
  int m_first_come = -1;  // the rows that have come: m_first_come .. m_last_come in either order
  int m_last_come = -1;
  std::vector<bool> m_finished;  // per output row
};

}  // namespace stereo_matching
