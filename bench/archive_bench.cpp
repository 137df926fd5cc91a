// Packing and extracting a PC archive of about 200 MB of mixed files from this machine,
// each measured against its floor in the same run:
//   packing    vs reading the same files and deflating each at level 6 (compress2);
//   extraction vs inflating the same payloads (uncompress) and writing the same files
//                 with plain stdio into the same folders.
// Rounds alternate ours and floor so that drift in the machine's load hits both; the
// summary gives each side's fastest round and the median of the rounds' ratios.
// Everything happens under the system's temporary folder (TMPDIR). On ext4 the cost of
// creating files right after thousands were deleted varies from round to round (the
// allocator skips recently deleted inodes), so a memory file system such as /dev/shm
// gives the steadier comparison of our code against the floor.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/brindle.h"
#include "common/bytes.h"
#include "common/log.h"
#include "common/portability.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMegabyte = 1000 * 1000;
constexpr uint64_t kLargestCorpusFile = 12 * kMegabyte;
constexpr int kPackRounds = 3;
constexpr int kExtractRounds = 9;
// The folder every extraction writes, and the name of the packed archive.
constexpr const char* kOutputFolder = "packed";

// Where the corpus comes from, and how much of it each source gives.
struct CorpusSource {
  const char* folder;
  const char* tag;
  uint64_t budget;
};
constexpr CorpusSource kSources[] = {
    {"/usr/bin", "bin", 60 * kMegabyte},
    {"/usr/lib", "lib", 80 * kMegabyte},
    {"/usr/share", "shr", 60 * kMegabyte},
};

struct CorpusFile {
  std::string relativePath;  // backslash path inside the corpus folder
  uint64_t size = 0;
};

// One stored entry of the packed archive, as the extraction floor replays it.
struct StoredEntry {
  std::string outputPath;  // native path of the file to write
  std::vector<uint8_t> payload;
  uint32_t realSize = 0;
  bool compressed = false;
};

struct Workspace {
  fs::path root;  // the working folder of every run
  std::vector<CorpusFile> files;
  std::map<std::string, uint64_t> bytesPerKind;
  uint64_t totalBytes = 0;
  std::size_t folderCount = 0;
  uint64_t archiveBytes = 0;
  std::vector<StoredEntry> entries;
  std::vector<fs::path> floorFolders;  // parents before children
};

Workspace* workspace = nullptr;
std::string consoleSink;
// Per kind of round: wall seconds and process CPU seconds (user and system) of each round.
struct RoundTimes {
  std::vector<double> wall, cpu;
};
std::map<std::string, RoundTimes> rounds;

// Up to two folder levels of the source, shortened, so that every path field fits in
// 63 characters; names get an index to stay unique and a short extension. Extensions
// that packing leaves out as conversion companions are renamed.
std::string CorpusPathFor(const CorpusSource& source, const fs::path& file, std::size_t index) {
  const fs::path relative = fs::relative(file, source.folder);
  std::string path = source.tag;
  int levels = 0;
  for (auto part = relative.begin(); part != relative.end() && std::next(part) != relative.end() && levels < 2;
       ++part, ++levels) {
    std::string folder = part->string().substr(0, 12);
    std::replace(folder.begin(), folder.end(), '.', '_');
    path += "\\" + folder;
  }
  std::string stem = file.stem().string().substr(0, 16), extension = file.extension().string();
  std::replace(stem.begin(), stem.end(), '.', '_');
  extension = extension.empty() ? "bin" : extension.substr(1);
  const bool plain = extension.size() <= 8 && std::all_of(extension.begin(), extension.end(), [](unsigned char c) {
                       return std::isalnum(c);
                     });
  if (!plain) extension = "bin";
  for (const char* companion : {"txt", "xml", "tga", "dds"})
    if (EqualsNoCase(extension, companion)) extension += "_";
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "f%05zu_", index);
  return path + "\\" + prefix + stem + "." + extension;
}

fs::path Native(const fs::path& base, const std::string& backslashPath) { return base / NativePath(backslashPath); }

