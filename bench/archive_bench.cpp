// Packing and extracting a PC archive of about 310 MB of mixed files from this machine,
// each measured in the same run against its floors and against the zlib path packing and
// extraction took before libdeflate:
//   packing    vs reading the same files, compressing each with libdeflate at level 6
//                 and writing the stored payloads to one file, on one thread (the floor)
//                 and spread over every core by a plain thread pool (every core), and the
//                 same with zlib's compress2 at level 6 into a fresh buffer per file (zlib);
//   XMem packing on every core vs the same with "-j 1";
//   repacking  the unchanged corpus over the archive packed from it, for zlib and XMem,
//                 vs packing it afresh ("-fresh") with the same workers; and the folder
//                 extracted from that archive, whose record holds the hashes of its files and
//                 stored data, over its archive vs `cp` copying the archive over a copy of it;
//   extraction vs expanding the same payloads with libdeflate and writing the same files
//                 with plain stdio into the same folders, on one thread (the floor) and on
//                 every core, and the same with zlib's uncompress on the payloads zlib made.
// The zlib path is timed as its own floor, without the rest of the program, so our
// speed-up over it is a lower bound. Every packing, ours and the floors', runs as a whole
// process (a child of the benchmark's own), its start and exit included. Rounds alternate the kinds so that drift in
// the machine's load hits all of them; the summary gives the core count, each side's fastest round and the median of
// the rounds' ratios, and the size of the stored payloads under either codec. Everything happens under the system's
// temporary folder (TMPDIR). On ext4 the cost of creating files right after thousands were deleted varies from round to
// round (the allocator skips recently deleted inodes), so a memory file system such as /dev/shm gives the steadier
// comparison of our code against the floor.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/brindle.h"
#include "bench/child_process.h"
#include "bench/pack_floor.h"
#include "common/bytes.h"
#include "common/portability.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMegabyte = 1000 * 1000;
constexpr uint64_t kLargestCorpusFile = 12 * kMegabyte;
constexpr int kPackRounds = 5;
constexpr int kExtractRounds = 9;
constexpr int kCopyRounds = 15;
// The folder every extraction writes, and the name of the packed archive.
constexpr const char* kOutputFolder = "packed";
// The folder extracted once from a copy of the packed archive, with its record, and the
// name cp copies that archive to.
constexpr const char* kRecordedFolder = "recorded";
constexpr const char* kCopiedArchive = "copied.arc";

// Where the corpus comes from, and how much of it each source gives.
struct CorpusSource {
  const char* folder;
  const char* tag;
  uint64_t budget;
};
constexpr CorpusSource kSources[] = {
    {"/usr/bin", "bin", 90 * kMegabyte},
    {"/usr/lib", "lib", 130 * kMegabyte},
    {"/usr/share", "shr", 90 * kMegabyte},
};

struct CorpusFile {
  std::string relativePath;  // backslash path inside the corpus folder
  uint64_t size = 0;
};

// One stored entry of the packed archive, as the extraction floors replay it.
struct StoredEntry {
  std::string outputPath;  // native path of the file to write
  Payload ours, zlib;      // as our archive holds it, and as zlib level 6 stores it
  uint32_t realSize = 0;
};

struct Workspace {
  fs::path root;  // the working folder of every run
  std::vector<CorpusFile> files;
  std::map<std::string, uint64_t> bytesPerKind;
  uint64_t totalBytes = 0;
  std::size_t folderCount = 0;
  uint64_t archiveBytes = 0, ourPayloadBytes = 0, zlibPayloadBytes = 0;
  std::vector<StoredEntry> entries;
  std::vector<fs::path> floorFolders;  // parents before children
};

Workspace* workspace = nullptr;
std::string consoleText;
TextConsole console(consoleText);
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
  const bool plain = extension.size() <= 8 &&
                     std::all_of(extension.begin(), extension.end(), [](unsigned char c) { return std::isalnum(c); });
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

