// The converter's work: one drawing from the kit's format (.vec) to DXF, or from DWG or DXF to
// .vec, through the drawing kit.
#pragma once

#include <functional>
#include <string>

#include "platform/drawing/Cad.h"

struct DrawingConversion {
  bool converted = false;
  // Why nothing was converted; empty after success.
  std::string failure;
  // What was left out, one line per kind ("2 3-D faces"), and for a DWG drawing a last line,
  // without a count, of what the DWG reader does not read; empty when nothing.
  std::string leftOut;
};

// Whether the extensions (compared without regard to case) make an accepted pair: .vec to .dwg
// or .dxf, or .dwg or .dxf to .vec. A path without extension, or whose extension holds anything
// more (a trailing blank), makes no pair.
bool IsConvertiblePair(const std::string& input, const std::string& output);

// Why the conversion cannot even start, "" when it can: a pair that is not accepted, a DWG
// output (the kit cannot write DWG), an input that is not a file.
std::string ConversionRefusal(const std::string& input, const std::string& output);

// Called with what was left out as soon as it is known (after the read, and after
// the write when that adds to it).
using LeftOutHandler = std::function<void(const std::string& leftOut)>;

// Converts input into output with the kit: the load/save handler is registered for the kit's
// progress while the drawing is read and written. Nothing is written to the output path unless
// the conversion succeeds (the kit writes under a temporary name and renames when complete); a
// refused conversion reaches no kit call. A drawing of which nothing can be kept is a failure
// ("nothing to convert"), not an empty output.
DrawingConversion ConvertDrawing(const std::string& input, const std::string& output,
                                 CadEventLoadSave handler, const LeftOutHandler& leftOutHandler = nullptr);
