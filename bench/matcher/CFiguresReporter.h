// Shows the runs through the reporter the command line asks for (console or json) and keeps
// the counters of each, so that tables can be printed after the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CFiguresReporter : public benchmark::BenchmarkReporter {
 public:
  using Counters = std::map<std::string, double>;

  explicit CFiguresReporter(std::unique_ptr<benchmark::BenchmarkReporter> display);

  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

  // The counters of the run whose name (without its "/min_time" part) begins with `key`; null
  // when none ran. With repetitions, those of the median.
  const Counters* Find(const std::string& key) const;

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> m_display;
  std::map<std::string, Counters> m_figures;
};

// The counter's value, or 0 when the run or the counter is missing.
double CounterOf(const CFiguresReporter::Counters* counters, const char* name);
