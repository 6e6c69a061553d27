// The colour modes of the viewer and the band selections that feed red, green and blue.
#pragma once

#include <vector>

#include "platform/mfc/CMap.h"
#include "platform/photogrammetry/SensorType.h"

// m_ColorMode of the view: exactly one of these.
enum ColorMode {
  COLOR_RGB = 1,
  COLOR_ELEVATION = 16,
  COLOR_NGB = 256,
  COLOR_NRG = 4096,
  COLOR_PAN = 1048576,
};

// The band kinds found in the array lists of a folder's tiles (value 1 for each kind present).
using BandKindMap = CMap<SensorType, SensorType, int, int>;
using BandSelection = std::vector<SensorTypeBandIndex>;

inline bool HasBandKind(const BandKindMap& present, SensorType kind) {
  int value = 0;
  return present.Lookup(kind, value) && value != 0;
}

// The colouring that a folder opens with: the first kind present of 0, 1, 2, 6, 7, 8, 9, 10
// decides the mode and the selection. False (outputs unchanged) when none of them is present.
bool ChooseInitialColouring(const BandKindMap& present, int& colorMode, BandSelection& selection);

// The band selection of a colour mode (COLOR_RGB, COLOR_NGB, COLOR_NRG or COLOR_PAN): the first
// entry of the mode's list whose kinds are all present; empty when none applies. PAN always
// gives (6,0) three times.
BandSelection ChooseModeBands(int colorMode, const BandKindMap& present);

// Whether a mode's command is enabled for the kinds present (the view must also be ready):
// RGB with one of 0, 7, 8, 9, 10; NGB with one of 1, 7, 8, 9, 10; NRG with 0 and 1 together or
// one of 2, 7, 8, 9, 10; PAN with 6; Elevation always.
bool IsModeAvailable(int colorMode, const BandKindMap& present);
