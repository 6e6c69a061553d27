/*
 * Turns matching costs, delivered one image row at a time, into finished disparity rows. Row
 * selects and refines a row, then finishes the output rows whose median neighbourhood is complete;
 * Flush finishes those still open after the last Row. With the median on, selection writes to
 * separate unfiltered buffers, so filtering a row never overwrites values its neighbours still
 * need.
 */
#include "engine/stereo/matcher/CRowSelection.h"

#include <algorithm>
#include <cstddef>

#include "engine/stereo/matcher/DisparitySelection.h"
#include "engine/stereo/matcher/MatcherKernels.h"

namespace stereo_matching {

CRowSelection::CRowSelection(sgm_matcher& matcher, float* left_plane, float* right_plane)
    : m_matcher(matcher),
      m_left_plane(left_plane),
      m_right_plane(right_plane),
      m_left_target(matcher.params.median3x3 ? matcher.left_unfiltered.Data() : left_plane),
      m_right_target(matcher.params.median3x3 ? matcher.right_unfiltered.Data() : right_plane),
      m_band(selection_rows(matcher)),
      m_output(output_rows(matcher)),
      m_finished(static_cast<std::size_t>(m_output.last - m_output.first + 1), false) {}

void CRowSelection::Row(int y, const std::uint16_t* costs) {
  const sgm_params& params = m_matcher.params;
  const int width = static_cast<int>(m_matcher.width);
  const int max_disparity = static_cast<int>(m_matcher.max_disparity);
  float* left = m_left_target + static_cast<std::size_t>(y) * width;
  float* right = params.check_left ? m_right_target + static_cast<std::size_t>(y) * width : nullptr;
  select_disparities(left, right, costs, width, 1, max_disparity, params.uniqueness_ratio, m_matcher.isa,
                     m_matcher.selection_workspace.Data());
  // Must precede FinishReadyRows, whose median and left-right check read this row. Only the left
  // row is refined.
  if (params.subpixel_method != -1)
    refine_subpixel(left, costs, width, 1, max_disparity, params.subpixel_method);
  if (m_first_come < 0) m_first_come = y;
  m_last_come = y;
  FinishReadyRows(y);
}

void CRowSelection::Flush() {
  for (int r = m_output.first; r <= m_output.last; ++r) {
    if (!m_finished[r - m_output.first]) FinishRow(r);
  }
}

// Keeps just the two ends of the rows received, so rows must come without gaps, upwards or
// downwards: after 9, 8, 7 the range is 7..9.
bool CRowSelection::HasCome(int y) const {
  if (m_first_come < 0) return false;
  return y >= std::min(m_first_come, m_last_come) && y <= std::max(m_first_come, m_last_come);
}

// Row y has just come: the output rows within reach of it may now have all their median's rows.
void CRowSelection::FinishReadyRows(int y) {
  const int reach = median_reach(m_matcher.params);
  for (int r = std::max(y - reach, m_output.first); r <= std::min(y + reach, m_output.last); ++r) {
    if (m_finished[r - m_output.first]) continue;
    // Clamping to the band lets edge rows finish without neighbours that never come. With reach 1
    // and ascending rows, row 10 completes row 9, while row 10 itself waits for 11 unless the band
    // ends there.
    const int first_needed = std::max(r - reach, m_band.first);
    const int last_needed = std::min(r + reach, m_band.last);
    if (HasCome(first_needed) && HasCome(last_needed)) FinishRow(r);
  }
}

void CRowSelection::FinishRow(int y) {
  const sgm_params& params = m_matcher.params;
  const int width = static_cast<int>(m_matcher.width);
  const int height = static_cast<int>(m_matcher.height);
  if (params.median3x3) {
    median_3x3_rows(m_left_target, m_left_plane, width, height, y, y + 1);
    if (params.check_left) median_3x3_rows(m_right_target, m_right_plane, width, height, y, y + 1);
  }
  // Runs after the median, so the checks compare filtered rows. The right-left check is nested
  // because the right row is selected only when check_left is set.
  if (params.check_left) {
    float* left = m_left_plane + static_cast<std::size_t>(y) * width;
    float* right = m_right_plane + static_cast<std::size_t>(y) * width;
    check_left_right(left, right, width, 1, params.check_tolerance);
    if (params.check_right) check_right_left(right, left, width, 1, params.check_tolerance);
  }
  m_finished[y - m_output.first] = true;
}

}  // namespace stereo_matching
