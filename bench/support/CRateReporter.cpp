#include "bench/support/CRateReporter.h"

void CRateReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // With repetitions the median stands for the runs; the other aggregates are no rates.
    if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
    const auto rate = run.counters.find(m_counter);
    if (rate != run.counters.end()) m_rates.emplace_back(run.benchmark_name(), rate->second);
  }
  ConsoleReporter::ReportRuns(runs);
}

double CRateReporter::Rate(const std::string& part) const {
  for (auto it = m_rates.rbegin(); it != m_rates.rend(); ++it) {
    if (it->first.find(part) != std::string::npos) return it->second;
  }
  return 0;
}
