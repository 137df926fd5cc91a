// The peak memory of packing a 1.5 GB folder of files of 64 KB to 8 MB, with zlib (afresh,
// then again over the archive it made) and with XMem, each on every core: the most resident
// memory (getrusage's ru_maxrss) of a child process that runs the packing and nothing else. Packing holds a bounded
// number of bytes in flight, so the peak stays far below the folder's size; the target is 400 MB. The folder is made of
// files from /usr, copied under new names until it holds 1.5 GB, under the system's temporary folder (TMPDIR).
// Then the wall time of packing it afresh with zlib, as a whole process, in rounds alternating with the floor
// (libdeflate level 6 on every core into one file, also a process of its own): the target is at most 1.05 times the
// floor's, as the median of the rounds' ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "app/brindle.h"
#include "bench/child_process.h"
#include "bench/pack_floor.h"
#include "common/portability.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMegabyte = 1000 * 1000;
constexpr uint64_t kFolderBytes = 1500 * kMegabyte;
constexpr uint64_t kLargestFile = 8 * 1000 * 1000;
// So that 1.5 GB takes fewer files than the 50,000 an archive holds.
constexpr uint64_t kSmallestFile = 64 * 1000;
constexpr double kTargetMegabytes = 400;
constexpr double kTargetTimeOverFloor = 1.05;
constexpr int kWallRounds = 5;

fs::path root;
uint64_t folderBytes = 0;
std::size_t folderFiles = 0;
std::vector<std::string> folderPaths;  // native paths of the folder's files, as the floor reads them
std::map<std::string, double> peakMegabytes, seconds;
// Per kind of wall-time round: each round's wall seconds.
std::map<std::string, std::vector<double>> wallRounds;

// Copies files of /usr of 64 KB to 8 MB, 200 to a folder, until the folder holds 1.5 GB.
void MakeFolder() {
  root = fs::temp_directory_path() /
         ("brindle-pack-memory-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(root / "folder");
  std::vector<std::pair<fs::path, uint64_t>> candidates;
  std::error_code error;
  for (fs::recursive_directory_iterator it("/usr", fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
    const uint64_t size = it->file_size(error);
    if (!error && size >= kSmallestFile && size <= kLargestFile) candidates.emplace_back(it->path(), size);
  }
  std::sort(candidates.begin(), candidates.end());
  for (std::size_t i = 0; folderBytes < kFolderBytes && !candidates.empty(); ++i) {
    const auto& [file, size] = candidates[i * 7919 % candidates.size()];
    char name[64];
    std::snprintf(name, sizeof name, "d%zu/f%zu.00000001", folderFiles / 200, folderFiles);
    const fs::path destination = root / "folder" / name;
    fs::create_directories(destination.parent_path());
    if (!fs::copy_file(file, destination, error)) continue;
    folderBytes += size;
    ++folderFiles;
    folderPaths.push_back(destination.string());
  }
}

// Packs the folder in a child process.
ChildRun PackInChild(const std::vector<std::string>& arguments) {
  return RunInChild([&] {
    std::string text;
    TextConsole console(text);
    return RunBrindle(arguments, {}, console);
  });
}

std::string EveryCore() { return std::to_string(Cores()); }

void PeakMemory(benchmark::State& state, const std::string& kind, const std::string& platform) {
  if (root.empty()) MakeFolder();
  fs::current_path(root);
  for (auto _ : state) {
    const ChildRun run = PackInChild({"-c", platform, "-j", EveryCore(), "folder"});
    seconds[kind] = run.wallSeconds;
    state.SetIterationTime(run.wallSeconds);
    peakMegabytes[kind] = run.peakMegabytes;
    state.counters["peak MB"] = run.peakMegabytes;
  }
}

void WallTime(benchmark::State& state, const std::string& kind, const std::function<ChildRun()>& pack) {
  if (root.empty()) MakeFolder();
  fs::current_path(root);
  for (auto _ : state) {
    const ChildRun run = pack();
    wallRounds[kind].push_back(run.wallSeconds);
    state.SetIterationTime(run.wallSeconds);
    state.counters["peak MB"] = run.peakMegabytes;
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The median over rounds of our wall time / the floor's, each round paired with its neighbour.
double MedianRatio(const std::vector<double>& ours, const std::vector<double>& floor) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.size() && i < floor.size(); ++i) ratios.push_back(ours[i] / floor[i]);
  return Median(ratios);
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does, so that its runs here use memory as they would there.
  SetUpAllocatorForWorkers();
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("PackPeakMemory/zlib", [](benchmark::State& state) { PeakMemory(state, "zlib", "-pc"); })
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  // Over the archive the first made, from the unchanged folder: every file is compared with
  // its old entry.
  benchmark::RegisterBenchmark("PackPeakMemory/zlib repack",
                               [](benchmark::State& state) { PeakMemory(state, "zlib repack", "-pc"); })
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PackPeakMemory/xmem",
                               [](benchmark::State& state) { PeakMemory(state, "xmem", "-xbox"); })
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  for (int round = 1; round <= kWallRounds; ++round) {
    benchmark::RegisterBenchmark(
        ("PackWallTime/round:" + std::to_string(round)).c_str(),
        [](benchmark::State& state) {
          WallTime(state, "pack", [] { return PackInChild({"-c", "-pc", "-fresh", "-j", EveryCore(), "folder"}); });
        })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("PackFloorWallTime/round:" + std::to_string(round)).c_str(),
                                 [](benchmark::State& state) {
                                   WallTime(state, "floor", [] {
                                     return RunInChild([] {
                                       PackFloorOnEveryCore(folderPaths, (root / "floor.arc").string());
                                       return 0;
                                     });
                                   });
                                 })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  if (!root.empty()) {
    std::printf("\nFolder: %zu files, %.1f MB; %u workers, one per core\n", folderFiles,
                double(folderBytes) / kMegabyte, Cores());
    for (const auto& [kind, peak] : peakMegabytes)
      std::printf("%-11s peak resident memory %6.1f MB in %5.1f s (target <= %.0f MB)\n", kind.c_str(), peak,
                  seconds[kind], kTargetMegabytes);
    const std::vector<double>&ours = wallRounds["pack"], &floor = wallRounds["floor"];
    if (!ours.empty() && !floor.empty())
      std::printf(
          "pack        median %.3f s, floor on every core median %.3f s: ours/floor median of %zu rounds' ratios "
          "%.3f (target <= %.2f)\n",
          Median(ours), Median(floor), ours.size(), MedianRatio(ours, floor), kTargetTimeOverFloor);
    std::error_code error;
    fs::current_path(fs::temp_directory_path(), error);
    fs::remove_all(root, error);
  }
  benchmark::Shutdown();
  return 0;
}