// Compresses with zlib's compress2 at level 6 into a buffer obtained for the file, as
// packing did before libdeflate; the stream's length.
std::size_t ZlibCompress(const std::vector<uint8_t>& contents, std::vector<uint8_t>& buffer) {
  std::vector<uint8_t>().swap(buffer);
  buffer.resize(contents.size() + contents.size() / 1000 + 13);
  uLongf length = buffer.size();
  compress2(buffer.data(), &length, contents.data(), contents.size(), 6);
  return length;
}

// The entries of the packed archive, decoded here rather than by the code under test,
// with the payloads zlib would have stored for their files.
void LoadStoredEntries(Workspace& work, const fs::path& archivePath, const fs::path& outputFolder) {
  const std::vector<uint8_t> archive = ReadFile(archivePath);
  work.archiveBytes = archive.size();
  const uint32_t count = LoadU16(archive.data() + 6, false);
  std::map<std::string, std::string> sourceByEntryPath;
  for (const CorpusFile& file : work.files)
    sourceByEntryPath[file.relativePath.substr(0, file.relativePath.rfind('.'))] = file.relativePath;
  std::vector<uint8_t> stream;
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
    entry.ours.bytes.assign(archive.begin() + offset, archive.begin() + offset + stored);
    entry.ours.compressed = stored != realSize;
    entry.realSize = realSize;
    const std::vector<uint8_t> contents = ReadFile(Native(work.root / "corpus", sourceByEntryPath[path]));
    entry.zlib = StoredPayload(contents, stream, ZlibCompress(contents, stream));
    work.ourPayloadBytes += stored;
    work.zlibPayloadBytes += entry.zlib.bytes.size();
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
  work.root = fs::temp_directory_path() /
              ("brindle-archive-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::remove_all(work.root);
  fs::create_directories(work.root);
  fs::current_path(work.root);
  CollectCorpus(work);

  RunBrindle({"-c", "-pc", "corpus"}, {}, console);
  consoleText.clear();
  // Ours and the floors write the same folder, so that each round meets the file system
  // in the same state: just after the previous round's tree was deleted.
  fs::rename(work.root / "corpus.arc", work.root / (std::string(kOutputFolder) + ".arc"));
  LoadStoredEntries(work, work.root / (std::string(kOutputFolder) + ".arc"), work.root / kOutputFolder);
  const std::string recordedArchive = std::string(kRecordedFolder) + ".arc";
  fs::copy_file(work.root / (std::string(kOutputFolder) + ".arc"), work.root / recordedArchive);
  RunBrindle({"-x", "-pc", recordedArchive}, {}, console);
  fs::copy_file(work.root / recordedArchive, work.root / kCopiedArchive);
  consoleText.clear();
  return work;
}

void RemoveOutput() {
  std::error_code error;
  fs::remove_all(Work().root / kOutputFolder, error);
}

void Record(benchmark::State& state, const std::string& kind, double wall, double cpu) {
  state.SetIterationTime(wall);
  rounds[kind].wall.push_back(wall);
  rounds[kind].cpu.push_back(cpu);
  state.counters["MB/s"] = double(Work().totalBytes) / kMegabyte / wall;
  consoleText.clear();
}

template <typename Body>
void Timed(benchmark::State& state, const std::string& kind, Body body) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    body();
    const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    Record(state, kind, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), cpu);
  }
}

// As a whole process: the body runs in a child of its own, start and exit included.
template <typename Body>
void TimedInChild(benchmark::State& state, const std::string& kind, Body body) {
  for (auto _ : state) {
    const ChildRun run = RunInChild([&] {
      body();
      return 0;
    });
    Record(state, kind, run.wallSeconds, run.cpuSeconds);
  }
}

void PackArchive(benchmark::State& state) {
  Work();
  TimedInChild(state, "pack", [] { RunBrindle({"-c", "-pc", "-fresh", "corpus"}, {}, console); });
}

