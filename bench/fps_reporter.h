// The console reporter of the window benchmarks: it also keeps each run's "fps" counter by
// benchmark name, so that main can print the frame rates side by side at the end.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class FpsReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> fps;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (auto it = r.counters.find("fps"); it != r.counters.end()) fps[r.benchmark_name()] = it->second.value;
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace bench
