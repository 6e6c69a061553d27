// A small tokenizer of delimited text: the whole of a file or a string is split at separator
// characters into fields numbered from 1.
//
// Splitting (Parse): a character that is not a separator is added to the current token; a
// separator ends the token and makes it a field, except that the space is special: a space
// directly after another space, after a separator or at the start of the text is skipped. So with
// the separators comma and space, "a  b" gives "a", "b"; "a,,b" gives "a", "", "b"; "a, b" and
// "a ,b" give "a", "", "b"; "a " gives "a", "". The remaining token is always the last field, even
// when empty, so every text gives at least one field.
//
// The separator set holds at most kMaxSeparators characters (the first ones given). A tokenizer
// holds one text at a time: LoadFile and ParseString refuse while one is loaded; Reset frees it.
// Thread safety: one tokenizer per thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/project/CParseField.h"
#include "platform/mfc/CString.h"

class CParseIt {
 public:
  static constexpr int kMaxSeparators = 9;

  CParseIt() = default;
  virtual ~CParseIt() = default;
  CParseIt(const CParseIt&) = delete;
  CParseIt& operator=(const CParseIt&) = delete;

  // 1 when the character is in the separator set.
  virtual int IsSeparator(char character) const;
  // Loads the whole file as the text; a NUL byte in the file ends the text there. 0 when a text
  // is already loaded, the file cannot be opened or it is empty, or it is not a regular file of at
  // most kMaxBytes (a list of points or orientations); else 1.
  static constexpr unsigned long long kMaxBytes = 256ull << 20;
  virtual int LoadFile(const char* path);
  // Frees the text and the fields; the separator set becomes ",".
  virtual void Reset();
  // SetSeparators, LoadFile and Parse; 0 when loading fails.
  virtual int ParseFile(const char* path, const char* separators);
  virtual int GetFieldCount() const { return static_cast<int>(m_Fields.size()); }
  virtual CString GetSeparators() const { return m_Separators; }
  // The set becomes the first kMaxSeparators characters of separators (null: empty).
  virtual void SetSeparators(const char* separators);
  // Copies text as the text (when none is loaded), sets the separators and parses; 0 when a text
  // is already loaded.
  virtual int ParseString(const char* text, const char* separators);
  // Splits the text into fields (see above); 0 without a text.
  virtual int Parse();

  // Field number from 1 to GetFieldCount(); out of range gives an empty field.
  virtual CParseField GetField(int number) const;
  // These store the field's value and return 1, or 0 for a number out of range.
  virtual int GetFieldLong(int number, long* value) const;
  virtual int GetFieldInt(int number, int* value) const;
  virtual int GetFieldDouble(int number, double* value) const;
  // Copies the field's characters and terminator into buffer of size bytes; 0 when the number is
  // out of range or the field does not fit (the buffer then holds an empty text when size > 0).
  virtual int GetFieldChars(int number, char* buffer, int size) const;
  // Out of range empties text and returns 0.
  virtual int GetFieldString(int number, CString& text) const;

 private:
  const CParseField* Field(int number) const;

  CString m_Separators = ",";
  std::vector<CParseField> m_Fields;
  std::unique_ptr<std::string> m_Text;  // null when no text is loaded
};
