#include "app/project/tests/ArchiveBytes.h"

#include <fstream>

#include "app/project/ProjectMessageBox.h"

namespace ladrimo::testing {

ArchiveBytes::ArchiveBytes() : m_archive(new CArchive(&m_file, CArchive::store)) {}

ArchiveBytes::~ArchiveBytes() { delete m_archive; }

std::string ArchiveBytes::Bytes() {
  m_archive->Flush();
  const std::vector<BYTE>& bytes = m_file.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

std::vector<std::string> g_texts;
int g_answer = IDYES;

int Record(const char* text, UINT flags) {
  g_texts.emplace_back(text ? text : "");
  return (flags & MB_TYPEMASK) == MB_YESNO || (flags & MB_TYPEMASK) == MB_YESNOCANCEL ? g_answer : IDOK;
}

}  // namespace

MessageBoxRecorder::MessageBoxRecorder(int answer) {
  g_texts.clear();
  g_answer = answer;
  SetProjectMessageBoxHandler(&Record);
}

MessageBoxRecorder::~MessageBoxRecorder() { SetProjectMessageBoxHandler(nullptr); }

const std::vector<std::string>& MessageBoxRecorder::Texts() const { return g_texts; }

}  // namespace ladrimo::testing
