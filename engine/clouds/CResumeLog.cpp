#include "engine/clouds/CResumeLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/SmallFile.h"

namespace quivane::clouds {

namespace {

CResumeLog::RecordedHook recordedHook = nullptr;

constexpr std::string_view kInputsPrefix = "inputs ";
constexpr std::string_view kInputPrefix = "input ";
constexpr std::string_view kPartialPrefix = "partial ";
constexpr std::string_view kDone = " - done";

// Outcomes of a block whose computation ended: the block need not run again. A failed reopen
// comes before the computation, so that block runs again.
constexpr std::string_view kComputedOutcomes[] = {kDone, " - not enough points", " - failed"};
constexpr std::string_view kOtherOutcomes[] = {" - unable to reopen dsm file",
                                               " - unable to reopen dtm file"};

// The log opened for appending (created when missing, as a log that is never read for a resume is),
// only when it is a file and not a link: a link found under the log's name, put there before the run
// or since Start replaced it with a new file of ours, is not written through.
std::FILE* OpenForAppending(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) return nullptr;
  struct stat file {};
  std::FILE* opened =
      ::fstat(descriptor, &file) == 0 && S_ISREG(file.st_mode) ? ::fdopen(descriptor, "a+") : nullptr;
  if (opened == nullptr) ::close(descriptor);
  return opened;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A non-negative decimal int at the start of `text` (no sign, no blanks), in range; `rest` is what
// follows it.
bool ParseCount(std::string_view text, int& value, std::string_view& rest) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return false;
  rest = text.substr(static_cast<size_t>(end - text.data()));
  return true;
}

// One block line: "<tile>" or "<tile><outcome>".
bool ParseBlockLine(std::string_view line, int& tile, bool& computed) {
  std::string_view outcome;
  if (!ParseCount(line, tile, outcome)) return false;
  computed = false;
  if (outcome.empty()) return true;
  for (std::string_view known : kComputedOutcomes) {
    if (outcome == known) return computed = true;
  }
  for (std::string_view known : kOtherOutcomes) {
    if (outcome == known) return true;
  }
  return false;
}

std::string DoneLine(const char* step) { return std::string(step) + std::string(kDone); }

}  // namespace

CResumeLog::State CResumeLog::Read() const {
  State state;
  if (m_path.empty()) return state;
  // Only the log's own file: a FIFO at its name would block the run, a link to a device never end.
  std::error_code error;
  if (std::filesystem::symlink_status(m_path, error).type() != std::filesystem::file_type::regular)
    return state;
  // Read whole within a bound: a sparse file of gigabytes at the log's name would otherwise be read
  // line by line into memory for minutes.
  if (std::filesystem::file_size(m_path, error) > kMaxBytes && !error) {
    state.unread = "it is larger than " + std::to_string(kMaxBytes >> 20) + " MB";
    return state;
  }
  std::string content;
  if (!ReadSmallFile(m_path, kMaxBytes, content)) return state;
  std::istringstream file(content);
  int declaredInputs = -1;
  std::string text;
  while (std::getline(file, text)) {
    const std::string_view line(text);
    int tile = 0;
    bool computed = false;
    if (line.empty()) continue;
    if (StartsWith(line, kInputsPrefix)) {
      std::string_view rest;
      const bool first = declaredInputs < 0 && state.highest < 0;
      if (!first || !ParseCount(line.substr(kInputsPrefix.size()), declaredInputs, rest) || !rest.empty())
        return State();
    } else if (StartsWith(line, kInputPrefix)) {
      if (declaredInputs < 0 || state.highest >= 0 || !state.partial.empty()) return State();
      state.inputs.emplace_back(line);
    } else if (StartsWith(line, kPartialPrefix)) {
      const std::string_view name = line.substr(kPartialPrefix.size());
      if (declaredInputs < 0 || state.highest >= 0 || !state.partial.empty() || name.empty()) return State();
      state.partial = std::string(name);
    } else if (ParseBlockLine(line, tile, computed)) {
      if (tile >= state.highest) {  // a block run again by a resume: its last line counts
        state.highest = tile;
        state.highestFinished = computed;
      }
    } else if (line == DoneLine(kFinishing)) {
      state.finishingDone = true;
    } else if (line == DoneLine(kOverviews)) {
      state.overviewsDone = true;
    } else {
      return State();
    }
  }
  if (declaredInputs < 0 || state.inputs.size() != static_cast<size_t>(declaredInputs)) return State();
  state.valid = true;
  return state;
}

std::vector<std::string> CResumeLog::DescribeInputs(const std::vector<std::filesystem::path>& inputs) {
  std::vector<std::string> lines;
  lines.reserve(inputs.size());
  for (const std::filesystem::path& input : inputs) {
    const std::string path = input.string();
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || path.find_first_of("\r\n") != std::string::npos) {
      lines.emplace_back("input ?");  // never written, so never matched
      continue;
    }
    const long long modified =
        static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
    lines.push_back(std::string(kInputPrefix) + std::to_string(static_cast<long long>(status.st_size)) + ' ' +
                    std::to_string(modified) + ' ' + path);
  }
  return lines;
}

bool CResumeLog::Exists() const {
  std::error_code ec;
  return !m_path.empty() && std::filesystem::exists(m_path, ec);
}

void CResumeLog::Remove() const {
  std::error_code ec;
  if (!m_path.empty()) std::filesystem::remove(m_path, ec);
}

bool CResumeLog::Start(const std::vector<std::string>& inputLines, const std::string& partial) {
  EndBlock(nullptr);
  if (m_path.empty()) return true;
  std::string text = std::string(kInputsPrefix) + std::to_string(inputLines.size());
  for (const std::string& line : inputLines) text += "\n" + line;
  if (!partial.empty()) text += "\n" + std::string(kPartialPrefix) + partial;
  // A new file of ours replaces whatever stood under the log's name, a link too.
  const bool ok = WriteFileAtomically(m_path.string(), text);
  if (!ok) Remove();  // a partial list would match no run; no list at all says the same plainly
  return ok;
}

void CResumeLog::BeginBlock(int tile) {
  EndBlock(nullptr);
  if (m_path.empty()) return;
  m_file = OpenForAppending(m_path);
  if (m_file == nullptr) return;
  m_tile = tile;
  std::fprintf(m_file, "\n%d", tile);
  std::fflush(m_file);  // a crash inside the block leaves its number alone on the line
}

void CResumeLog::EndBlock(const char* outcome) {
  if (m_file == nullptr) return;
  if (outcome != nullptr) std::fputs(outcome, m_file);
  std::fclose(m_file);
  m_file = nullptr;
  if (outcome != nullptr && recordedHook != nullptr) recordedHook(std::to_string(m_tile) + outcome);
}

void CResumeLog::SetRecordedHook(RecordedHook hook) { recordedHook = hook; }

bool CResumeLog::RecordDone(const char* step) {
  EndBlock(nullptr);
  if (m_path.empty()) return true;
  std::FILE* file = OpenForAppending(m_path);
  if (file == nullptr) return false;
  bool ok = std::fprintf(file, "\n%s", DoneLine(step).c_str()) > 0;
  ok = std::fflush(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (ok && recordedHook != nullptr) recordedHook(DoneLine(step));
  return ok;
}

}  // namespace quivane::clouds
