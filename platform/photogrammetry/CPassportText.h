// The text layout shared by the passport files (see docs/camera-passports.md): a first line
// "<magic> <version> <kind>", then "Key = value" lines (blank lines and lines starting with '#'
// are ignored), and a last line "END", without which a file counts as truncated.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fenx {

class CPassportText {
 public:
  // Reads a whole file. Fails (false) when it cannot be read, the first line is not the magic
  // word followed by a whole version number and a kind, the version is above maxVersion, a line
  // is neither a comment nor "Key = value", a key repeats, or no "END" line closes the file.
  // Only a regular file of at most kMaxBytes is read (a FIFO or a link to a device is not).
  bool Read(const std::string& path, const std::string& magic, int maxVersion);
  // A passport holds a few dozen values; a larger file is none.
  static constexpr std::uintmax_t kMaxBytes = 1u << 20;
  // The kind word of the first line of a file read, e.g. "BCC".
  const std::string& Kind() const { return m_Kind; }
  int Version() const { return m_Version; }

  // Values by key; each returns false when the key is missing or its value does not parse whole
  // (numbers must be finite).
  bool Text(const std::string& key, std::string& value) const;
  bool Number(const std::string& key, double& value) const;
  bool Integer(const std::string& key, int& value) const;
  bool Numbers(const std::string& key, size_t count, std::vector<double>& values) const;
  // The values whose keys start with prefix, with the prefix taken off (for "Band0.FocalLength").
  CPassportText Section(const std::string& prefix) const;

  // Writing: the first line, then values in the order given; Write adds "END" and replaces the
  // file through a temporary file, so that a failed write leaves no partial passport behind.
  // A number that is not finite cannot be read back: Write then fails and writes nothing.
  void Begin(const std::string& magic, int version, const std::string& kind);
  void Comment(const std::string& text);
  void SetText(const std::string& key, const std::string& value);
  void SetNumber(const std::string& key, double value);
  void SetInteger(const std::string& key, int value);
  void SetNumbers(const std::string& key, const std::vector<double>& values);
  // Appends the value lines of `section` (written with Begin omitted) with prefix before each key.
  void AppendSection(const std::string& prefix, const CPassportText& section);
  bool Write(const std::string& path) const;

 private:
  bool ParseLine(const std::string& line);

  std::string m_Kind;
  int m_Version = 0;
  std::map<std::string, std::string> m_Values;
  std::vector<std::string> m_Lines;  // for writing
  bool m_Unreadable = false;         // a number set was not finite
};

// Formats a double so that reading it back gives the same value.
std::string ExactNumber(double value);

}  // namespace fenx
