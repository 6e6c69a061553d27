/*
 * Loads a text once, splits it in a single pass and hands out the fields by number, as copies or
 * converted values. The text is kept unchanged beside the fields, so SetSeparators followed by
 * Parse splits it again. The getters go through Field, which holds the range check.
 */
#include "app/project/CParseIt.h"

#include <cstring>
#include <string>

#include "platform/mfc/SmallFile.h"

int CParseIt::IsSeparator(char character) const {
  return character != '\0' && m_Separators.Find(character) >= 0 ? 1 : 0;
}

int CParseIt::LoadFile(const char* path) {
  if (m_Text || !path) return 0;
  // Only a regular file within a bound: a FIFO chosen as the list would block, a link to a device
  // never end.
  std::string content;
  if (!ReadSmallFile(path, kMaxBytes, content) || content.empty()) return 0;
  // The test for an empty file comes before this cut, so a file that starts with a NUL still
  // loads, as an empty text that parses to one empty field.
  content.resize(std::strlen(content.c_str()));  // a NUL byte ends the text
  m_Text = std::make_unique<std::string>(std::move(content));
  return 1;
}

void CParseIt::Reset() {
  m_Text.reset();
  m_Fields.clear();
  m_Separators = ",";
}

int CParseIt::ParseFile(const char* path, const char* separators) {
  // The separators are set before loading, so they change even when the load fails; ParseString
  // checks first and leaves them alone when it refuses.
  SetSeparators(separators);
  if (!LoadFile(path)) return 0;
  return Parse();
}

void CParseIt::SetSeparators(const char* separators) {
  m_Separators = CString(separators ? separators : "").Left(kMaxSeparators);
}

int CParseIt::ParseString(const char* text, const char* separators) {
  if (m_Text) return 0;
  SetSeparators(separators);
  m_Text = std::make_unique<std::string>(text ? text : "");
  return Parse();
}

int CParseIt::Parse() {
  m_Fields.clear();
  if (!m_Text) return 0;
  CString token;
  // Starting as true drops spaces at the start of the text: with comma and space as separators, "
  // 7 8" gives "7" and "8".
  bool afterSpace = true;
  for (const char c : *m_Text) {
    // A space that is not in the separator set lands here and stays part of the token.
    if (!IsSeparator(c)) {
      token += c;
      afterSpace = false;
    } else if (c == ' ' && afterSpace) {
      continue;  // leading spaces and runs of spaces make no field
    } else {
      m_Fields.emplace_back(token);
      token.Empty();
      if (c == ' ') afterSpace = true;
    }
  }
  m_Fields.emplace_back(token);
  return 1;
}

// The pointer leads into m_Fields, so it is valid only until the next Parse or Reset.
const CParseField* CParseIt::Field(int number) const {
  // The range is checked before the subtraction, as number 0 would otherwise wrap to a huge index.
  if (number < 1 || number > GetFieldCount()) return nullptr;
  return &m_Fields[static_cast<size_t>(number - 1)];
}

CParseField CParseIt::GetField(int number) const {
  const CParseField* field = Field(number);
  return field ? *field : CParseField();
}

int CParseIt::GetFieldLong(int number, long* value) const {
  const CParseField* field = Field(number);
  if (!field || !value) return 0;
  *value = field->AsLong();
  return 1;
}

int CParseIt::GetFieldInt(int number, int* value) const {
  const CParseField* field = Field(number);
  if (!field || !value) return 0;
  *value = field->AsInt();
  return 1;
}

int CParseIt::GetFieldDouble(int number, double* value) const {
  const CParseField* field = Field(number);
  if (!field || !value) return 0;
  *value = field->AsDouble();
  return 1;
}

int CParseIt::GetFieldChars(int number, char* buffer, int size) const {
  if (buffer && size > 0) buffer[0] = '\0';
  const CParseField* field = Field(number);
  // The length leaves out the terminator, so a field of 4 characters needs a size of at least 5.
  if (!field || !buffer || field->m_Text.GetLength() >= size) return 0;
  std::memcpy(buffer, field->m_Text.GetString(), static_cast<size_t>(field->m_Text.GetLength()) + 1);
  return 1;
}

int CParseIt::GetFieldString(int number, CString& text) const {
  const CParseField* field = Field(number);
  if (!field) {
    text.Empty();
    return 0;
  }
  text = field->m_Text;
  return 1;
}
