#include "app/products/reconstruction/CReconstructionFeedback.h"

#include <utility>

#include "app/products/common/OffGuiThread.h"
#include "engine/reconstruction/SharedFlag.h"

CReconstructionFeedback::CReconstructionFeedback(std::function<void(const std::string&)> lines,
                                                 std::function<void(const std::string&)> showTile,
                                                 const int* abortFlag)
    : m_Lines(std::move(lines)), m_ShowTile(std::move(showTile)), m_AbortFlag(abortFlag) {}

// The area's progress bar follows the library's progress control; the counts add nothing.
void CReconstructionFeedback::Progress(int, int) {}

void CReconstructionFeedback::LogLine(const std::string& line) {
  if (m_Lines) CallOnGuiThread([this, &line] { m_Lines(line); });
}

bool CReconstructionFeedback::Cancelled() const { return ReadSharedFlag(m_AbortFlag) == 1; }

// Only tiles of the reporting thread are shown: the viewer keeps pace with the run's own thread.
void CReconstructionFeedback::TileResult(const TileReport& report) {
  if (!m_ShowTile || report.threadIndex != report.reportingThread || !report.path) return;
  const std::string path = report.path;
  CallOnGuiThread([this, &path] { m_ShowTile(path); });
}
