// A text string with the interface of MFC's CString, holding UTF-8.
//
// Lengths and positions count bytes (UTF-8 code units), as an ANSI build of MFC counts chars; a
// non-ASCII character takes two to four of them. Case operations (MakeUpper, MakeLower,
// CompareNoCase) change and compare ASCII letters only and leave every other byte as it is, so
// they never break a multi-byte character. Format follows printf in the C locale whatever locale
// the program has set: the decimal separator is always '.'.
//
// Out-of-range positions are clamped as MFC clamps them (Mid, Left, Right, Delete, Insert) or
// give "not found" (-1: Find with a start outside the string).
//
// Thread safety: that of std::string; one object must not be changed by two threads at once.
#pragma once

#include <cstdarg>
#include <iosfwd>
#include <string>
#include <type_traits>

#include "platform/mfc/MfcTypes.h"

class CString;

namespace mfc_detail {

// Turns one Format argument into what printf expects: strings become their C string, numbers
// and pointers pass unchanged. Anything else cannot be formatted and is refused at compile time.
template <class T>
auto FormatArgument(const T& value);

}  // namespace mfc_detail

class CString {
 public:
  CString() = default;
  CString(const char* text);  // NOLINT: implicit as in MFC; null gives an empty string
  CString(const char* text, int length);
  CString(char ch, int repeat = 1);
  CString(const std::string& text);  // NOLINT: implicit on purpose
  CString(std::string&& text);       // NOLINT: implicit on purpose

  CString& operator=(const char* text);
  CString& operator=(char ch);
  CString& operator=(const std::string& text);

  // The text as a C string; valid until the string is next changed.
  operator const char*() const { return m_text.c_str(); }  // NOLINT: MFC code relies on it
  const char* GetString() const { return m_text.c_str(); }
  const std::string& ToStdString() const { return m_text; }

  int GetLength() const { return static_cast<int>(m_text.size()); }
  BOOL IsEmpty() const { return m_text.empty() ? TRUE : FALSE; }
  void Empty() { m_text.clear(); }

  char GetAt(int index) const;
  void SetAt(int index, char ch);
  char operator[](int index) const { return GetAt(index); }

  CString& operator+=(const CString& text);
  CString& operator+=(const char* text);
  CString& operator+=(char ch);
  void Append(const char* text);
  void Append(const char* text, int length);
  void AppendChar(char ch) { m_text.push_back(ch); }

  // <0, 0 or >0 as this string sorts before, equal to or after the other (bytes as unsigned).
  int Compare(const char* other) const;
  int CompareNoCase(const char* other) const;

  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;
  CString SpanIncluding(const char* characters) const;
  CString SpanExcluding(const char* characters) const;

  // Position of the first match at or after start, or -1.
  int Find(char ch, int start = 0) const;
  int Find(const char* text, int start = 0) const;
  int ReverseFind(char ch) const;
  int FindOneOf(const char* characters) const;

  // Each returns the number of replacements or removals made.
  int Replace(char oldChar, char newChar);
  int Replace(const char* oldText, const char* newText);
  int Remove(char ch);
  // Each returns the new length.
  int Insert(int index, char ch);
  int Insert(int index, const char* text);
  int Delete(int index, int count = 1);

  // Without an argument these remove white space (' ', \t, \n, \v, \f, \r).
  CString& Trim();
  CString& Trim(char ch);
  CString& Trim(const char* characters);
  CString& TrimLeft();
  CString& TrimLeft(char ch);
  CString& TrimLeft(const char* characters);
  CString& TrimRight();
  CString& TrimRight(char ch);
  CString& TrimRight(const char* characters);

  CString& MakeUpper();
  CString& MakeLower();

  // The next token after start, skipping leading delimiters; start moves past the token and its
  // delimiter. When no token is left the result is empty and start becomes -1.
  CString Tokenize(const char* delimiters, int& start) const;

  // printf formatting in the C locale. CString and std::string arguments may be passed for %s.
  // The arguments may point into this string itself.
  template <class... Args>
  void Format(const char* format, const Args&... args) {
    CString result;
    result.AppendFormatRaw(format, mfc_detail::FormatArgument(args)...);
    m_text.swap(result.m_text);
  }
  template <class... Args>
  void AppendFormat(const char* format, const Args&... args) {
    AppendFormatRaw(format, mfc_detail::FormatArgument(args)...);
  }
  void FormatV(const char* format, va_list args);
  void AppendFormatV(const char* format, va_list args);

  // Direct access for C functions that fill a buffer: GetBuffer(n) gives room for at least n
  // characters and a terminator; ReleaseBuffer() then takes the text up to the first NUL
  // (or exactly newLength characters when newLength >= 0).
  char* GetBuffer(int minLength);
  char* GetBuffer() { return m_text.data(); }
  char* GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);

 private:
  void AppendFormatRaw(const char* format, ...);

  std::string m_text;
};

CString operator+(const CString& left, const CString& right);
CString operator+(const CString& left, const char* right);
CString operator+(const char* left, const CString& right);
CString operator+(const CString& left, char right);
CString operator+(char left, const CString& right);

bool operator==(const CString& left, const CString& right);
bool operator==(const CString& left, const char* right);
bool operator==(const char* left, const CString& right);
bool operator!=(const CString& left, const CString& right);
bool operator!=(const CString& left, const char* right);
bool operator!=(const char* left, const CString& right);
bool operator<(const CString& left, const CString& right);
bool operator<(const CString& left, const char* right);
bool operator<(const char* left, const CString& right);
bool operator>(const CString& left, const CString& right);
bool operator>(const CString& left, const char* right);
bool operator>(const char* left, const CString& right);
bool operator<=(const CString& left, const CString& right);
bool operator<=(const CString& left, const char* right);
bool operator<=(const char* left, const CString& right);
bool operator>=(const CString& left, const CString& right);
bool operator>=(const CString& left, const char* right);
bool operator>=(const char* left, const CString& right);

// Writes the text (for logs and test messages).
std::ostream& operator<<(std::ostream& stream, const CString& text);

namespace mfc_detail {

template <class T>
auto FormatArgument(const T& value) {
  if constexpr (std::is_same_v<T, CString>) {
    return value.GetString();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return value.c_str();
  } else if constexpr (std::is_array_v<T>) {
    return static_cast<const std::remove_extent_t<T>*>(value);
  } else {
    static_assert(
        std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T> || std::is_null_pointer_v<T>,
        "CString::Format takes numbers, pointers, C strings, CString and std::string");
    return value;
  }
}

}  // namespace mfc_detail