// Spreads the picks over the whole source rather than its first folders.
void CollectCorpus(Workspace& work) {
  const fs::path corpus = work.root / "corpus";
  std::set<std::string> folders;
  for (const CorpusSource& source : kSources) {
    std::vector<std::pair<fs::path, uint64_t>> candidates;
    uint64_t available = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(source.folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
      if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
      const uint64_t size = it->file_size(error);
      if (error || size == 0 || size > kLargestCorpusFile) continue;
      candidates.emplace_back(it->path(), size);
      available += size;
    }
    std::sort(candidates.begin(), candidates.end());
    // A sample's files run smaller than the average, so step a little short of the ratio.
    const std::size_t stride = std::max<uint64_t>(1, available * 3 / 4 / source.budget);
    uint64_t taken = 0;
    for (std::size_t i = 0; i < candidates.size() && taken < source.budget; i += stride) {
      const auto& [file, size] = candidates[i];
      CorpusFile picked{CorpusPathFor(source, file, work.files.size()), size};
      const fs::path destination = Native(corpus, picked.relativePath);
      fs::create_directories(destination.parent_path());
      if (!fs::copy_file(file, destination, fs::copy_options::overwrite_existing, error)) continue;
      for (fs::path folder = destination.parent_path(); folder != corpus; folder = folder.parent_path())
        folders.insert(folder.string());
      taken += size;
      work.totalBytes += size;
      work.bytesPerKind[source.folder] += size;
      work.files.push_back(picked);
    }
  }
  work.folderCount = folders.size();
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  if (!file) return bytes;
  std::fseek(file, 0, SEEK_END);
  bytes.resize(static_cast<std::size_t>(std::ftell(file)));
  std::fseek(file, 0, SEEK_SET);
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
  std::fclose(file);
  return bytes;
}

// The entries of the packed archive, decoded here rather than by the code under test.
void LoadStoredEntries(Workspace& work, const fs::path& archivePath, const fs::path& outputFolder) {
  const std::vector<uint8_t> archive = ReadFile(archivePath);
  work.archiveBytes = archive.size();
  const uint32_t count = LoadU16(archive.data() + 6, false);
  std::set<fs::path> folders;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* record = archive.data() + 8 + 80 * i;
    const std::string path(reinterpret_cast<const char*>(record), strnlen(reinterpret_cast<const char*>(record), 64));
    char hashText[9];
    std::snprintf(hashText, sizeof hashText, "%08X", LoadU32(record + 64, false));
    const uint32_t stored = LoadU32(record + 68, false), realSize = LoadU32(record + 72, false) & 0x1FFFFFFF;
    const uint32_t offset = LoadU32(record + 76, false);
    StoredEntry entry;
    entry.outputPath = Native(outputFolder, path + "." + hashText).string();
    entry.payload.assign(archive.begin() + offset, archive.begin() + offset + stored);
    entry.realSize = realSize;
    entry.compressed = stored != realSize;
    for (fs::path folder = fs::path(entry.outputPath).parent_path(); folder != work.root; folder = folder.parent_path())
      folders.insert(folder);
    work.entries.push_back(std::move(entry));
  }
  // Sorted paths put every parent before its children.
  work.floorFolders.assign(folders.begin(), folders.end());
}

Workspace& Work() {
  if (workspace) return *workspace;
  workspace = new Workspace;
  Workspace& work = *workspace;
  work.root = fs::temp_directory_path() / ("brindle-archive-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::remove_all(work.root);
  fs::create_directories(work.root);
  fs::current_path(work.root);
  CollectCorpus(work);

  CaptureConsole(&consoleSink);
  RunBrindle({"-c", "-pc", "corpus"});
  consoleSink.clear();
  // Ours and the floors write the same folder, so that each round meets the file system
  // in the same state: just after the previous round's tree was deleted.
  fs::rename(work.root / "corpus.arc", work.root / (std::string(kOutputFolder) + ".arc"));
  LoadStoredEntries(work, work.root / (std::string(kOutputFolder) + ".arc"), work.root / kOutputFolder);
  return work;
}

void RemoveOutput() {
  std::error_code error;
  fs::remove_all(Work().root / kOutputFolder, error);
}

template <typename Body>
void Timed(benchmark::State& state, const std::string& kind, Body body) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    body();
    const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(wall);
    rounds[kind].wall.push_back(wall);
    rounds[kind].cpu.push_back(cpu);
    state.counters["MB/s"] = double(Work().totalBytes) / kMegabyte / wall;
    consoleSink.clear();
  }
}

void PackArchive(benchmark::State& state) {
  Work();
  Timed(state, "pack", [] { RunBrindle({"-c", "-pc", "corpus"}); });
}

void PackFloor(benchmark::State& state) {
  Workspace& work = Work();
  std::vector<uint8_t> packed;
  Timed(state, "pack floor", [&] {
    for (const CorpusFile& file : work.files) {
      const std::vector<uint8_t> contents = ReadFile(Native(work.root / "corpus", file.relativePath));
      packed.resize(compressBound(contents.size()));
      uLongf length = packed.size();
      compress2(packed.data(), &length, contents.data(), contents.size(), 6);
      benchmark::DoNotOptimize(length);
    }
  });
}

