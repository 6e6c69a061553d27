// How a run of the area reconstructor reports to its caller and learns that it is to stop: one
// interface, free of any window toolkit, that a program implements once and adapts to its windows.
// The callbacks of the set-up (LogFunc, ProgressFunc, UpdateCloudFunc, TileResultFunc and the abort
// flag) reach the same points through CCallbackFeedback, for callers that give those.
//
// Threads: the reconstructor calls Progress, LogLine and TileResult only on the caller's thread (the
// reporting thread of a tile loop); Progress comes while the loop holds its tile-start section
// (TileLoop.h), so it must not wait for a tile thread. Cancelled may be called from any tile thread
// at once.
//
// Cancel: once Cancelled answers true no further tile starts, and a tile that ends while it does
// counts as cancelled. A cancel leaves behind the files of the tiles that were written before it;
// a tile cut short leaves neither its files nor a .skip marker, so that a later run does it again;
// the run's results (GetResults) count what ended and are not a success. Tiles already running end
// through their pipelines' own tests of the set-up's abort flag, between their steps.
#pragma once

#include <string>

// A tile whose output a loop reports.
struct TileReport {
  const char* path = "";    // the tile's output file
  int tileNumber = 0;       // 1-based, as the loop numbers its tiles in reports
  int tileCount = 0;        // tiles laid over the area
  int threadIndex = 0;      // the thread that made it (0 where the loop does not tell)
  int reportingThread = 0;  // the loop's reporting thread (0 where the loop does not tell)
  int points = 0;           // 3-D points of the tile
  bool pointsText = false;  // the loop also reports the points as a text ("%d points found on tile %d/%d")
};

class CRunFeedback {
 public:
  virtual ~CRunFeedback() = default;

  // The tiles started so far and the tiles laid.
  virtual void Progress(int done, int total) = 0;
  // One line of the area's log ("Area <name>: ..."), already written to the library's log.
  virtual void LogLine(const std::string& line) = 0;
  virtual bool Cancelled() const = 0;
  // A finished tile's output.
  virtual void TileResult(const TileReport& report) = 0;
};
