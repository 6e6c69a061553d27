/*
 * Edits sectioned key=value text as a list of lines, so comments and lines it does not understand
 * survive a Load and Save. There is no index: a lookup scans m_lines for the section header, then
 * scans that section's range for the key, and the first match wins. SetString quotes values where
 * needed so that GetString returns them unchanged. Edits stay in memory until Save.
 */
#include "platform/mfc/CProfileFile.h"

#include <sstream>

#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/SmallFile.h"

namespace {

const char kBlanks[] = " \t\r";

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// Folds only A to Z, whatever the locale; all other bytes must match exactly.
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char ca = a[i], cb = b[i];
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
    if (ca != cb) return false;
  }
  return true;
}

// The name of a "[name]" line, or false when the line is no section header.
bool SectionName(const std::string& line, std::string& name) {
  const std::string text = Trim(line);
  if (text.size() < 2 || text.front() != '[') return false;
  const size_t close = text.find(']');
  if (close == std::string::npos) return false;
  // Text after the first ']' is ignored: "[ Main ] x" gives "Main".
  name = Trim(text.substr(1, close - 1));
  return true;
}

// The key and raw value of a "key=value" line, or false for any other line.
bool KeyValue(const std::string& line, std::string& key, std::string& value) {
  const std::string text = Trim(line);
  if (text.empty() || text[0] == ';' || text[0] == '#' || text[0] == '[') return false;
  // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c".
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return false;
  key = Trim(text.substr(0, equals));
  value = Trim(text.substr(equals + 1));
  return true;
}

std::string Unquote(const std::string& value) {
  // The size test keeps a lone quote character from being taken as both ends of a pair.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// The value as written: in double quotes when reading would change it otherwise (blanks at either
// end are trimmed, one pair of surrounding quotes is dropped), so that every value reads back.
std::string Quoted(const std::string& value) {
  // A value of "x" that includes its quotes gets a second pair, and Unquote later drops just the
  // outer one.
  if (Trim(value) == value && Unquote(value) == value) return value;
  return "\"" + value + "\"";
}

}  // namespace

BOOL CProfileFile::Load(const char* path) {
  // Cleared before reading, so a failed Load leaves no lines from an earlier file.
  m_lines.clear();
  std::string content;
  if (!path || !ReadSmallFile(path, kMaxBytes, content)) return FALSE;
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) {
    // getline splits at the line feed and leaves the carriage return of a CRLF ending. Save then
    // ends every line with a line feed alone.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    m_lines.push_back(line);
  }
  return TRUE;
}

BOOL CProfileFile::Save(const char* path) const {
  if (!path || !*path) return FALSE;
  std::string content;
  for (const std::string& line : m_lines) content += line + "\n";
  return WriteFileAtomically(path, content) ? TRUE : FALSE;
}

// range.end is exclusive: it is the next header's index, or the line count for the last section. A
// later section with the same name is not searched.
bool CProfileFile::FindSection(const std::string& section, Range& range) const {
  std::string name;
  for (size_t i = 0; i < m_lines.size(); ++i) {
    if (!SectionName(m_lines[i], name) || !EqualNoCase(name, section)) continue;
    range.header = i;
    range.end = i + 1;
    while (range.end < m_lines.size() && !SectionName(m_lines[range.end], name)) ++range.end;
    return true;
  }
  return false;
}

bool CProfileFile::FindKey(const Range& range, const std::string& key, size_t& line) const {
  std::string name, value;
  for (size_t i = range.header + 1; i < range.end; ++i) {
    if (KeyValue(m_lines[i], name, value) && EqualNoCase(name, key)) {
      line = i;
      return true;
    }
  }
  return false;
}

BOOL CProfileFile::GetString(const char* section, const char* key, CString& value) const {
  if (!section || !key) return FALSE;
  Range range{};
  size_t line = 0;
  // On failure the caller's value is left untouched, so it can hold a default beforehand.
  if (!FindSection(Trim(section), range) || !FindKey(range, Trim(key), line)) return FALSE;
  std::string name, raw;
  KeyValue(m_lines[line], name, raw);
  value = Unquote(raw);
  return TRUE;
}

BOOL CProfileFile::SetString(const char* section, const char* key, const char* value) {
  if (!section || !key || !value) return FALSE;
  const std::string sectionName = Trim(section);
  const std::string keyName = Trim(key);
  const std::string text = value;
  // Refuses names that would parse differently when read back, and line breaks, which would split
  // the entry in two. An '=' in the value is fine, since only the first one splits.
  if (sectionName.empty() || keyName.empty() || HasLineBreak(sectionName) || HasLineBreak(keyName) ||
      HasLineBreak(text) || sectionName.find(']') != std::string::npos ||
      keyName.find('=') != std::string::npos || keyName[0] == '[' || keyName[0] == ';' || keyName[0] == '#') {
    return FALSE;
  }
  const std::string entry = keyName + "=" + Quoted(text);
  Range range{};
  if (!FindSection(sectionName, range)) {
    // Puts a blank line before the new section unless the text is empty or already ends with one.
    if (!m_lines.empty() && !Trim(m_lines.back()).empty()) m_lines.emplace_back();
    m_lines.push_back("[" + sectionName + "]");
    m_lines.push_back(entry);
    return TRUE;
  }
  size_t line = 0;
  if (FindKey(range, keyName, line)) {
    // The whole line is replaced, so the key takes the caller's spelling and any spacing around
    // '=' is lost.
    m_lines[line] = entry;
    return TRUE;
  }
  // After the section's last non-blank line, so that a blank line before the next section stays.
  size_t insert = range.end;
  while (insert > range.header + 1 && Trim(m_lines[insert - 1]).empty()) --insert;
  // With the header at 0, a key at 1, a blank at 2 and range.end 3, the entry goes in at 2. In a
  // section of blanks only, it lands right below the header.
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insert), entry);
  return TRUE;
}

BOOL CProfileFile::RemoveKey(const char* section, const char* key) {
  if (!section || !key) return FALSE;
  Range range{};
  size_t line = 0;
  if (!FindSection(Trim(section), range) || !FindKey(range, Trim(key), line)) return FALSE;
  // If the key occurs again further down the section, that entry is the one found from now on.
  m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(line));
  return TRUE;
}

BOOL CProfileFile::RemoveSection(const char* section) {
  if (!section) return FALSE;
  Range range{};
  if (!FindSection(Trim(section), range)) return FALSE;
  // Everything up to the next header goes, including blank lines and comments placed just above
  // that header.
  m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(range.header),
                m_lines.begin() + static_cast<std::ptrdiff_t>(range.end));
  return TRUE;
}
