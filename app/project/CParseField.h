// One token of a text split by CParseIt, with its conversions to numbers.
//
// The conversions read the longest leading number of the text in the C locale, whatever the
// program's locale, and give 0 when the text does not begin with one (as atoi, atol and atof do
// in the C locale).
#pragma once

#include "platform/mfc/CString.h"

class CParseField {
 public:
  CParseField() = default;
  explicit CParseField(const CString& text) : m_Text(text) {}
  virtual ~CParseField() = default;
  CParseField(const CParseField&) = default;
  CParseField& operator=(const CParseField&) = default;

  virtual int AsInt() const;
  virtual long AsLong() const;
  virtual double AsDouble() const;
  virtual const char* AsChars() const { return m_Text.GetString(); }

  CParseField& operator=(const CString& text) {
    m_Text = text;
    return *this;
  }
  CParseField& operator=(const char* text) {
    m_Text = text;
    return *this;
  }

  CString m_Text;
};
