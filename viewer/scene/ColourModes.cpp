/*
 * Maps the band kinds present in a folder to a colour mode and to the three bands shown as red,
 * green and blue. Each mode has a table whose rows are tried from top to bottom, and the first row
 * whose kinds are all present wins, so row order is priority. The opening colouring picks one kind
 * first and then reads its bands from the same tables. IsModeAvailable states its conditions
 * separately, so a row added to a table needs a matching change there.
 */
#include "viewer/scene/ColourModes.h"

#include <initializer_list>

namespace {

struct BandChoice {
  std::vector<SensorType> kinds;  // all of them must be present
  BandSelection bands;            // red, green, blue
};

SensorTypeBandIndex Band(SensorType kind, int band) { return SensorTypeBandIndex{kind, band}; }

BandChoice Choice(std::initializer_list<SensorType> kinds, SensorTypeBandIndex r, SensorTypeBandIndex g,
                  SensorTypeBandIndex b) {
  return BandChoice{kinds, {r, g, b}};
}

// Each mode's choices in the order they are tried; the bands follow each kind's band order
// (0: R G B, 1: N G B, 2: R G N, 6: P, 7: R G B N, 8: B G R N, 9: N R G B, 10: N B G R).
const std::vector<BandChoice>& ChoicesOf(int colorMode) {
  // The tables are function statics, built on first use and kept until the program ends, so the
  // returned reference stays valid after the call.
  static const std::vector<BandChoice> rgb = {
      Choice({SENSOR_RGB}, Band(SENSOR_RGB, 0), Band(SENSOR_RGB, 1), Band(SENSOR_RGB, 2)),
      Choice({SENSOR_RGBN}, Band(SENSOR_RGBN, 0), Band(SENSOR_RGBN, 1), Band(SENSOR_RGBN, 2)),
      Choice({SENSOR_BGRN}, Band(SENSOR_BGRN, 2), Band(SENSOR_BGRN, 1), Band(SENSOR_BGRN, 0)),
      Choice({SENSOR_NRGB}, Band(SENSOR_NRGB, 1), Band(SENSOR_NRGB, 2), Band(SENSOR_NRGB, 3)),
      Choice({SENSOR_NBGR}, Band(SENSOR_NBGR, 3), Band(SENSOR_NBGR, 2), Band(SENSOR_NBGR, 1))};
  // The row lists N, G, B by their place in each kind: SENSOR_BGRN holds B G R N, so N is 3, G is
  // 1 and B is 0.
  static const std::vector<BandChoice> ngb = {
      Choice({SENSOR_NGB}, Band(SENSOR_NGB, 0), Band(SENSOR_NGB, 1), Band(SENSOR_NGB, 2)),
      Choice({SENSOR_RGBN}, Band(SENSOR_RGBN, 3), Band(SENSOR_RGBN, 1), Band(SENSOR_RGBN, 2)),
      Choice({SENSOR_BGRN}, Band(SENSOR_BGRN, 3), Band(SENSOR_BGRN, 1), Band(SENSOR_BGRN, 0)),
      Choice({SENSOR_NRGB}, Band(SENSOR_NRGB, 0), Band(SENSOR_NRGB, 2), Band(SENSOR_NRGB, 3)),
      Choice({SENSOR_NBGR}, Band(SENSOR_NBGR, 0), Band(SENSOR_NBGR, 2), Band(SENSOR_NBGR, 1))};
  // The last row is the only one that mixes two kinds: N from SENSOR_NGB, R and G from SENSOR_RGB.
  // It is reached only when no single kind supplies all three.
  static const std::vector<BandChoice> nrg = {
      Choice({SENSOR_RGBN}, Band(SENSOR_RGBN, 3), Band(SENSOR_RGBN, 0), Band(SENSOR_RGBN, 1)),
      Choice({SENSOR_BGRN}, Band(SENSOR_BGRN, 3), Band(SENSOR_BGRN, 2), Band(SENSOR_BGRN, 1)),
      Choice({SENSOR_NRGB}, Band(SENSOR_NRGB, 0), Band(SENSOR_NRGB, 1), Band(SENSOR_NRGB, 2)),
      Choice({SENSOR_NBGR}, Band(SENSOR_NBGR, 0), Band(SENSOR_NBGR, 3), Band(SENSOR_NBGR, 2)),
      Choice({SENSOR_RGN}, Band(SENSOR_RGN, 2), Band(SENSOR_RGN, 0), Band(SENSOR_RGN, 1)),
      Choice({SENSOR_RGB, SENSOR_NGB}, Band(SENSOR_NGB, 0), Band(SENSOR_RGB, 0), Band(SENSOR_RGB, 1))};
  static const std::vector<BandChoice> pan = {
      Choice({}, Band(SENSOR_PAN, 0), Band(SENSOR_PAN, 0), Band(SENSOR_PAN, 0))};
  // COLOR_ELEVATION and unknown modes get this empty table, which makes ChooseModeBands return an
  // empty selection.
  static const std::vector<BandChoice> none;
  switch (colorMode) {
    case COLOR_RGB:
      return rgb;
    case COLOR_NGB:
      return ngb;
    case COLOR_NRG:
      return nrg;
    case COLOR_PAN:
      return pan;
    default:
      return none;
  }
}

// True for an empty list, which is why the pan row matches even when SENSOR_PAN is absent.
bool AllPresent(const std::vector<SensorType>& kinds, const BandKindMap& present) {
  for (SensorType kind : kinds) {
    if (!HasBandKind(present, kind)) return false;
  }
  return true;
}

}  // namespace

