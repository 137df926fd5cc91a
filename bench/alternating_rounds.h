// Benchmarks of whole runs in rounds: each round runs every kind once, in turn, so that
// drift in the machine's load hits every kind alike; then the summary, and the run's folder
// is removed.
#pragma once
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <system_error>

// Each kind has a `benchmark` name; round(state, kind) times one run of it.
template <typename Kinds, typename Round, typename Summary>
int RunAlternatingRounds(int argc, char** argv, int rounds, const Kinds& kinds, Round round, Summary summary,
                         const std::filesystem::path& root) {
  benchmark::Initialize(&argc, argv);
  for (int number = 1; number <= rounds; ++number)
    for (const auto& kind : kinds)
      benchmark::RegisterBenchmark((std::string(kind.benchmark) + "/round:" + std::to_string(number)).c_str(),
                                   [&kind, round](benchmark::State& state) { round(state, kind); })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  if (!root.empty()) {
    summary();
    std::error_code error;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), error);
    std::filesystem::remove_all(root, error);
  }
  benchmark::Shutdown();
  return 0;
}
