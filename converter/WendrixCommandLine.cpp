/*
 * Reads the command line into a WendrixCommandLine, the number of arguments deciding the form.
 * Both parsers fill a local result and copy it out only on success, so a refused line leaves the
 * caller's paths and title as they were. The legacy parser only returns false;
 * ParseWendrixArguments adds the reason.
 */
#include "converter/WendrixCommandLine.h"

#include <algorithm>

namespace {

constexpr char kDefaultTitle[] = "Wendrix";

}  // namespace

bool ParseWendrixLegacyLine(const std::string& line, WendrixCommandLine& parsed) {
  std::string text = line;
  // Quotes go before the split, so they do not protect a bar: "a|b.dxf"|c.vec gives input a,
  // output b.dxf and title c.vec.
  text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
  const size_t first = text.find('|');
  if (text.empty() || first == std::string::npos) return false;
  WendrixCommandLine result;
  result.input = text.substr(0, first);
  const std::string rest = text.substr(first + 1);
  const size_t second = rest.find('|');
  result.output = rest.substr(0, second);
  // A second bar with nothing after it gives an empty title, not the default.
  result.title = second == std::string::npos ? kDefaultTitle : rest.substr(second + 1);
  if (result.input.empty() || result.output.empty()) return false;
  parsed = result;
  return true;
}

bool ParseWendrixArguments(int argc, const char* const* argv, WendrixCommandLine& parsed) {
  // Tested before the legacy form, which would refuse --help for having no bar.
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    parsed.help = true;
    return true;
  }
  if (argc == 2) {
    if (ParseWendrixLegacyLine(argv[1], parsed)) return true;
    parsed.refusal = "one argument must be input|output|title, with an input and an output";
    return false;
  }
  // argc counts the program too, so 4 means three arguments; std::max keeps an argc of 0 from
  // being reported as -1 given.
  if (argc != 4) {
    parsed.refusal =
        "an input, an output and a title are needed (" + std::to_string(std::max(argc - 1, 0)) + " given)";
    return false;
  }
  WendrixCommandLine result;
  result.input = argv[1];
  result.output = argv[2];
  result.title = argv[3];
  if (result.input.empty() || result.output.empty()) {
    // When both paths are empty, the input is the one named.
    parsed.refusal = result.input.empty() ? "the input path is empty" : "the output path is empty";
    return false;
  }
  parsed = result;
  return true;
}

std::string WendrixUsage() {
  return "Usage: wendrix INPUT OUTPUT TITLE\n"
         "       wendrix \"INPUT|OUTPUT|TITLE\"\n"
         "Converts one drawing, from .dwg or .dxf to .vec or from .vec to .dxf, under a progress\n"
         "window captioned TITLE (without a display the window is not shown). DWG files are read in\n"
         "version R2000 only, and not whole: save the drawing as DXF to convert all of it. What is\n"
         "left out is listed on standard error. Exit status 0 when OUTPUT was written, 1 otherwise.\n";
}
