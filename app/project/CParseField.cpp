/*
 * Converts the number at the start of a token with std::from_chars, after NumberStart has stepped
 * over what that function does not accept.
 */
#include "app/project/CParseField.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>

namespace {

// The text after leading white space and one '+' (from_chars takes neither).
const char* NumberStart(const char* text) {
  while (*text && std::isspace(static_cast<unsigned char>(*text))) ++text;
  // The plus stays when another sign follows, so "+-5" fails to parse and gives 0 instead of -5.
  if (*text == '+' && text[1] != '-' && text[1] != '+') ++text;
  return text;
}

template <class T>
T LeadingInteger(const char* text) {
  const char* first = NumberStart(text);
  long long value = 0;
  std::from_chars(first, first + std::strlen(first), value);
  // A value that fits long long but not T is clamped: "3000000000" read as a 32-bit int gives
  // 2147483647.
  if (value > static_cast<long long>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  if (value < static_cast<long long>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  return static_cast<T>(value);
}

}  // namespace

int CParseField::AsInt() const { return LeadingInteger<int>(m_Text.GetString()); }

long CParseField::AsLong() const { return LeadingInteger<long>(m_Text.GetString()); }

double CParseField::AsDouble() const {
  const char* first = NumberStart(m_Text.GetString());
  double value = 0.0;
  // Text after the number is ignored, so "12.5m" gives 12.5.
  std::from_chars(first, first + std::strlen(first), value);
  return value;
}