// Each follows a fresh pack of its kind, whose archive it replaces: no file changed.
void RepackArchive(benchmark::State& state) {
  Work();
  TimedInChild(state, "repack", [] { RunBrindle({"-c", "-pc", "corpus"}, {}, console); });
}

void RepackXMem(benchmark::State& state) {
  Work();
  TimedInChild(state, "repack xmem", [] { RunBrindle({"-c", "-xbox", "corpus"}, {}, console); });
}

// Runs the program in a child of its own, with its output to /dev/null, as a whole process:
// started from its file, not forked from the benchmark's large one.
template <typename... Arguments>
void TimedProgram(benchmark::State& state, const std::string& kind, const char* program, Arguments... arguments) {
  TimedInChild(state, kind, [&] {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp(program, program, arguments..., static_cast<char*>(nullptr));
    return 127;
  });
}

// The folder's record gives the platform and vouches for every file and its stored data.
void RepackRecorded(benchmark::State& state) {
  Work();
  TimedProgram(state, "repack, recorded", BRINDLE_EXECUTABLE, "-c", kRecordedFolder);
}

// cp replaces the previous round's copy, as repacking replaces the archive.
void CopyArchive(benchmark::State& state) {
  Work();
  const std::string archive = std::string(kRecordedFolder) + ".arc";
  TimedProgram(state, "cp of the archive", "cp", archive.c_str(), kCopiedArchive);
}

// Reads every corpus file, compresses it and writes the stream, or the file when the
// stream is not smaller, to one output file.
template <typename Compress>
void PackPlainly(benchmark::State& state, const std::string& kind, Compress compress) {
  Workspace& work = Work();
  const std::string output = (work.root / "floor.arc").string();
  std::vector<uint8_t> stream;
  TimedInChild(state, kind, [&] {
    std::FILE* archive = std::fopen(output.c_str(), "wb");
    for (const CorpusFile& file : work.files) {
      const std::vector<uint8_t> contents = ReadFile(Native(work.root / "corpus", file.relativePath));
      const std::size_t length = compress(contents, stream);
      if (length < contents.size())
        std::fwrite(stream.data(), 1, length, archive);
      else
        std::fwrite(contents.data(), 1, contents.size(), archive);
    }
    std::fclose(archive);
  });
}

void PackFloor(benchmark::State& state) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
  PackPlainly(state, "pack floor", [&](const std::vector<uint8_t>& contents, std::vector<uint8_t>& stream) {
    return LibdeflateCompress(compressor, contents, stream);
  });
  libdeflate_free_compressor(compressor);
}

void PackZlib(benchmark::State& state) { PackPlainly(state, "pack, zlib path", ZlibCompress); }

// The same deflate as the pack floor spread over every core.
void PackFloorEveryCore(benchmark::State& state) {
  Workspace& work = Work();
  std::vector<std::string> paths;
  for (const CorpusFile& file : work.files) paths.push_back(Native(work.root / "corpus", file.relativePath).string());
  const std::string output = (work.root / "floor.arc").string();
  TimedInChild(state, "pack floor, every core", [&] { PackFloorOnEveryCore(paths, output); });
}

void PackXMem(benchmark::State& state) {
  Work();
  TimedInChild(state, "pack xmem", [] { RunBrindle({"-c", "-xbox", "-fresh", "corpus"}, {}, console); });
}

void PackXMemOneWorker(benchmark::State& state) {
  Work();
  TimedInChild(state, "pack xmem, -j 1", [] {
    RunBrindle({"-c", "-xbox", "-fresh", "-j", "1", "corpus"}, {}, console);
  });
}

void ExtractArchive(benchmark::State& state) {
  Work();
  RemoveOutput();
  Timed(state, "extract", [] { RunBrindle({"-x", "-pc", std::string(kOutputFolder) + ".arc"}, {}, console); });
  RemoveOutput();
}

