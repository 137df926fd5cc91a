// The peak memory of packing a 1.5 GB folder of files of 64 KB to 8 MB, with zlib (afresh,
// then again over the archive it made) and with XMem, each on every core: the most resident
// memory (getrusage's ru_maxrss) of a child process that runs the packing and nothing else. Packing holds a bounded
// number of bytes in flight, so the peak stays far below the folder's size; the target is 400 MB. The folder is made of
// files from /usr, copied under new names until it holds 1.5 GB, under the system's temporary folder (TMPDIR).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/brindle.h"
#include "common/log.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMegabyte = 1000 * 1000;
constexpr uint64_t kFolderBytes = 1500 * kMegabyte;
constexpr uint64_t kLargestFile = 8 * 1000 * 1000;
// So that 1.5 GB takes fewer files than the 50,000 an archive holds.
constexpr uint64_t kSmallestFile = 64 * 1000;
constexpr double kTargetMegabytes = 400;

fs::path root;
uint64_t folderBytes = 0;
std::size_t folderFiles = 0;
std::map<std::string, double> peakMegabytes, seconds;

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
  }
}

// Packs the folder in a child process; its peak resident memory in MB.
double PackInChild(const std::vector<std::string>& arguments) {
  const pid_t child = fork();
  if (child == 0) {
    std::string console;
    CaptureConsole(&console);
    _exit(RunBrindle(arguments));
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return double(usage.ru_maxrss) * 1024 / kMegabyte;  // ru_maxrss is in kilobytes
}

void PeakMemory(benchmark::State& state, const std::string& kind, const std::string& platform) {
  if (root.empty()) MakeFolder();
  fs::current_path(root);
  const std::string workers = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double peak = PackInChild({"-c", platform, "-j", workers, "folder"});
    seconds[kind] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds[kind]);
    peakMegabytes[kind] = peak;
    state.counters["peak MB"] = peak;
  }
}

}  // namespace

int main(int argc, char** argv) {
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
  benchmark::RunSpecifiedBenchmarks();
  if (!root.empty()) {
    std::printf("\nFolder: %zu files, %.1f MB; %u workers\n", folderFiles, double(folderBytes) / kMegabyte,
                std::max(1u, std::thread::hardware_concurrency()));
    for (const auto& [kind, peak] : peakMegabytes)
      std::printf("%-11s peak resident memory %6.1f MB in %5.1f s (target <= %.0f MB)\n", kind.c_str(), peak,
                  seconds[kind], kTargetMegabytes);
    std::error_code error;
    fs::current_path(fs::temp_directory_path(), error);
    fs::remove_all(root, error);
  }
  benchmark::Shutdown();
  return 0;
}
