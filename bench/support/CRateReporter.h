// A console reporter that also keeps the rate of every run (the counter "cells/s", or the one
// named at construction), so that a benchmark program can print the ratio of its rate to its
// peer's once all runs are done.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

class CRateReporter : public benchmark::ConsoleReporter {
 public:
  explicit CRateReporter(std::string counter = "cells/s") : m_counter(std::move(counter)) {}

  void ReportRuns(const std::vector<Run>& runs) override;

  // The rate of the last reported run whose name holds `part`; 0 when no such run reported one.
  double Rate(const std::string& part) const;

 private:
  std::string m_counter;
  std::vector<std::pair<std::string, double>> m_rates;  // run name and rate, in report order
};