// How a floor expands a payload into content (of the entry's real size).
enum class Expander { Libdeflate, Zlib };

// Expands the entry's payload into content (when it is compressed) and writes its file.
void ExpandAndWrite(const StoredEntry& entry, Expander expander, libdeflate_decompressor* decompressor,
                    std::vector<uint8_t>& content) {
  const Payload& payload = expander == Expander::Zlib ? entry.zlib : entry.ours;
  const uint8_t* bytes = payload.bytes.data();
  if (payload.compressed && expander == Expander::Zlib) {
    uLongf produced = entry.realSize;
    uncompress(content.data(), &produced, payload.bytes.data(), payload.bytes.size());
    bytes = content.data();
  } else if (payload.compressed) {
    std::size_t consumed = 0, produced = 0;
    libdeflate_zlib_decompress_ex(decompressor, payload.bytes.data(), payload.bytes.size(), content.data(),
                                  entry.realSize, &consumed, &produced);
    bytes = content.data();
  }
  std::FILE* file = std::fopen(entry.outputPath.c_str(), "wb");
  std::fwrite(bytes, 1, entry.realSize, file);
  std::fclose(file);
}

// A floor creates every folder once: all of them first, or (like any extraction that
// goes through the table in order) each when its first file comes. On ext4 the order
// alone changes the cost of creating the files by several percent.
void ExtractPlainly(benchmark::State& state, const std::string& kind, Expander expander, bool foldersFirst) {
  Workspace& work = Work();
  uint32_t largest = 0;
  for (const StoredEntry& entry : work.entries) largest = std::max(largest, entry.realSize);
  std::vector<uint8_t> content(largest);
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  RemoveOutput();
  Timed(state, kind, [&] {
    std::set<fs::path> made;
    if (foldersFirst)
      for (const fs::path& folder : work.floorFolders) fs::create_directory(folder);
    for (const StoredEntry& entry : work.entries) {
      if (!foldersFirst) {
        const fs::path parent = fs::path(entry.outputPath).parent_path();
        if (made.insert(parent).second) fs::create_directories(parent);
      }
      ExpandAndWrite(entry, expander, decompressor, content);
    }
  });
  libdeflate_free_decompressor(decompressor);
  RemoveOutput();
}

