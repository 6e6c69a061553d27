// Profile (INI) files beside polydata files: "[section]" lines followed by "key=value" lines.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quivane::clouds {

// Reads and writes the small profile files that record the offset and bounds of a polydata file
// (extension "vtw"). Sections and keys keep their order; names compare without regard to ASCII
// case, as Windows profile functions compare them. Numbers are written "%lf" in the C locale
// (fixed notation, six decimals) and read in the C locale. One object per thread.
class CProfileFile {
 public:
  // Opens the file as given; a missing or unreadable file gives an empty profile.
  explicit CProfileFile(std::filesystem::path path);

  void SetDouble(const std::string& section, const std::string& key, double value);
  // The key's value read as a number; `fallback` when the key is missing or holds no number.
  double GetDouble(const std::string& section, const std::string& key, double fallback) const;
  // True when the key exists.
  bool Has(const std::string& section, const std::string& key) const;

  // Writes the whole profile (to a temporary name, then renamed); false when that fails.
  bool Save() const;

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  const std::string* Find(const std::string& section, const std::string& key) const;

  std::filesystem::path m_path;
  std::vector<Section> m_sections;
};

}  // namespace quivane::clouds
