// The run feedback of the set-up's C callbacks.
#include "engine/reconstruction/CCallbackFeedback.h"

#include <cstdio>

#include "engine/reconstruction/SharedFlag.h"

// Passes run events straight to the callbacks on the calling thread; texts go out as local copies,
// so a callback may change them but must not keep the pointer after it returns.
void CCallbackFeedback::Progress(int done, int total) {
  if (m_Callbacks.progress) m_Callbacks.progress(done, total);
}

void CCallbackFeedback::LogLine(const std::string& line) {
  if (!m_Callbacks.log) return;
  std::string text = line;  // the callback takes a writable text
  m_Callbacks.log(text.data());
}

bool CCallbackFeedback::Cancelled() const { return ReadSharedFlag(m_Callbacks.cancel) == 1; }

void CCallbackFeedback::TileResult(const TileReport& report) {
  if (!m_Callbacks.updateCloud) return;
  std::string path = report.path;
  m_Callbacks.updateCloud(path.data(), report.tileNumber, report.tileCount, report.threadIndex,
                          report.reportingThread);
  // The cloud update has already gone out, so the text follows it for the same tile.
  if (!m_Callbacks.tileResult || !report.pointsText) return;
  char message[1024] = {};
  // 1200 points on tile 3 of 8 give "1200 points found on tile 3/8".
  std::snprintf(message, sizeof(message), "%d points found on tile %d/%d", report.points, report.tileNumber,
                report.tileCount);
  m_Callbacks.tileResult(message);
}
