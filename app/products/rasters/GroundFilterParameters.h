// The choices of the ground filter (ground type, curvature threshold, ground sample distance) and
// their checks, as the parameters dialog offers them.
#pragma once

#include <array>

// One ground type of the list: its text and its item value (the factor that scales the filter's
// cells is the value / 1000).
struct GroundType {
  const char* text;
  int itemValue;
};

// "Country" 1.0, "Suburban" 1.6, "Urban" 3.2, "Metropolitan" 6.4, in the list's order.
const std::array<GroundType, 4>& GroundTypes();
constexpr int kDefaultGroundType = 1;  // "Suburban"

// The default ground sample distance of a DSM of that cell size: the larger of 10 x the cell size
// and 2.5.
double DefaultGroundSampleDistance(double dsmCellSize);

// The slider of the curvature threshold runs from 100 to 1000 (start 300); the threshold is the
// position / 1000, shown with "%.3f".
constexpr int kThresholdSliderMin = 100;
constexpr int kThresholdSliderMax = 1000;
constexpr int kThresholdSliderStart = 300;

// What OK of the parameters dialog finds in its controls.
struct GroundFilterChoice {
  int groundType = -1;  // list index, -1 for none
  const char* thresholdText = "";
  const char* gsdText = "";
};

// The values OK accepts.
struct GroundFilterParameters {
  double groundTypeFactor = 1.6;
  double curvatureThreshold = 0.3;
  double groundSampleDistance = 2.5;
};

// Checks the choice as OK does: null with the parameters filled, or the message to show
// ("Select ground type!", "Invalid curvature threshold! (it must be bigger than zero and smaller
// than PI/2)", "Invalid GSD value!").
const char* CheckGroundFilterChoice(const GroundFilterChoice& choice, GroundFilterParameters& parameters);

// The filter's scale: the cell size of the resampled DSM (as a positive value) x the ground-type
// factor.
double GroundFilterScale(double resampledCellSize, double groundTypeFactor);