// Every core expands the next payload with its own decompressor into its own buffer and
// writes the file; the folders are made first. As in any one run of a program, the buffers
// start empty and grow to the largest entry each thread meets.
void ExtractFloorEveryCore(benchmark::State& state) {
  Workspace& work = Work();
  std::vector<libdeflate_decompressor*> decompressors(Cores());
  for (libdeflate_decompressor*& decompressor : decompressors) decompressor = libdeflate_alloc_decompressor();
  RemoveOutput();
  Timed(state, "extract floor, every core", [&] {
    std::vector<std::vector<uint8_t>> contents(Cores());
    for (const fs::path& folder : work.floorFolders) fs::create_directory(folder);
    OnEveryCore(work.entries.size(), [&](unsigned thread, std::size_t index) {
      std::vector<uint8_t>& content = contents[thread];
      if (content.size() < work.entries[index].realSize) content.resize(work.entries[index].realSize);
      ExpandAndWrite(work.entries[index], Expander::Libdeflate, decompressors[thread], content);
    });
  });
  for (libdeflate_decompressor* decompressor : decompressors) libdeflate_free_decompressor(decompressor);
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
  std::printf("\nCores: %u\n", Cores());
  std::printf("Corpus: %zu files in %zu folders, %.1f MB (", work.files.size(), work.folderCount,
              double(work.totalBytes) / kMegabyte);
  const char* separator = "";
  for (const auto& [source, bytes] : work.bytesPerKind) {
    std::printf("%s%s %.1f MB", separator, source.c_str(), double(bytes) / kMegabyte);
    separator = ", ";
  }
  std::printf("); archive %.1f MB\n", double(work.archiveBytes) / kMegabyte);
  std::printf("Stored payloads: libdeflate-6 %.2f MB, zlib-6 %.2f MB: %+.2f %%\n",
              double(work.ourPayloadBytes) / kMegabyte, double(work.zlibPayloadBytes) / kMegabyte,
              100.0 * (double(work.ourPayloadBytes) / double(work.zlibPayloadBytes) - 1));
  const double mb = double(work.totalBytes) / kMegabyte;
  struct Comparison {
    std::string step, other;
    double target;  // the least speed of ours against the other
  };
  const Comparison comparisons[] = {{"pack", "pack floor, every core", 1 / 1.05},
                                    {"pack", "pack floor", 0.9},
                                    {"pack", "pack, zlib path", 2.0},
                                    {"pack xmem", "pack xmem, -j 1", 7.0},
                                    {"repack", "pack", 4.0},
                                    {"repack xmem", "pack xmem", 10.0},
                                    {"repack, recorded", "cp of the archive", 1 / 1.2},
                                    {"extract", "extract floor, every core", 0.8},
                                    {"extract", "extract floor", 0},
                                    {"extract", "extract floor, folders as met", 0},
                                    {"extract", "extract, zlib path", 1.6}};
  for (const Comparison& c : comparisons) {
    const RoundTimes &ours = rounds[c.step], &other = rounds[c.other];
    if (ours.wall.empty() || other.wall.empty()) continue;
    std::printf(
        "%-9s ours %6.1f MB/s  %-29s %6.1f MB/s  ours/other %.3f (fastest of %zu rounds)  "
        "median of rounds %.3f  by CPU time %.3f",
        c.step.c_str(), mb / Fastest(ours.wall), c.other.c_str(), mb / Fastest(other.wall),
        Fastest(other.wall) / Fastest(ours.wall), ours.wall.size(), MedianPairedRatio(ours.wall, other.wall),
        Fastest(other.cpu) / Fastest(ours.cpu));
    if (c.target > 0) std::printf("  (target >= %.3g)", c.target);
    std::printf("\n");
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
  // As the program does, so that its runs here use memory as they would there.
  SetUpAllocatorForWorkers();
  benchmark::Initialize(&argc, argv);
  for (int round = 1; round <= kExtractRounds; ++round) {
    Register("ExtractArchive", ExtractArchive, round);
    Register(
        "ExtractFloor",
        [](benchmark::State& state) { ExtractPlainly(state, "extract floor", Expander::Libdeflate, true); }, round);
    Register(
        "ExtractFloorFoldersAsMet",
        [](benchmark::State& state) {
          ExtractPlainly(state, "extract floor, folders as met", Expander::Libdeflate, false);
        },
        round);
    Register(
        "ExtractZlib",
        [](benchmark::State& state) { ExtractPlainly(state, "extract, zlib path", Expander::Zlib, false); }, round);
    Register("ExtractFloorEveryCore", ExtractFloorEveryCore, round);
  }
  for (int round = 1; round <= kPackRounds; ++round) {
    // Packing and its floor on every core run side by side, so that each pair meets the same load.
    Register("PackArchive", PackArchive, round);
    Register("PackFloorEveryCore", PackFloorEveryCore, round);
    Register("RepackArchive", RepackArchive, round);
    Register("PackFloor", PackFloor, round);
    Register("PackZlib", PackZlib, round);
  }
  // Side by side, so that each pair meets the same load; more rounds, as each takes a tenth
  // of a second.
  for (int round = 1; round <= kCopyRounds; ++round) {
    Register("RepackRecorded", RepackRecorded, round);
    Register("CopyArchive", CopyArchive, round);
  }
  // XMem packing on one worker takes half a minute: one round of each, and of repacking
  // the archive the first made.
  Register("PackXMem", PackXMem, 1);
  Register("RepackXMem", RepackXMem, 1);
  Register("PackXMemOneWorker", PackXMemOneWorker, 1);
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
