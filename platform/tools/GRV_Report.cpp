/*
 * Collects rows in one process-wide report and turns them into text when it is built. The
 * functions that add a title or value finish a ReportRow first and hand it to AddRow, which holds
 * the lock just for the append. Layout waits until GRV_ReportBuild, because the padding of a label
 * depends on the longest label up to the next title.
 */
#include "platform/tools/GRV_Report.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/mfc/AtomicFile.h"
#include "platform/tools/GRV_System.h"
#include "platform/tools/GRV_Timer.h"

namespace {

// A title uses the label alone. In a value row an empty values list is printed as "(none)",
// whereas one empty string prints as a blank value.
struct ReportRow {
  bool isTitle = false;
  std::string label;
  std::vector<std::string> values;
};

struct Report {
  std::vector<ReportRow> rows;
  std::string path;
};

// Guards g_report. The mutex is not recursive, so code that holds it must not call AddRow or
// anything that leads there.
std::mutex g_reportMutex;
Report g_report;

void AddRow(ReportRow row) {
  const std::lock_guard<std::mutex> lock(g_reportMutex);
  g_report.rows.push_back(std::move(row));
}

void AddTextRow(const char* label, std::string value) {
  ReportRow row;
  row.label = label ? label : "";
  row.values.push_back(std::move(value));
  AddRow(std::move(row));
}

std::string HostName() {
  // The zeroed array and the size less one keep the name terminated even if gethostname cuts it.
  char name[256] = {};
  if (gethostname(name, sizeof(name) - 1) != 0) return "unknown";
  return name;
}

// The width of the labels of the rows from first up to the next title.
size_t LabelWidth(const std::vector<ReportRow>& rows, size_t first) {
  size_t width = 0;
  for (size_t i = first; i < rows.size() && !rows[i].isTitle; ++i)
    width = std::max(width, rows[i].label.size());
  return width;
}

std::string Render(const std::vector<ReportRow>& rows) {
  std::string text;
  // Rows added before the first title form a group of their own, so they need a width before the
  // loop starts.
  size_t width = LabelWidth(rows, 0);
  for (size_t i = 0; i < rows.size(); ++i) {
    const ReportRow& row = rows[i];
    if (row.isTitle) {
      if (!text.empty()) text += "\n";
      text += row.label + "\n" + std::string(std::max<size_t>(row.label.size(), 1), '-') + "\n";
      width = LabelWidth(rows, i + 1);
      continue;
    }
    // The 3 stands for " : ". With the labels "Name" and "Extension" the width is 9, so further
    // values of a list start after 12 blanks, under the first one.
    const std::string indent(width + 3, ' ');
    // width is the largest label size in this group, so the unsigned subtraction cannot wrap
    // around. Sizes are in bytes.
    text += row.label + std::string(width - row.label.size(), ' ') + " : ";
    if (row.values.empty()) text += "(none)\n";
    for (size_t v = 0; v < row.values.size(); ++v) text += (v == 0 ? "" : indent) + row.values[v] + "\n";
  }
  return text;
}

}  // namespace

void GRV_ReportReset() {
  const std::lock_guard<std::mutex> lock(g_reportMutex);
  g_report.rows.clear();
}

void GRV_ReportFillCommonHeader() {
  CString version, product;
  GRV_GetVersionInfo(nullptr, version, product);
  GRV_ReportAddTitle("QUIVANE REPORT");
  GRV_ReportAddValue("Program", product);
  GRV_ReportAddValue("Version", version);
  GRV_ReportAddValue("Date", GRV_GetCurrentSysDate(0, 0));
  GRV_ReportAddValue("Time", GRV_GetCurrentSysTime());
  GRV_ReportAddValue("Computer", HostName().c_str());
}

void GRV_ReportFillCommonData() {
  GRV_ReportAddTitle("SYSTEM");
  GRV_ReportAddValue("Operating system", GRV_GetOSInfo());
  GRV_ReportAddValue("Memory", GRV_GetRAMInfo());
  GRV_ReportAddValue("Processors", static_cast<int>(std::thread::hardware_concurrency()));
}

void GRV_ReportAddTitle(const char* title) {
  ReportRow row;
  row.isTitle = true;
  row.label = title ? title : "";
  AddRow(std::move(row));
}

void GRV_ReportAddValue(const char* label, const char* text) { AddTextRow(label, text ? text : ""); }

void GRV_ReportAddValue(const char* label, int value) { AddTextRow(label, std::to_string(value)); }

void GRV_ReportAddValue(const char* label, double value, int decimals) {
  CString text;
  // Decimals outside the range are clamped: -1 is taken as 0, which writes 3.7 as "4", and 20 is
  // taken as 15.
  text.Format("%.*f", std::clamp(decimals, 0, 15), value);
  AddTextRow(label, text.ToStdString());
}

void GRV_ReportAddValue(const char* label, const CStringArray& texts) {
  ReportRow row;
  row.label = label ? label : "";
  for (const CString& text : texts) row.values.push_back(text.ToStdString());
  AddRow(std::move(row));
}

void GRV_ReportSetTXTPath(const char* path) {
  const std::lock_guard<std::mutex> lock(g_reportMutex);
  g_report.path = path ? path : "";
}

BOOL GRV_ReportBuild() {
  // Path and text are taken together under the lock, then written after its release, so a slow
  // disk does not hold up threads that add rows.
  std::string path, text;
  {
    const std::lock_guard<std::mutex> lock(g_reportMutex);
    path = g_report.path;
    text = Render(g_report.rows);
  }
  if (path.empty()) return FALSE;
  return WriteFileAtomically(path, text) ? TRUE : FALSE;
}
