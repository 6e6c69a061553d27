/*
 * Implements the string on one std::string, m_text, with int positions and lengths at the
 * interface. Positions and counts are checked or clamped before they are cast to size_t, since a
 * negative int would turn into a huge value. Null C strings are read as empty text through OrEmpty
 * or make the call do nothing. Substrings are cut by Mid, formatted text is built by
 * AppendFormatV, and the ordering operators rest on Compare. Writing through GetBuffer changes the
 * bytes directly, so ReleaseBuffer has to follow to set the final length.
 */
#include "platform/mfc/CString.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "platform/mfc/CLocaleScope.h"

namespace {

const char kWhiteSpace[] = " \t\n\v\f\r";

// Plain range tests rather than toupper and tolower, whose results depend on the locale; bytes of
// 128 and above pass through unchanged.
char AsciiUpper(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }
char AsciiLower(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; }

int Sign(int value) { return (value > 0) - (value < 0); }

const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

CString::CString(const char* text) : m_text(OrEmpty(text)) {}

// Takes exactly length bytes, NULs included, so text must have that many readable bytes. A null
// text or a length of 0 or less gives an empty string.
CString::CString(const char* text, int length) {
  if (text && length > 0) m_text.assign(text, static_cast<size_t>(length));
}

CString::CString(char ch, int repeat) {
  if (repeat > 0) m_text.assign(static_cast<size_t>(repeat), ch);
}

CString::CString(const std::string& text) : m_text(text) {}

CString::CString(std::string&& text) : m_text(std::move(text)) {}

CString& CString::operator=(const char* text) {
  // The text may point into this string.
  m_text = std::string(OrEmpty(text));
  return *this;
}

CString& CString::operator=(char ch) {
  m_text.assign(1, ch);
  return *this;
}

CString& CString::operator=(const std::string& text) {
  m_text = text;
  return *this;
}

// Reading at GetLength() or beyond, or at a negative index, gives NUL; SetAt ignores the same
// positions, so neither can grow the string.
char CString::GetAt(int index) const {
  if (index < 0 || index >= GetLength()) return '\0';
  return m_text[static_cast<size_t>(index)];
}

void CString::SetAt(int index, char ch) {
  if (index < 0 || index >= GetLength()) return;
  m_text[static_cast<size_t>(index)] = ch;
}

CString& CString::operator+=(const CString& text) {
  m_text += text.m_text;
  return *this;
}

CString& CString::operator+=(const char* text) {
  Append(text);
  return *this;
}

CString& CString::operator+=(char ch) {
  m_text.push_back(ch);
  return *this;
}

void CString::Append(const char* text) {
  if (text) m_text.append(std::string(text));  // copy first: text may point into this string
}

void CString::Append(const char* text, int length) {
  if (text && length > 0) m_text.append(std::string(text, static_cast<size_t>(length)));
}

int CString::Compare(const char* other) const { return Sign(std::strcmp(m_text.c_str(), OrEmpty(other))); }

// Letters are compared in lower case, which also decides their order against the signs between 'Z'
// and 'a': "A" sorts after "_" here (97 against 95) but before it in Compare (65 against 95).
int CString::CompareNoCase(const char* other) const {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(m_text.c_str());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(OrEmpty(other));
  for (;; ++a, ++b) {
    const int ca = static_cast<unsigned char>(AsciiLower(static_cast<char>(*a)));
    const int cb = static_cast<unsigned char>(AsciiLower(static_cast<char>(*b)));
    // Stops at the first difference or at a common terminator. When one string is a prefix of the
    // other, its NUL differs from the other's next byte, so neither pointer runs past its end.
    if (ca != cb || ca == 0) return Sign(ca - cb);
  }
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// On "hello", Mid(3, 10) gives "lo", because count is cut to the 2 bytes left. Mid(-2, 3) gives
// "hel": a negative first moves to 0 without shortening count.
CString CString::Mid(int first, int count) const {
  const int length = GetLength();
  first = std::clamp(first, 0, length);
  count = std::clamp(count, 0, length - first);
  return CString(m_text.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
  // Clamped before the subtraction, so the start is never negative and a count above the length
  // gives the whole string.
  count = std::clamp(count, 0, GetLength());
  return Mid(GetLength() - count, count);
}

// The leading run of bytes that occur in characters; null characters give an empty result.
// SpanExcluding takes the run up to the first such byte, so null characters there exclude nothing.
// Both scans end at a NUL in the text.
CString CString::SpanIncluding(const char* characters) const {
  return Left(static_cast<int>(std::strspn(m_text.c_str(), OrEmpty(characters))));
}

CString CString::SpanExcluding(const char* characters) const {
  return Left(static_cast<int>(std::strcspn(m_text.c_str(), OrEmpty(characters))));
}

int CString::Find(char ch, int start) const {
  if (start < 0 || start >= GetLength()) return -1;
  const size_t found = m_text.find(ch, static_cast<size_t>(start));
  return found == std::string::npos ? -1 : static_cast<int>(found);
}

int CString::Find(const char* text, int start) const {
  // Unlike the search for one char, start may equal the length here: an empty text is found there,
  // at the position GetLength().
  if (!text || start < 0 || start > GetLength()) return -1;
  const size_t found = m_text.find(text, static_cast<size_t>(start));
  return found == std::string::npos ? -1 : static_cast<int>(found);
}

int CString::ReverseFind(char ch) const {
  const size_t found = m_text.rfind(ch);
  return found == std::string::npos ? -1 : static_cast<int>(found);
}

int CString::FindOneOf(const char* characters) const {
  if (!characters || !*characters) return -1;
  const size_t found = m_text.find_first_of(characters);
  return found == std::string::npos ? -1 : static_cast<int>(found);
}

int CString::Replace(char oldChar, char newChar) {
  int count = 0;
  for (char& ch : m_text) {
    if (ch == oldChar) {
      ch = newChar;
      ++count;
    }
  }
  return count;
}

// Works from left to right without overlaps and does not search inserted text again: replacing
// "aa" by "b" in "aaa" finds position 0, goes on at 2 and gives "ba" with a count of 1. An empty
// oldText would match at every position, so it is refused.
int CString::Replace(const char* oldText, const char* newText) {
  if (!oldText || !*oldText) return 0;
  // Both texts are copied because either may point into this string, whose buffer is swapped at
  // the end.
  const std::string from(oldText);
  const std::string to(OrEmpty(newText));
  std::string result;
  int count = 0;
  size_t position = 0;
  for (size_t found; (found = m_text.find(from, position)) != std::string::npos;
       position = found + from.size()) {
    result.append(m_text, position, found - position);
    result += to;
    ++count;
  }
  if (count == 0) return 0;
  result.append(m_text, position, std::string::npos);
  m_text.swap(result);
  return count;
}

int CString::Remove(char ch) {
  const size_t before = m_text.size();
  // std::remove only moves the kept bytes to the front; erase then cuts off the leftover tail.
  m_text.erase(std::remove(m_text.begin(), m_text.end(), ch), m_text.end());
  return static_cast<int>(before - m_text.size());
}

int CString::Insert(int index, char ch) {
  index = std::clamp(index, 0, GetLength());
  m_text.insert(static_cast<size_t>(index), 1, ch);
  return GetLength();
}

// An index outside the string inserts at the nearer end. The text is copied first, as it may point
// into this string.
int CString::Insert(int index, const char* text) {
  index = std::clamp(index, 0, GetLength());
  m_text.insert(static_cast<size_t>(index), std::string(OrEmpty(text)));
  return GetLength();
}

int CString::Delete(int index, int count) {
  const int length = GetLength();
  if (index < 0) index = 0;
  if (count > 0 && index < length) {
    // Comparing count with length - index avoids the sum index + count, which could overflow for a
    // very large count.
    m_text.erase(static_cast<size_t>(index), static_cast<size_t>(std::min(count, length - index)));
  }
  return GetLength();
}

// The right end goes first, so that TrimLeft has fewer bytes to move forward.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const char* characters) { return TrimRight(characters).TrimLeft(characters); }
CString& CString::TrimLeft() { return TrimLeft(kWhiteSpace); }
CString& CString::TrimRight() { return TrimRight(kWhiteSpace); }

CString& CString::TrimLeft(char ch) {
  // When the string holds nothing but ch, the search gives npos and erase(0, npos) empties it.
  m_text.erase(0, m_text.find_first_not_of(ch));
  return *this;
}

CString& CString::TrimLeft(const char* characters) {
  if (characters && *characters) m_text.erase(0, m_text.find_first_not_of(characters));
  return *this;
}

CString& CString::TrimRight(char ch) {
  const size_t last = m_text.find_last_not_of(ch);
  m_text.erase(last == std::string::npos ? 0 : last + 1);
  return *this;
}

CString& CString::TrimRight(const char* characters) {
  if (!characters || !*characters) return *this;
  // With no byte to keep, the result is npos and the erase starts at 0; otherwise it starts just
  // after the last kept byte.
  const size_t last = m_text.find_last_not_of(characters);
  m_text.erase(last == std::string::npos ? 0 : last + 1);
  return *this;
}

CString& CString::MakeUpper() {
  std::transform(m_text.begin(), m_text.end(), m_text.begin(), AsciiUpper);
  return *this;
}

CString& CString::MakeLower() {
  std::transform(m_text.begin(), m_text.end(), m_text.begin(), AsciiLower);
  return *this;
}

// For "a,b" with "," and start 0, the calls give "a" (start 2), "b" (start 4), then an empty
// string with start -1. Runs of delimiters are skipped as one, so empty fields are not reported; a
// loop should end on start being -1.
CString CString::Tokenize(const char* delimiters, int& start) const {
  if (start < 0 || start >= GetLength()) {
    start = -1;
    return CString();
  }
  if (!delimiters || !*delimiters) {
    CString rest = Mid(start);
    // Past the end, so that the next call reports that no token is left.
    start = GetLength() + 1;
    return rest;
  }
  const size_t first = m_text.find_first_not_of(delimiters, static_cast<size_t>(start));
  if (first == std::string::npos) {
    start = -1;
    return CString();
  }
  size_t end = m_text.find_first_of(delimiters, first);
  if (end == std::string::npos) end = m_text.size();
  start = static_cast<int>(end) + 1;
  return CString(m_text.substr(first, end - first));
}

// Built in a separate string so that arguments may point into this one. A null format or an
// invalid conversion leaves this string empty, whereas AppendFormatV leaves it as it was.
void CString::FormatV(const char* format, va_list args) {
  CString result;
  result.AppendFormatV(format, args);
  m_text.swap(result.m_text);
}

void CString::AppendFormatV(const char* format, va_list args) {
  if (!format) return;
  // Lives until the function returns, so the measuring pass and the writing pass format numbers
  // alike.
  const CLocaleScope cLocale;
  // Formatted apart and appended at the end: an argument may point into this string.
  char local[512];
  va_list firstPass;
  // vsnprintf uses up the list it is given; args has to stay fresh for a second pass.
  va_copy(firstPass, args);
  const int length = std::vsnprintf(local, sizeof(local), format, firstPass);
  va_end(firstPass);
  if (length < 0) return;  // an invalid conversion: nothing is appended
  // vsnprintf returns the full length without the terminator, even when the output was cut: 511
  // bytes still fit into local, 512 need the second pass.
  if (static_cast<size_t>(length) < sizeof(local)) {
    m_text.append(local, static_cast<size_t>(length));
    return;
  }
  std::string large(static_cast<size_t>(length), '\0');
  std::vsnprintf(large.data(), large.size() + 1, format, args);  // writes onto the terminator
  m_text += large;
}

void CString::AppendFormatRaw(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}

// Grows the string itself, filling with NULs, and never shortens it. Until ReleaseBuffer is
// called, GetLength() counts the padding too.
char* CString::GetBuffer(int minLength) {
  if (minLength > GetLength()) m_text.resize(static_cast<size_t>(minLength));
  return m_text.data();
}

char* CString::GetBufferSetLength(int length) {
  m_text.resize(static_cast<size_t>(std::max(length, 0)));
  return m_text.data();
}

void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    m_text.resize(std::strlen(m_text.c_str()));
  } else {
    // Capped at the current length, so a newLength beyond the buffer handed out cannot lengthen
    // the string.
    m_text.resize(static_cast<size_t>(std::min(newLength, GetLength())));
  }
}

CString operator+(const CString& left, const CString& right) {
  return CString(left.ToStdString() + right.ToStdString());
}
CString operator+(const CString& left, const char* right) {
  return CString(left.ToStdString() + OrEmpty(right));
}
CString operator+(const char* left, const CString& right) {
  return CString(OrEmpty(left) + right.ToStdString());
}
CString operator+(const CString& left, char right) { return CString(left.ToStdString() + right); }
CString operator+(char left, const CString& right) { return CString(left + right.ToStdString()); }

// Compares all bytes, including those after an embedded NUL; the operators that go through Compare
// stop at the first NUL.
bool operator==(const CString& left, const CString& right) {
  return left.ToStdString() == right.ToStdString();
}
bool operator==(const CString& left, const char* right) { return left.Compare(right) == 0; }
bool operator==(const char* left, const CString& right) { return right.Compare(left) == 0; }
bool operator!=(const CString& left, const CString& right) { return !(left == right); }
bool operator!=(const CString& left, const char* right) { return !(left == right); }
bool operator!=(const char* left, const CString& right) { return !(left == right); }
bool operator<(const CString& left, const CString& right) { return left.Compare(right) < 0; }
bool operator<(const CString& left, const char* right) { return left.Compare(right) < 0; }
// With the C string on the left, the operands are swapped and the test mirrored: "a" < s is asked
// as s > "a".
bool operator<(const char* left, const CString& right) { return right.Compare(left) > 0; }
bool operator>(const CString& left, const CString& right) { return left.Compare(right) > 0; }
bool operator>(const CString& left, const char* right) { return left.Compare(right) > 0; }
bool operator>(const char* left, const CString& right) { return right.Compare(left) < 0; }
bool operator<=(const CString& left, const CString& right) { return left.Compare(right) <= 0; }
bool operator<=(const CString& left, const char* right) { return left.Compare(right) <= 0; }
bool operator<=(const char* left, const CString& right) { return right.Compare(left) >= 0; }
bool operator>=(const CString& left, const CString& right) { return left.Compare(right) >= 0; }
bool operator>=(const CString& left, const char* right) { return left.Compare(right) >= 0; }
bool operator>=(const char* left, const CString& right) { return right.Compare(left) <= 0; }

std::ostream& operator<<(std::ostream& stream, const CString& text) { return stream << text.ToStdString(); }
