/*
 * Holds a profile in memory as an ordered list of sections, each with its ordered key and value
 * texts. The constructor parses the file once, SetDouble changes only the list, and nothing
 * reaches the disk until Save writes it all out. Has and GetDouble both look keys up through Find,
 * and a value stays text until GetDouble converts it.
 */
#include "engine/clouds/CProfileFile.h"

#include <strings.h>

#include <cstdio>
#include <fstream>

#include "engine/clouds/CBinaryWriter.h"
#include "platform/mfc/CLocaleScope.h"

namespace quivane::clouds {

namespace {

bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string Trimmed(const std::string& text) {
  // The "\r" is stripped too, so files with Windows line ends parse alike.
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

CProfileFile::CProfileFile(std::filesystem::path path) : m_path(std::move(path)) {
  std::ifstream in(m_path);
  std::string line;
  while (std::getline(in, line)) {
    line = Trimmed(line);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      m_sections.push_back({Trimmed(line.substr(1, line.size() - 2)), {}});
      continue;
    }
    const size_t equals = line.find('=');
    // Lines without "=" and lines before the first section are dropped, so a later Save does not
    // write them back. Only the first "=" splits: "a=b=c" gives key "a" and value "b=c".
    if (equals == std::string::npos || m_sections.empty()) continue;
    m_sections.back().entries.emplace_back(Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)));
  }
}

void CProfileFile::SetDouble(const std::string& section, const std::string& key, double value) {
  // Ample for "%lf": the largest double takes 309 digits before the point.
  char text[512];
  {
    CLocaleScope cLocale;
    std::snprintf(text, sizeof text, "%lf", value);
  }
  Section* target = nullptr;
  for (Section& existing : m_sections) {
    if (SameName(existing.name, section)) target = &existing;
  }
  if (target == nullptr) {
    m_sections.push_back({section, {}});
    // Taken after push_back, which may move the sections.
    target = &m_sections.back();
  }
  for (auto& entry : target->entries) {
    if (SameName(entry.first, key)) {
      entry.second = text;
      return;
    }
  }
  target->entries.emplace_back(key, text);
}

// The pointer refers into m_sections, so use it before the profile changes.
const std::string* CProfileFile::Find(const std::string& section, const std::string& key) const {
  for (const Section& existing : m_sections) {
    if (!SameName(existing.name, section)) continue;
    for (const auto& entry : existing.entries) {
      if (SameName(entry.first, key)) return &entry.second;
    }
  }
  return nullptr;
}

bool CProfileFile::Has(const std::string& section, const std::string& key) const {
  return Find(section, key) != nullptr;
}

double CProfileFile::GetDouble(const std::string& section, const std::string& key, double fallback) const {
  const std::string* text = Find(section, key);
  if (text == nullptr) return fallback;
  char* end = nullptr;
  const double value = strtod_l(text->c_str(), &end, CLocaleScope::CLocale());
  // Nothing converted means no number. Trailing text is ignored: "12.5 m" reads as 12.5.
  return end == text->c_str() ? fallback : value;
}

bool CProfileFile::Save() const {
  std::string text;
  for (const Section& section : m_sections) {
    text += "[" + section.name + "]\n";
    for (const auto& entry : section.entries) text += entry.first + "=" + entry.second + "\n";
  }
  CBinaryWriter writer;
  if (!writer.Open(m_path)) return false;
  writer.WriteBytes(text.data(), text.size());
  return writer.Commit();
}

}  // namespace quivane::clouds