void ExtractArchive(benchmark::State& state) {
  Work();
  RemoveOutput();
  Timed(state, "extract", [] { RunBrindle({"-x", "-pc", std::string(kOutputFolder) + ".arc"}); });
  RemoveOutput();
}

// The floor creates every folder once: all of them first, or (like any extraction that
// goes through the table in order) each when its first file comes. On ext4 the order
// alone changes the cost of creating the files by several percent.
void ExtractFloor(benchmark::State& state, bool foldersFirst) {
  Workspace& work = Work();
  uint32_t largest = 0;
  for (const StoredEntry& entry : work.entries) largest = std::max(largest, entry.realSize);
  std::vector<uint8_t> content(largest);
  RemoveOutput();
  Timed(state, foldersFirst ? "extract floor" : "extract floor, folders as met", [&] {
    std::set<fs::path> made;
    if (foldersFirst)
      for (const fs::path& folder : work.floorFolders) fs::create_directory(folder);
    for (const StoredEntry& entry : work.entries) {
      if (!foldersFirst) {
        const fs::path parent = fs::path(entry.outputPath).parent_path();
        if (made.insert(parent).second) fs::create_directories(parent);
      }
      const uint8_t* bytes = entry.payload.data();
      if (entry.compressed) {
        uLongf produced = entry.realSize;
        uncompress(content.data(), &produced, entry.payload.data(), entry.payload.size());
        bytes = content.data();
      }
      std::FILE* file = std::fopen(entry.outputPath.c_str(), "wb");
      std::fwrite(bytes, 1, entry.realSize, file);
      std::fclose(file);
    }
  });
  RemoveOutput();
}

double Fastest(const std::vector<double>& seconds) { return *std::min_element(seconds.begin(), seconds.end()); }

// The median over rounds of floor time / our time, each round paired with its neighbour.
double MedianPairedRatio(const std::vector<double>& ours, const std::vector<double>& floor) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.size() && i < floor.size(); ++i) ratios.push_back(floor[i] / ours[i]);
  std::sort(ratios.begin(), ratios.end());
  const std::size_t middle = ratios.size() / 2;
  return ratios.size() % 2 ? ratios[middle] : (ratios[middle - 1] + ratios[middle]) / 2;
}

void PrintSummary() {
  const Workspace& work = Work();
  std::printf("\nCorpus: %zu files in %zu folders, %.1f MB (", work.files.size(), work.folderCount,
              double(work.totalBytes) / kMegabyte);
  const char* separator = "";
  for (const auto& [source, bytes] : work.bytesPerKind) {
    std::printf("%s%s %.1f MB", separator, source.c_str(), double(bytes) / kMegabyte);
    separator = ", ";
  }
  std::printf("); archive %.1f MB\n", double(work.archiveBytes) / kMegabyte);
  const double mb = double(work.totalBytes) / kMegabyte;
  const std::pair<std::string, std::string> comparisons[] = {
      {"pack", "pack floor"}, {"extract", "extract floor"}, {"extract", "extract floor, folders as met"}};
  for (const auto& [step, floorKind] : comparisons) {
    const RoundTimes &ours = rounds[step], &floor = rounds[floorKind];
    if (ours.wall.empty() || floor.wall.empty()) continue;
    std::printf("%-8s ours %6.1f MB/s  %-29s %6.1f MB/s  ours/floor %.3f (fastest of %zu rounds)  "
                "median of rounds %.3f  by CPU time %.3f\n",
                step.c_str(), mb / Fastest(ours.wall), floorKind.c_str(), mb / Fastest(floor.wall),
                Fastest(floor.wall) / Fastest(ours.wall), ours.wall.size(), MedianPairedRatio(ours.wall, floor.wall),
                Fastest(floor.cpu) / Fastest(ours.cpu));
  }
}

template <typename Function>
void Register(const char* name, Function function, int round) {
  benchmark::RegisterBenchmark((std::string(name) + "/round:" + std::to_string(round)).c_str(), function)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int round = 1; round <= kExtractRounds; ++round) {
    Register("ExtractArchive", ExtractArchive, round);
    Register("ExtractFloor", [](benchmark::State& state) { ExtractFloor(state, true); }, round);
    Register("ExtractFloorFoldersAsMet", [](benchmark::State& state) { ExtractFloor(state, false); }, round);
  }
  for (int round = 1; round <= kPackRounds; ++round) {
    Register("PackArchive", PackArchive, round);
    Register("PackFloor", PackFloor, round);
  }
  benchmark::RunSpecifiedBenchmarks();
  if (workspace) {
    PrintSummary();
    std::error_code error;
    fs::current_path(fs::temp_directory_path(), error);
    fs::remove_all(workspace->root, error);
  }
  benchmark::Shutdown();
  return 0;
}
