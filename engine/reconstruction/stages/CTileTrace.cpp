// The trace a tile run leaves while its pairs go through the stages.
#include "engine/reconstruction/stages/CTileTrace.h"

#include <cstdarg>
#include <opencv2/core/utility.hpp>

#include "engine/reconstruction/TileLoop.h"
#include "platform/tools/GRV_PumpMessages.h"

// Writes elapsed-time lines for one tile and keeps the user interface responsive while it runs.
// Both clocks start at the same tick: Step reads the step clock and restarts it, while TileSeconds
// reads the tile clock, which stays fixed. Refresh and Pump act only when the reporting flag is
// set, so stages can call them from whichever thread they run on.
CTileTrace::CTileTrace(FILE* file, int64_t tileStartTicks, bool reporting, TileDrawingQueue* queue,
                       uint64_t drawing)
    : m_File(file),
      m_TileStart(tileStartTicks),
      m_StepStart(tileStartTicks),
      m_Reporting(reporting),
      m_Queue(queue),
      m_Drawing(drawing) {}

CTileTrace CTileTrace::ForTask(const TileContext& context, const TileTask& task) {
  return CTileTrace(task.timingFile, task.startTicks, task.isReportingThread, context.drawingQueue,
                    context.drawing);
}

void CTileTrace::Step(const char* label) {
  // The time is taken before the write, so the cost of writing this line counts towards the next
  // step.
  const int64_t now = cv::getTickCount();
  if (m_File)
    std::fprintf(m_File, "%s - %lf sec\n", label,
                 static_cast<double>(now - m_StepStart) / cv::getTickFrequency());
  m_StepStart = now;
}

void CTileTrace::ResetStep() { m_StepStart = cv::getTickCount(); }

void CTileTrace::Line(const char* format, ...) {
  if (!m_File) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(m_File, format, args);
  va_end(args);
}

double CTileTrace::TileSeconds() const { return SecondsSince(m_TileStart); }

void CTileTrace::Refresh() const {
  if (!m_Reporting) return;
  if (m_Queue)
    RefreshDrawing(*m_Queue, m_Drawing);
  else
    GRV_PumpMessages();
}

void CTileTrace::Pump() const {
  if (m_Reporting) GRV_PumpMessages();
}
