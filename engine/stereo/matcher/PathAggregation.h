// Semi-global path aggregation of one matcher's rows.
#pragma once

#include <cstdint>

#include "engine/stereo/matcher/CRowSink.h"
#include "engine/stereo/matcher/SgmMatcher.h"

namespace stereo_matching {

// Where the aggregation takes the matching costs of a matcher's rows from: a cost volume (see
// MatchingCost.h), or the two census planes, from which each row's costs are computed when the
// aggregation reaches it (the same Hamming distances; the image's first and last three rows,
// which have no census words, carry the marker 255 throughout). Computing them on the way
// spares the pass the volume, half of its memory. Pointers start at the matcher's first row.
struct sgm_cost_source {
  const std::uint16_t* volume = nullptr;  // used when set
  const std::uint64_t* left_census = nullptr;
  const std::uint64_t* right_census = nullptr;
};

inline sgm_cost_source volume_source(const std::uint16_t* volume) {
  sgm_cost_source source;
  source.volume = volume;
  return source;
}

// Fills the aggregated-cost buffer `aggregated` ((max_disparity + 1) * width elements for each
// row of the matcher's selection band, laid out like the cost volume from the band's first row;
// the whole matcher unless it wants some rows only, see SgmMatcher.h) with the sum of the path costs along
// the paths of the path mode: 0 horizontal, 1 diagonal, 2 vertical, 3 anti-diagonal, 8 all four, each in a
// forward sweep (top-down, left to right) and `pass_count - 1` backward sweeps. A disparity change of 1 along
// a path costs p1; larger jumps cost max(trunc(p2_base - |I(p) - I(q)| * p2_slope), p2_floor), I being the
// left intensity. The first row of each sweep aggregates the horizontal path alone, with the cost marker 255
// replaced by no_match_cost; later rows take the marker as it is.
//
// `cost` and `left_pixels` start at the matcher's first row; the pixel buffer must hold the
// rows of the whole image around it (the diagonal paths' restart at a row end reads the
// intensity of the neighbouring row's end when that row exists, else the pixel's own).
// The kernels use the matcher's path_state and touch nothing shared but the read-only inputs,
// so matchers of different strips run in parallel. Vector kernels run when matcher.isa allows.
// Each sweep reads matcher.cancel before every row and ends them all once it is raised: the
// rows not reached are then neither aggregated nor handed over.
void aggregate_paths_8u_0(sgm_matcher& matcher, const std::uint16_t* cost, const std::uint8_t* left_pixels,
                          std::uint16_t* aggregated);
void aggregate_paths_8u_1(sgm_matcher& matcher, const std::uint16_t* cost, const std::uint8_t* left_pixels,
                          std::uint16_t* aggregated);
void aggregate_paths_8u_2(sgm_matcher& matcher, const std::uint16_t* cost, const std::uint8_t* left_pixels,
                          std::uint16_t* aggregated);
void aggregate_paths_8u_3(sgm_matcher& matcher, const std::uint16_t* cost, const std::uint8_t* left_pixels,
                          std::uint16_t* aggregated);
void aggregate_paths_8u_8(sgm_matcher& matcher, const std::uint16_t* cost, const std::uint8_t* left_pixels,
                          std::uint16_t* aggregated);
void aggregate_paths_16u_0(sgm_matcher& matcher, const std::uint16_t* cost, const std::uint16_t* left_pixels,
                           std::uint16_t* aggregated);
void aggregate_paths_16u_1(sgm_matcher& matcher, const std::uint16_t* cost, const std::uint16_t* left_pixels,
                           std::uint16_t* aggregated);
void aggregate_paths_16u_2(sgm_matcher& matcher, const std::uint16_t* cost, const std::uint16_t* left_pixels,
                           std::uint16_t* aggregated);
void aggregate_paths_16u_3(sgm_matcher& matcher, const std::uint16_t* cost, const std::uint16_t* left_pixels,
                           std::uint16_t* aggregated);
void aggregate_paths_16u_8(sgm_matcher& matcher, const std::uint16_t* cost, const std::uint16_t* left_pixels,
                           std::uint16_t* aggregated);
void aggregate_paths_16s_0(sgm_matcher& matcher, const std::uint16_t* cost, const std::int16_t* left_pixels,
                           std::uint16_t* aggregated);
void aggregate_paths_16s_1(sgm_matcher& matcher, const std::uint16_t* cost, const std::int16_t* left_pixels,
                           std::uint16_t* aggregated);
void aggregate_paths_16s_2(sgm_matcher& matcher, const std::uint16_t* cost, const std::int16_t* left_pixels,
                           std::uint16_t* aggregated);
void aggregate_paths_16s_3(sgm_matcher& matcher, const std::uint16_t* cost, const std::int16_t* left_pixels,
                           std::uint16_t* aggregated);
void aggregate_paths_16s_8(sgm_matcher& matcher, const std::uint16_t* cost, const std::int16_t* left_pixels,
                           std::uint16_t* aggregated);

// The same aggregation in the matcher's own path mode, on costs from a volume (volume_source)
// or from census planes: the form the matchers run (the family above fixes the mode and takes a
// volume). With a sink, each row of the selection band goes to the sink instead: what the buffer
// then holds for rows already handed over is unspecified.
void aggregate_paths(sgm_matcher& matcher, const sgm_cost_source& source, const std::uint8_t* left_pixels,
                     std::uint16_t* aggregated, CRowSink* sink = nullptr);
void aggregate_paths(sgm_matcher& matcher, const sgm_cost_source& source, const std::uint16_t* left_pixels,
                     std::uint16_t* aggregated, CRowSink* sink = nullptr);
void aggregate_paths(sgm_matcher& matcher, const sgm_cost_source& source, const std::int16_t* left_pixels,
                     std::uint16_t* aggregated, CRowSink* sink = nullptr);

// True for the path modes the kernels know.
bool is_valid_path_mode(int path_mode);

}  // namespace stereo_matching
