// The validation of the template grid's edits: which typed values a template accepts, what it
// writes, and the message of a refusal.
//
// Texts are read as the grid reads them: integers with atoi and doubles with atof (a text that is
// no number counts as 0), flags true exactly when the text is "true" in any case. Accepted values
// are written into the template; a refused one leaves it unchanged except where a fallback is
// written (a negative "Stereo multi view" or "Disparity" becomes -1, a "Clean outliers minimum
// allowed point count" below -3 becomes -1, a negative "Clean outliers minimum allowed area"
// becomes 1024).
//
//   "Reconstruction Step"         > 0
//   "Raster Level"                any
//   "Template Name"               never (silently)
//   "Tile size"                   200 ... 5000, and at least twice the tile overlap
//   "Tile overlap"                tile size / 8 ... tile size / 2 (integer divisions)
//   "Optimal baseline factor"     0.05 ... 0.2
//   "Use fiducial penalty"        any
//   "Angular pow penalty"         1.0 ... 3.0
//   "Stereo multi view"           2 ... the project's image count
//   "Matching window size"        odd, 1 ... 15
//   "Disparity"                   64 ... tile size / 4
//   "Clean outliers sample radius"                 > 0
//   "Clean outliers minimum allowed point count"   >= -3
//   "Clean outliers minimum allowed area"          >= 0
//   "Fill holes"                  any
// "Color" is not a text: the grid writes it itself. Any other property is ignored (result 0).
#pragma once

#include "platform/mfc-ui/core/WindowConstants.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CReconstructionTemplate;

struct TemplateEditResult {
  LRESULT result = 0;  // 0 accepted or ignored, -1 refused
  CString message;     // shown (information icon) when not empty
};

TemplateEditResult ApplyTemplateEdit(CReconstructionTemplate& target, const char* property, const char* text,
                                     int imageCount);
