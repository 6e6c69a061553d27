#include "converter/DrawingConversion.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

// The extension of a path's file name with its dot, in lower case.
std::string Extension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

}  // namespace

bool IsConvertiblePair(const std::string& input, const std::string& output) {
  const std::string from = Extension(input), to = Extension(output);
  if (from == ".vec") return to == ".dwg" || to == ".dxf";
  return (from == ".dwg" || from == ".dxf") && to == ".vec";
}

DrawingConversion ConvertDrawing(const std::string& input, const std::string& output,
                                 CadEventLoadSave handler) {
  DrawingConversion result;
  if (!IsConvertiblePair(input, output)) {
    result.failure =
        "only a .vec drawing to .dwg or .dxf, or a .dwg or .dxf drawing to .vec, can be converted: " + input +
        " -> " + output;
    return result;
  }
  CadOnEventLoadSave(handler);
  const uint64_t drawing = CadCreate();
  if (!CadFileOpen(drawing, 0, input.c_str()))
    result.failure = CadGetLastError();
  else if (!CadFileSaveAs(drawing, 0, output.c_str()))
    result.failure = CadGetLastError();
  else
    result.converted = true;
  CadDelete(drawing);
  CadOnEventLoadSave(nullptr);
  return result;
}
