// The trace a tile run leaves while its pairs go through the stages: the lines of the thread's
// timing file, and the drawing refreshes and message pumping of the reporting thread.
//
// Timing lines are "<step> - <seconds> sec" with the seconds since the previous step line (the
// first one since the tile's start, later ones since the last ResetStep when that came later); the
// tile and pair end lines count from the tile's start. Without a timing
// file nothing is written.
//
// Only the reporting thread (the caller's user-interface thread) refreshes the drawing and pumps
// messages; on any other thread Refresh and Pump do nothing.
//
// Thread safety: one object per tile run, used by the thread that runs the tile.
#pragma once

#include <cstdint>
#include <cstdio>

struct TileContext;
struct TileDrawingQueue;
struct TileTask;

class CTileTrace {
 public:
  // file: the thread's timing file or null. tileStartTicks: cv::getTickCount() at the tile's start.
  // queue: the tile loop's rectangles that a refresh shows on `drawing` (null: no refresh).
  CTileTrace(FILE* file, int64_t tileStartTicks, bool reporting, TileDrawingQueue* queue, uint64_t drawing);
  // The trace of a tile task of the loop whose context the task's pipeline received.
  static CTileTrace ForTask(const TileContext& context, const TileTask& task);

  // "<label> - %lf sec" with the seconds since the previous step.
  void Step(const char* label);
  // Restarts the step clock without writing a line.
  void ResetStep();
  // A free line, printf-formatted (the caller gives the newline).
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Seconds since the tile started.
  double TileSeconds() const;

  // On the reporting thread: shows rectangles that other threads lit and pumps messages.
  void Refresh() const;
  // On the reporting thread: pumps messages.
  void Pump() const;
  bool IsReporting() const { return m_Reporting; }

 private:
  FILE* m_File;
  int64_t m_TileStart;
  int64_t m_StepStart;
  bool m_Reporting;
  TileDrawingQueue* m_Queue;
  uint64_t m_Drawing;
};
