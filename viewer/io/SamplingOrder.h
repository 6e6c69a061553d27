// The order in which the viewer lists a cloud's vertices.
#pragma once

#include <cstdint>

// Puts the ids 0 .. count-1 in an order of which every prefix is an even sample of the whole, so
// that drawing only the first n vertices draws about every (count / n)th point of each tile: the
// ids are taken by their remainder modulo 64, the remainders in bit-reversed order (0, 32, 16,
// 48, 8, ...), each remainder's ids in increasing order.
template <typename Id>
void FillSamplingOrder(Id* ids, std::int64_t count) {
  constexpr int kPhaseBits = 6;
  constexpr std::int64_t kPhases = std::int64_t{1} << kPhaseBits;
  for (std::int64_t phase = 0; phase < kPhases; ++phase) {
    std::int64_t reversed = 0;
    for (int bit = 0; bit < kPhaseBits; ++bit) reversed |= ((phase >> bit) & 1) << (kPhaseBits - 1 - bit);
    for (std::int64_t id = reversed; id < count; id += kPhases) *ids++ = static_cast<Id>(id);
  }
}
