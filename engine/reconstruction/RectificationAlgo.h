// The rectification choice that the tile loops hand to their pipelines (the application passes 0).
#pragma once

enum RectificationAlgo : int {
  // Turn the pair (method 1) when its baseline and attitudes allow it, else plain (method 0).
  RECTIFICATION_AUTO = -1,
  // Plain rectification.
  RECTIFICATION_PLAIN = 0,
  // Turned rectification, whatever the geometry.
  RECTIFICATION_TURNED = 1,
};
