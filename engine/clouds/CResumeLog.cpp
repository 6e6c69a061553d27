#include "engine/clouds/CResumeLog.h"

#include <cstring>
#include <system_error>

namespace quivane::clouds {

CResumeLog::State CResumeLog::Read() const {
  State state;
  if (m_path.empty()) return state;
  std::FILE* file = std::fopen(m_path.c_str(), "r");
  if (file == nullptr) return state;
  char line[1024];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    int tile = 0;
    int consumed = 0;
    if (std::sscanf(line, "%d%n", &tile, &consumed) != 1) continue;
    if (tile >= state.highest) {
      state.highest = tile;
      state.highestFinished = std::strstr(line + consumed, " - ") != nullptr;
    }
  }
  std::fclose(file);
  return state;
}

bool CResumeLog::Exists() const {
  std::error_code ec;
  return !m_path.empty() && std::filesystem::exists(m_path, ec);
}

void CResumeLog::Remove() const {
  std::error_code ec;
  if (!m_path.empty()) std::filesystem::remove(m_path, ec);
}

void CResumeLog::BeginBlock(int tile) {
  EndBlock(nullptr);
  if (m_path.empty()) return;
  m_file = std::fopen(m_path.c_str(), "a+");
  if (m_file == nullptr) return;
  std::fprintf(m_file, "\n%d", tile);
  std::fflush(m_file);  // a crash inside the block leaves its number alone on the line
}

void CResumeLog::EndBlock(const char* outcome) {
  if (m_file == nullptr) return;
  if (outcome != nullptr) std::fputs(outcome, m_file);
  std::fclose(m_file);
  m_file = nullptr;
}

}  // namespace quivane::clouds
