/*
 * Parses the trimmed text with std::from_chars, which ignores the locale, and stores the number
 * only after every check has passed.
 */
#include "platform/photogrammetry/StringToDbl.h"

#include <charconv>
#include <cmath>
#include <string>

int StringToDbl(const CString& text, double& value) {
  const std::string& s = text.ToStdString();
  const char* blanks = " \t\r\n\v\f";
  const size_t first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return 0;
  const size_t last = s.find_last_not_of(blanks) + 1;
  const char* begin = s.data() + first;
  const char* end = s.data() + last;
  const bool plus = *begin == '+';  // from_chars takes '-' but not '+'
  if (plus) ++begin;
  if (begin == end || (plus && *begin == '-')) return 0;
  double parsed = 0.0;
  const auto [stop, error] = std::from_chars(begin, end, parsed, std::chars_format::general);
  // stop must reach the end, so "1.5x" fails although 1.5 was parsed; isfinite turns away "inf"
  // and "nan", which from_chars accepts.
  if (error != std::errc() || stop != end || !std::isfinite(parsed)) return 0;
  value = parsed;
  return 1;
}
