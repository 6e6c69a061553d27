/*
 * Converts by loading the input into a kit drawing and saving that under the output path, with the
 * file extensions alone choosing the direction. ConvertDrawing asks for a refusal first, so a
 * request that cannot start returns its reason before a drawing exists. The kit's error and
 * left-out texts are asked for without naming a drawing, so each is fetched right after the call
 * it describes.
 */
#include "converter/DrawingConversion.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

// The extension of a path's file name with its dot, in lower case.
std::string Extension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 127 may have.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

void Append(std::string& lines, const std::string& more) {
  if (more.empty()) return;
  if (!lines.empty()) lines += '\n';
  lines += more;
}

}  // namespace

bool IsConvertiblePair(const std::string& input, const std::string& output) {
  const std::string from = Extension(input), to = Extension(output);
  // .dwg passes here so that ConversionRefusal can give it a reason of its own.
  if (from == ".vec") return to == ".dwg" || to == ".dxf";
  return (from == ".dwg" || from == ".dxf") && to == ".vec";
}

std::string ConversionRefusal(const std::string& input, const std::string& output) {
  if (!IsConvertiblePair(input, output))
    return "only a .vec drawing to .dxf, or a .dwg or .dxf drawing to .vec, can be converted: " + input +
           " -> " + output;
  if (Extension(output) == ".dwg") return "DWG files cannot be written, only read: save as .dxf";
  // With an error code the check returns false instead of throwing, so a path that cannot be
  // examined is also refused.
  std::error_code error;
  if (!std::filesystem::is_regular_file(input, error)) return "no such file: " + input;
  return std::string();
}

DrawingConversion ConvertDrawing(const std::string& input, const std::string& output, CadEventLoadSave handler,
                                 const LeftOutHandler& leftOutHandler) {
  DrawingConversion result;
  result.failure = ConversionRefusal(input, output);
  if (!result.failure.empty()) return result;
  CadOnEventLoadSave(handler);
  const uint64_t drawing = CadCreate();
  const bool read = CadFileOpen(drawing, 0, input.c_str()) != 0;
  if (!read) {
    result.failure = CadGetLastError();
  } else {
    // Taken before the save, because the same call then answers for the write.
    result.leftOut = CadGetLastLeftOut();
    if (leftOutHandler && !result.leftOut.empty()) leftOutHandler(result.leftOut);
    if (CadGetEntityCount(drawing) == 0) {
      result.failure = "nothing to convert: " + input + " holds no entity that the output can hold";
    } else if (!CadFileSaveAs(drawing, 0, output.c_str())) {
      result.failure = CadGetLastError();
    } else {
      result.converted = true;
      const std::string written = CadGetLastLeftOut();
      Append(result.leftOut, written);
      // The handler gets the whole list again, not just the addition: after "1 3-D face" from the
      // read and "1 mesh" from the write, it receives both lines.
      if (leftOutHandler && !written.empty()) leftOutHandler(result.leftOut);
    }
  }
  // Also reached after a failed read, since the drawing was created before the file was opened.
  CadDelete(drawing);
  CadOnEventLoadSave(nullptr);
  return result;
}
