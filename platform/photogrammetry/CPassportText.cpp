/*
 * Turns line-based "Key = value" text into typed values and back. Read checks the header and fills
 * a sorted map of raw strings; the getters convert a value only when asked, so a malformed number
 * shows up there and not in Read. Writing uses a separate list of finished lines: Begin starts it,
 * the setters append to it, and Write saves it. The two sides share no data, so a passport just
 * read has nothing to write until its values are set again.
 */
#include "platform/photogrammetry/CPassportText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/CLocaleScope.h"
#include "platform/mfc/SmallFile.h"

namespace fenx {

namespace {

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  // A non-blank character exists here, so find_last_not_of cannot return npos.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Accepts the text only when all of it is one number: "12.5mm" stops at the 'm' and fails. The
// output keeps its old value on failure.
bool ParseDouble(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod_l sets errno on overflow but does not clear it on success, so a leftover ERANGE would
  // reject a good number.
  errno = 0;
  // Passport files always use a decimal point, whatever locale the program has set.
  const double parsed = strtod_l(text.c_str(), &end, CLocaleScope::CLocale());
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

}  // namespace

// Seventeen significant digits tell any two doubles apart: 0.1 is written as 0.10000000000000001.
// The longest result has about 24 characters and fits the buffer.
std::string ExactNumber(double value) {
  char buffer[40];
  const CLocaleScope decimalPoint;
  std::snprintf(buffer, sizeof(buffer), "%.17g", value);
  return buffer;
}

// After a failure the object may hold part of the file, so its values count only when this returns
// true.
bool CPassportText::Read(const std::string& path, const std::string& magic, int maxVersion) {
  m_Values.clear();
  std::string content;
  if (!ReadSmallFile(path, kMaxBytes, content)) return false;
  std::istringstream in(content);
  std::string line;
  if (!std::getline(in, line)) return false;
  std::istringstream header(line);
  std::string word, versionText, rest;
  // The last extraction must fail: a fourth word on the first line makes the header invalid.
  if (!(header >> word >> versionText >> m_Kind) || word != magic || (header >> rest)) return false;
  double version = 0.0;
  // Parsing as a double lets "2.0" pass as 2 and stops "1.5"; the upper bound also keeps the cast
  // below within int.
  if (!ParseDouble(versionText, version) || version != std::floor(version) || version < 1 ||
      version > maxVersion) {
    return false;
  }
  m_Version = static_cast<int>(version);
  bool ended = false;
  while (std::getline(in, line)) {
    // Trimming also removes the '\r' that getline leaves on files with Windows line ends.
    const std::string trimmed = Trim(line);
    if (ended) {
      if (!trimmed.empty()) return false;  // nothing but blank lines after END
      continue;
    }
    if (trimmed.empty() || trimmed[0] == '#') continue;
    if (trimmed == "END") {
      ended = true;
    } else if (!ParseLine(trimmed)) {
      return false;
    }
  }
  return ended;
}

bool CPassportText::ParseLine(const std::string& line) {
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  const std::string key = Trim(line.substr(0, equals));
  if (key.empty() || key.find_first_of(" \t") != std::string::npos) return false;
  // Only the first '=' splits, so "A = b=c" has the value "b=c". emplace refuses a key already
  // present, which makes Read fail on duplicates.
  return m_Values.emplace(key, Trim(line.substr(equals + 1))).second;
}

bool CPassportText::Text(const std::string& key, std::string& value) const {
  const auto found = m_Values.find(key);
  if (found == m_Values.end()) return false;
  value = found->second;
  return true;
}

bool CPassportText::Number(const std::string& key, double& value) const {
  std::string text;
  return Text(key, text) && ParseDouble(text, value);
}

bool CPassportText::Integer(const std::string& key, int& value) const {
  double number = 0.0;
  // The limit is symmetric, so -2147483648 is refused although an int could hold it.
  if (!Number(key, number) || number != std::floor(number) || std::abs(number) > 2147483647.0) return false;
  value = static_cast<int>(number);
  return true;
}

bool CPassportText::Numbers(const std::string& key, size_t count, std::vector<double>& values) const {
  std::string text;
  if (!Text(key, text)) return false;
  std::istringstream in(text);
  std::vector<double> parsed;
  std::string word;
  while (in >> word) {
    double value = 0.0;
    if (!ParseDouble(word, value)) return false;
    parsed.push_back(value);
  }
  // The count must match exactly, and the caller's vector is replaced only after every word has
  // parsed.
  if (parsed.size() != count) return false;
  values = parsed;
  return true;
}

CPassportText CPassportText::Section(const std::string& prefix) const {
  CPassportText section;
  section.m_Kind = m_Kind;
  section.m_Version = m_Version;
  // The map is sorted, so the matching keys form one run starting at lower_bound. "Band0." takes
  // "Band0.FocalLength" but not "Band01.FocalLength".
  for (auto it = m_Values.lower_bound(prefix);
       it != m_Values.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
    section.m_Values.emplace(it->first.substr(prefix.size()), it->second);
  }
  return section;
}

void CPassportText::AppendSection(const std::string& prefix, const CPassportText& section) {
  if (section.m_Unreadable) m_Unreadable = true;
  for (const std::string& line : section.m_Lines) {
    // Comment lines are left out because a prefix before the '#' would turn them into lines that
    // Read rejects.
    if (!line.empty() && line[0] != '#') m_Lines.push_back(prefix + line);
  }
}

void CPassportText::Begin(const std::string& magic, int version, const std::string& kind) {
  // Replaces all earlier lines, so anything set before Begin is lost.
  m_Lines.assign(1, magic + " " + std::to_string(version) + " " + kind);
  m_Unreadable = false;
}

void CPassportText::Comment(const std::string& text) { m_Lines.push_back("# " + text); }

void CPassportText::SetText(const std::string& key, const std::string& value) {
  // A line break would end the value early; a passport's texts are one line each.
  std::string oneLine = value;
  for (char& c : oneLine) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  m_Lines.push_back(key + " = " + Trim(oneLine));
}

void CPassportText::SetNumber(const std::string& key, double value) {
  // The line is still added; the flag is what makes Write refuse the whole passport.
  if (!std::isfinite(value)) m_Unreadable = true;
  m_Lines.push_back(key + " = " + ExactNumber(value));
}

void CPassportText::SetInteger(const std::string& key, int value) {
  m_Lines.push_back(key + " = " + std::to_string(value));
}

void CPassportText::SetNumbers(const std::string& key, const std::vector<double>& values) {
  std::string line = key + " =";
  for (double v : values) {
    if (!std::isfinite(v)) m_Unreadable = true;
    line += " " + ExactNumber(v);
  }
  m_Lines.push_back(line);
}

bool CPassportText::Write(const std::string& path) const {
  if (path.empty() || m_Unreadable) return false;
  // Saving a passport never creates folders.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // With an error code, is_directory returns false on failure instead of throwing. An empty folder
  // means the current directory and needs no check.
  std::error_code ec;
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) return false;
  std::string content;
  for (const std::string& line : m_Lines) content += line + '\n';
  content += "END\n";
  return WriteFileAtomically(path, content);
}

}  // namespace fenx
