// How the library's area runs of a reconstruction report to the application: their log lines go
// to the run (CReconstructionRun::AddLibraryLine), a tile finished on the reporting thread to the
// dialog's viewer, and a cancel is the dialog's abort flag. The library calls it off the
// user-interface thread (LibraryCall.h); what touches the run or a window is run on that thread,
// the library waiting.
#pragma once

#include <functional>
#include <string>

#include "engine/reconstruction/CRunFeedback.h"

class CReconstructionFeedback : public CRunFeedback {
 public:
  // lines: receives each log line on the user-interface thread; showTile: each finished tile's
  // file, there too (may be empty); abortFlag: 1 = abort (may be null).
  CReconstructionFeedback(std::function<void(const std::string&)> lines,
                          std::function<void(const std::string&)> showTile, const int* abortFlag);

  void Progress(int done, int total) override;
  void LogLine(const std::string& line) override;
  bool Cancelled() const override;
  void TileResult(const TileReport& report) override;

 private:
  std::function<void(const std::string&)> m_Lines;
  std::function<void(const std::string&)> m_ShowTile;
  const int* m_AbortFlag;
};
