/*
 * Forwards each batch of runs to the wrapped reporter after copying the counters of those without
 * an error into a map by run name, from which Find and CounterOf serve the tables printed later.
 */
#include "bench/matcher/CFiguresReporter.h"

#include <iostream>

CFiguresReporter::CFiguresReporter(std::unique_ptr<benchmark::BenchmarkReporter> display)
    : m_display(std::move(display)) {
  m_display->SetOutputStream(&std::cout);
  m_display->SetErrorStream(&std::cerr);
}

bool CFiguresReporter::ReportContext(const Context& context) { return m_display->ReportContext(context); }

void CFiguresReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.error_occurred) continue;
    // With repetitions the tables show the median; the other aggregates would overwrite it.
    if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
    const std::string name = run.benchmark_name();
    // CensusSgm/venus/1_thread/0/min_time:1.000/real_time is kept as CensusSgm/venus/1_thread/0.
    // Without that part find returns npos, and substr keeps the whole name.
    Counters& counters = m_figures[name.substr(0, name.find("/min_time"))];
    counters.clear();
    for (const auto& [counter, value] : run.counters) counters[counter] = static_cast<double>(value);
  }
  m_display->ReportRuns(runs);
}

void CFiguresReporter::Finalize() { m_display->Finalize(); }

const CFiguresReporter::Counters* CFiguresReporter::Find(const std::string& key) const {
  for (const auto& [name, counters] : m_figures) {
    // A prefix match lets callers omit the argument and time suffixes; the first key in sorted
    // order wins.
    if (name.rfind(key, 0) == 0) return &counters;
  }
  return nullptr;
}

double CounterOf(const CFiguresReporter::Counters* counters, const char* name) {
  if (!counters) return 0.0;
  const auto found = counters->find(name);
  return found == counters->end() ? 0.0 : found->second;
}
