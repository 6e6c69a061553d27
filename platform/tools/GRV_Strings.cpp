/*
 * Converts a whole text to a double or an int: the surrounding blanks are cut off, the C library
 * parses the rest, and the target is written only after the checks have passed.
 */
#include "platform/tools/GRV_Strings.h"

#include <stdlib.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/mfc/CLocaleScope.h"

namespace {

// The text without the blanks around it, or false for a null or blank text.
bool Trimmed(const char* text, std::string& result) {
  if (!text) return false;
  const char* blanks = " \t\r\n\v\f";
  const std::string whole(text);
  const size_t first = whole.find_first_not_of(blanks);
  if (first == std::string::npos) return false;
  result = whole.substr(first, whole.find_last_not_of(blanks) - first + 1);
  return true;
}

}  // namespace

int GRV_StringToDouble(const char* text, double* value) {
  std::string number;
  if (!value || !Trimmed(text, number)) return 0;
  if (number.find_first_of("xX") != std::string::npos) return 0;  // no hexadecimal floats
  const locale_t cLocale = CLocaleScope::CLocale();
  if (!cLocale) return 0;
  char* end = nullptr;
  const double result = strtod_l(number.c_str(), &end, cLocale);
  // Parsing must consume something and stop at the terminator, so "12abc" fails at 'a'; "1e999"
  // overflows to infinity and fails as not finite.
  if (end == number.c_str() || *end != '\0' || !std::isfinite(result)) return 0;
  *value = result;
  return 1;
}

int GRV_StringToInt(const char* text, int* value) {
  std::string number;
  if (!value || !Trimmed(text, number)) return 0;
  // strtoll sets errno on overflow but does not clear it, so a stale ERANGE would reject a good
  // number.
  errno = 0;
  char* end = nullptr;
  const long long result = std::strtoll(number.c_str(), &end, 10);
  if (end == number.c_str() || *end != '\0' || errno == ERANGE || result < INT_MIN || result > INT_MAX)
    return 0;
  *value = static_cast<int>(result);
  return 1;
}
