/*
 * Serialises fields through an archive into a memory file and returns them as a string, which a
 * test can then write to disk as a fixture.
 */
#include "app/project/tests/ArchiveBytes.h"

#include <fstream>

namespace ladrimo::testing {

ArchiveBytes::ArchiveBytes() : m_archive(new CArchive(&m_file, CArchive::store)) {}

ArchiveBytes::~ArchiveBytes() { delete m_archive; }

std::string ArchiveBytes::Bytes() {
  // Fields may still wait in the archive's buffer.
  m_archive->Flush();
  const std::vector<BYTE>& bytes = m_file.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace ladrimo::testing
