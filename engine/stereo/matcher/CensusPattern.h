// The comparisons of the census word, shared by the census twins.
#pragma once

namespace stereo_matching {

// One comparison c(dx, dy) = I(x + dx, y + dy) > I(x - dx, y - dy).
struct census_offset {
  int dx;
  int dy;
};

constexpr int kCensusBits = 44;

// How far the window reaches from its centre: pixels nearer the image border than this have no
// census word (0), and the image's first and last kCensusHalfHeight rows no matching costs.
constexpr int kCensusHalfWidth = 4;
constexpr int kCensusHalfHeight = 3;

// The comparisons in the order in which they are shifted into the word, so the first one ends
// at bit 43 and comparison i at bit 43 - i.
constexpr census_offset kCensusComparisons[kCensusBits] = {
    {-4, -3}, {-3, -3}, {-2, -3}, {-1, -3}, {0, -3},  // bits 43..39
    {-4, -2}, {-3, -2}, {-2, -2}, {-1, -2}, {0, -2},  // bits 38..34
    {-4, -1}, {-3, -1}, {-2, -1}, {-1, -1}, {0, -1},  // bits 33..29
    {-4, 0},  {-3, 0},  {-2, 0},  {-1, 0},            // bits 28..25
    {1, -3},  {2, -3},  {3, -3},  {4, -3},            // bits 24..21
    {1, -2},  {2, -2},  {3, -2},  {4, -2},            // bits 20..17
    {1, -1},  {2, -1},  {3, -1},  {4, -1},            // bits 16..13
    {-4, -1}, {-3, -1}, {-2, -1}, {-1, -1},           // bits 12..9
    {-4, 0},  {-3, 0},  {-2, 0},  {-1, 0},            // bits 8..5
    {-4, 1},  {-3, 1},  {-2, 1},  {-1, 1},            // bits 4..1
    {0, -1},                                          // bit 0
};

}  // namespace stereo_matching
