// A Windows profile file (INI) in memory: "[section]" lines, each followed by "key=value" lines.
//
// Section and key names match without regard to ASCII case, as on Windows; the first matching
// section and key win. A value is read without the blanks around it and without one pair of
// enclosing quotes ("..." or '...'). Every other line (comments starting with ';' or '#', blank
// lines, lines without '=') is kept as it is, so a file written back keeps its comments and order.
// Names and values cannot hold line breaks; a section name cannot hold ']' and a key cannot hold
// '=' or start with '[', ';' or '#': SetString refuses them.
// Thread safety: one object must not be used by two threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CProfileFile {
 public:
  // A profile holds a few settings; a larger file is none (and could be endless: /dev/zero).
  static constexpr std::uintmax_t kMaxBytes = 4u << 20;

  // Replaces the content with the file's; FALSE (and an empty profile) when it cannot be read,
  // is not a regular file (a FIFO, a device) or is larger than kMaxBytes.
  BOOL Load(const char* path);
  // Writes the profile to a temporary file beside path and renames it over path, so that readers
  // never see half a file; creates the folder when missing. FALSE when any step fails.
  BOOL Save(const char* path) const;

  // TRUE and the value when the key exists in the section.
  BOOL GetString(const char* section, const char* key, CString& value) const;
  // Sets the key's value, adding the section and key when missing; FALSE for refused names.
  BOOL SetString(const char* section, const char* key, const char* value);
  // Each returns TRUE when something was removed.
  BOOL RemoveKey(const char* section, const char* key);
  BOOL RemoveSection(const char* section);

 private:
  struct Range {
    size_t header;  // the "[section]" line
    size_t end;     // one past the section's last line
  };
  bool FindSection(const std::string& section, Range& range) const;
  bool FindKey(const Range& range, const std::string& key, size_t& line) const;

  std::vector<std::string> m_lines;
};