bool ChooseInitialColouring(const BandKindMap& present, int& colorMode, BandSelection& selection) {
  struct Initial {
    SensorType kind;
    int mode;
  };
  // Order matters when several kinds are present: with SENSOR_PAN and SENSOR_RGBN the folder opens
  // in COLOR_PAN, because the pan entry comes first.
  static const Initial order[] = {
      {SENSOR_RGB, COLOR_RGB},  {SENSOR_NGB, COLOR_NGB},  {SENSOR_RGN, COLOR_NRG},  {SENSOR_PAN, COLOR_PAN},
      {SENSOR_RGBN, COLOR_RGB}, {SENSOR_BGRN, COLOR_RGB}, {SENSOR_NRGB, COLOR_RGB}, {SENSOR_NBGR, COLOR_RGB}};
  for (const Initial& initial : order) {
    if (!HasBandKind(present, initial.kind)) continue;
    // With SENSOR_RGN and SENSOR_RGBN both present the loop stops at SENSOR_RGN; the full map
    // would let the nrg table take its earlier SENSOR_RGBN row (3, 0, 1) instead of 2, 0, 1.
    BandKindMap only;
    only[initial.kind] = 1;  // the kind that matched decides the bands, whatever else is present
    colorMode = initial.mode;
    selection = ChooseModeBands(initial.mode, only);
    return true;
  }
  return false;
}

BandSelection ChooseModeBands(int colorMode, const BandKindMap& present) {
  for (const BandChoice& choice : ChoicesOf(colorMode)) {
    if (AllPresent(choice.kinds, present)) return choice.bands;
  }
  return {};
}

// A selection from ChooseModeBands does not replace this test: pan yields bands without its kind,
// while elevation is available and has no bands.
bool IsModeAvailable(int colorMode, const BandKindMap& present) {
  auto any = [&](std::initializer_list<SensorType> kinds) {
    for (SensorType kind : kinds) {
      if (HasBandKind(present, kind)) return true;
    }
    return false;
  };
  switch (colorMode) {
    case COLOR_RGB:
      return any({SENSOR_RGB, SENSOR_RGBN, SENSOR_BGRN, SENSOR_NRGB, SENSOR_NBGR});
    case COLOR_NGB:
      return any({SENSOR_NGB, SENSOR_RGBN, SENSOR_BGRN, SENSOR_NRGB, SENSOR_NBGR});
    case COLOR_NRG:
      return (HasBandKind(present, SENSOR_RGB) && HasBandKind(present, SENSOR_NGB)) ||
             any({SENSOR_RGN, SENSOR_RGBN, SENSOR_BGRN, SENSOR_NRGB, SENSOR_NBGR});
    case COLOR_PAN:
      return HasBandKind(present, SENSOR_PAN);
    case COLOR_ELEVATION:
      return true;
    default:
      return false;
  }
}
