// The ground filter's choices.
#include "app/products/rasters/GroundFilterParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/tools/GRV_Strings.h"

// Turns the dialog's texts and list index into checked numbers for the filter, stopping at the
// first value that does not pass.
const std::array<GroundType, 4>& GroundTypes() {
  static const std::array<GroundType, 4> types = {
      {{"Country", 1000}, {"Suburban", 1600}, {"Urban", 3200}, {"Metropolitan", 6400}}};
  return types;
}

// Cells of 0.1 give the floor of 2.5, cells of 0.5 give 5.
double DefaultGroundSampleDistance(double dsmCellSize) { return std::max(10.0 * dsmCellSize, 2.5); }

const char* CheckGroundFilterChoice(const GroundFilterChoice& choice, GroundFilterParameters& parameters) {
  if (choice.groundType < 0 || choice.groundType >= static_cast<int>(GroundTypes().size()))
    return "Select ground type!";
  double threshold = -1.0;
  if (!choice.thresholdText || !GRV_StringToDouble(choice.thresholdText, &threshold)) threshold = -1.0;
  // Unreadable text arrives here as -1 and fails like a value out of range; written as a negated
  // test, it turns NaN away too.
  if (!(threshold > 0.0 && threshold < 1.5707963267948966))
    return "Invalid curvature threshold! (it must be bigger than zero and smaller than PI/2)";
  double gsd = 0.0;
  if (!choice.gsdText || !GRV_StringToDouble(choice.gsdText, &gsd) || !std::isfinite(gsd)) gsd = 0.0;
  if (gsd <= 0.0) return "Invalid GSD value!";
  // The parameters are written only once all checks have passed, so a refused choice leaves them
  // untouched.
  parameters.groundTypeFactor = GroundTypes()[choice.groundType].itemValue / 1000.0;
  parameters.curvatureThreshold = threshold;
  parameters.groundSampleDistance = gsd;
  return nullptr;
}

// Cells of 2.5 with factor 1.6 give a scale of 4.
double GroundFilterScale(double resampledCellSize, double groundTypeFactor) {
  return std::abs(resampledCellSize) * groundTypeFactor;
}
