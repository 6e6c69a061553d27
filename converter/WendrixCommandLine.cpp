#include "converter/WendrixCommandLine.h"

#include <algorithm>

namespace {

constexpr char kDefaultTitle[] = "Wendrix";

}  // namespace

bool ParseWendrixLegacyLine(const std::string& line, WendrixCommandLine& parsed) {
  std::string text = line;
  text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
  const size_t first = text.find('|');
  if (text.empty() || first == std::string::npos) return false;
  WendrixCommandLine result;
  result.input = text.substr(0, first);
  const std::string rest = text.substr(first + 1);
  const size_t second = rest.find('|');
  result.output = rest.substr(0, second);
  result.title = second == std::string::npos ? kDefaultTitle : rest.substr(second + 1);
  if (result.input.empty() || result.output.empty()) return false;
  parsed = result;
  return true;
}

bool ParseWendrixArguments(int argc, const char* const* argv, WendrixCommandLine& parsed) {
  if (argc == 2) return ParseWendrixLegacyLine(argv[1], parsed);
  if (argc != 4) return false;
  WendrixCommandLine result{argv[1], argv[2], argv[3]};
  if (result.input.empty() || result.output.empty()) return false;
  parsed = result;
  return true;
}
