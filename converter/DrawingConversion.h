// The converter's work: one drawing from the kit's format (.vec) to DWG or DXF, or from DWG or
// DXF to .vec, through the drawing kit.
#pragma once

#include <string>

#include "platform/drawing/Cad.h"

struct DrawingConversion {
  bool converted = false;
  // Why nothing was converted; empty after success.
  std::string failure;
};

// Whether the extensions (compared without regard to case) make an accepted pair: .vec to .dwg
// or .dxf, or .dwg or .dxf to .vec. A path without extension, or whose extension holds anything
// more (a trailing blank), makes no pair.
bool IsConvertiblePair(const std::string& input, const std::string& output);

// Converts input into output with the kit: the load/save handler is registered for the kit's
// progress while the drawing is read and written. Nothing is written to the output path unless
// the conversion succeeds (the kit writes under a temporary name and renames when complete); an
// unaccepted pair reaches no kit call, and a DWG output fails (the kit cannot write DWG).
DrawingConversion ConvertDrawing(const std::string& input, const std::string& output,
                                 CadEventLoadSave handler);
