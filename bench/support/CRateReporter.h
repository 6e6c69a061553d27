// A console reporter that also keeps the "cells/s" rate of every run, so that a benchmark program
// can print the ratio of its rate to its peer's once all runs are done.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

class CRateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;

  // The rate of the last reported run whose name holds `part`; 0 when no such run reported one.
  double Rate(const std::string& part) const;

 private:
  std::vector<std::pair<std::string, double>> m_rates;  // run name and rate, in report order
};
