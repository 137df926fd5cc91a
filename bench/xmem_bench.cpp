// XMem codec against zlib on a corpus gathered from this machine: binaries, libraries,
// text and already-compressed files, each compressed on its own like an archive entry.
// Decompression is also timed against cabextract on the same streams in a cabinet.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/fs.h"
#include "xmem/xmem.h"

namespace {

// Measures XMem compression and decompression over files taken from system folders, with zlib and
// cabextract as yardsticks, then prints sizes, speeds and their ratios. GetCorpus builds the
// corpus on first use, and the benchmarks all work through that same file list. Each benchmark
// stores its figures in the global results map under a name built from the codec and its argument,
// such as "xmem32768". PrintSummary looks those names up as literals after the runs, so the two
// must change together. A comparison whose figures were not recorded, for instance under a
// benchmark filter, is left out.
struct Category {
  const char* name;
  std::vector<std::string> folders;
  // Bytes to take for the category across all its folders. The test comes before each file is
  // added, so the last one may overshoot: with one byte left, a 4 MB file still goes in.
  size_t budget;
  // Given the bare file name, not the path.
  std::function<bool(const std::string&)> accepts;
};

// Matches the end of the name, case-sensitively. The text category takes what this refuses and the
// compressed category what it accepts, so a file name under /usr/share/doc, which both visit,
// suits exactly one of them.
bool IsCompressedName(const std::string& name) {
  for (const char* suffix : {".gz", ".xz", ".bz2", ".zip", ".png", ".jpg", ".zst"})
    if (name.ends_with(suffix)) return true;
  return false;
}

struct CorpusFile {
  std::string category;
  std::vector<uint8_t> bytes;
};

struct Corpus {
  std::vector<CorpusFile> files;
  size_t totalBytes = 0;
  std::map<std::string, std::pair<size_t, size_t>> makeUp;  // category: files, bytes
};

// Binary megabytes, while the summary divides by 1e6: a full budget of 20 here is 20971520 bytes
// and prints as 21.0 MB.
constexpr size_t kMegabyte = 1 << 20;
constexpr uint64_t kLargestFile = 4 * kMegabyte;

// Equal contents give equal hashes, and Gather takes equal hashes to mean equal contents without
// comparing bytes. The product wraps modulo 2^64, which unsigned arithmetic permits.
uint64_t ContentHash(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 1469598103934665603ull;
  for (uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
  return hash ^ bytes.size();
}

// Walks the folder depth first, adding accepted files until the budget is reached. The counter
// taken is shared by the whole recursion and by the category's other folders, while seen spans all
// categories, so content counted as a binary is not counted again as a library.
void Gather(const std::string& folder, int depth, const Category& category, Corpus& corpus, size_t& taken,
            std::set<uint64_t>& seen) {
  std::vector<FolderItem> items;
  int error = 0;
  // The starting folder has depth 0, so folders down to six levels below it are listed. One that
  // cannot be listed is passed over, and its error code is dropped.
  if (depth > 6 || !ListFolder(folder, items, error)) return;
  for (const FolderItem& item : items) {
    // Checked before each item, so once the budget is spent every enclosing call also stops at its
    // next item.
    if (taken >= category.budget) return;
    std::string path = folder + "/" + item.name;
    if (item.isFolder) {
      Gather(path, depth + 1, category, corpus, taken, seen);
      continue;
    }
    if (item.size == 0 || item.size > kLargestFile || !category.accepts(item.name)) continue;
    CorpusFile file{category.name, {}};
    // The size tested above came from the listing; what is actually read may differ, so emptiness
    // is tested again.
    if (!ReadWholeFile(path, file.bytes) || file.bytes.empty()) continue;
    // Placed before the counters, so a duplicate uses up none of the budget.
    if (!seen.insert(ContentHash(file.bytes)).second) continue;  // links and copies
    taken += file.bytes.size();
    corpus.totalBytes += file.bytes.size();
    corpus.makeUp[category.name].first += 1;
    corpus.makeUp[category.name].second += file.bytes.size();
    // The move comes last because the lines above still need the size of file.bytes.
    corpus.files.push_back(std::move(file));
  }
}

const Corpus& GetCorpus() {
  // A function-local static: the lambda runs on the first call only, and later calls return the
  // same corpus, so files changing on disk during the run do not alter it.
  static const Corpus corpus = [] {
    // Some folders contain others listed before them, such as /usr/lib and its x86_64-linux-gnu.
    // Files met a second time are dropped through seen.
    const std::vector<Category> categories = {
        {"binaries", {"/usr/bin", "/usr/sbin"}, 20 * kMegabyte, [](const std::string&) { return true; }},
        {"libraries",
         {"/usr/lib/x86_64-linux-gnu", "/usr/lib"},
         20 * kMegabyte,
         [](const std::string& name) { return name.find(".so") != std::string::npos || name.ends_with(".a"); }},
        {"text",
         {"/usr/include", "/usr/share/doc", "/usr/share/perl"},
         9 * kMegabyte,
         [](const std::string& name) { return !IsCompressedName(name); }},
        {"compressed",
         {"/usr/share/doc", "/usr/share/man", "/usr/share"},
         6 * kMegabyte,
         [](const std::string& name) { return IsCompressedName(name); }},
    };
    Corpus gathered;
    std::set<uint64_t> seen;
    for (const Category& category : categories) {
      // Starts again for each category but not for each folder, so earlier folders have first call
      // on the budget.
      size_t taken = 0;
      for (const std::string& folder : category.folders) Gather(folder, 0, category, gathered, taken, seen);
    }
    return gathered;
  }();
  return corpus;
}

// Figures kept for the summary printed after the runs.
struct Figures {
  size_t compressedBytes = 0;
  double seconds = 0;
  std::map<std::string, size_t> byCategory;
};
std::map<std::string, Figures> results;

// Replaces any earlier figures of the same name, so when a benchmark is repeated the last run is
// the one summarised.
void Record(const std::string& name, size_t compressedBytes, double seconds,
            std::map<std::string, size_t> byCategory = {}) {
  results[name] = {compressedBytes, seconds, std::move(byCategory)};
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// One file as an XMem stream, in a buffer reused from call to call.
void XMemCompressFile(XMemContext* context, const CorpusFile& file, std::vector<uint8_t>& stream) {
  // Leaves room for data that grows when compressed: an 8000-byte file gets 8000 + 1000 + 1024 =
  // 10024 bytes. If the call fails even so, the program aborts rather than report a wrong figure.
  stream.resize(file.bytes.size() + file.bytes.size() / 8 + 1024);
  size_t size = stream.size();
  if (CompressBuffer(context, stream.data(), &size, file.bytes.data(), file.bytes.size()) != kXMemOk) std::abort();
  // Cuts the buffer to the stream's real length, which callers read as stream.size(). The vector
  // keeps its capacity, so a later file allocates only if it needs more.
  stream.resize(size);
}

// One file as a zlib stream; returns its size.
size_t ZlibCompressFile(const CorpusFile& file, int level, std::vector<uint8_t>& stream) {
  uLongf size = compressBound(file.bytes.size());
  // The buffer stays at the worst-case length from compressBound; only the returned size tells how
  // much of it is the stream.
  stream.resize(size);
  compress2(stream.data(), &size, file.bytes.data(), file.bytes.size(), level);
  return size;
}

// A compression or decompression context, made by `create`, for one benchmark.
struct Context {
  // One pointer type serves both kinds of context, so CreateDecompressionContext must keep the
  // same signature as CreateCompressionContext.
  Context(decltype(&CreateCompressionContext) create, uint32_t windowSize) {
    CodecParameters parameters{0, windowSize, 0};
    create(0, &parameters, 0, &context);
  }
  ~Context() { DestroyContext(context); }
  // A copy would hold the same pointer, and both destructors would then destroy one context.
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  XMemContext* context = nullptr;
};

// Stream i belongs to file i of the corpus; XMemDecompress relies on that order to find each
// stream's output size and expected bytes.
std::vector<std::vector<uint8_t>> CompressCorpus(uint32_t windowSize) {
  Context compressor(CreateCompressionContext, windowSize);
  std::vector<std::vector<uint8_t>> streams;
  for (const CorpusFile& file : GetCorpus().files) {
    streams.emplace_back();
    XMemCompressFile(compressor.context, file, streams.back());
  }
  return streams;
}

// Compresses the corpus file by file, `compress` giving each file's compressed size, and
// records the time and the sizes under `name`.
template <typename CompressFile>
void TimeCorpusCompression(benchmark::State& state, const std::string& name, CompressFile compress) {
  const Corpus& corpus = GetCorpus();  // gathered before the clock starts, whichever runs first
  size_t total = 0;
  std::map<std::string, size_t> byCategory;
  const double start = Now();
  for (auto _ : state) {
    // Cleared on each pass, so the sizes describe one pass over the corpus, just as the recorded
    // time is divided by the number of iterations.
    total = 0;
    byCategory.clear();
    for (const CorpusFile& file : corpus.files) {
      const size_t size = compress(file);
      total += size;
      byCategory[file.category] += size;
    }
  }
  Record(name, total, (Now() - start) / state.iterations(), byCategory);
  state.SetBytesProcessed(static_cast<int64_t>(corpus.totalBytes * state.iterations()));
  state.counters["ratio"] = static_cast<double>(total) / corpus.totalBytes;
}

void XMemCompress(benchmark::State& state) {
  const uint32_t windowSize = static_cast<uint32_t>(state.range(0));
  Context compressor(CreateCompressionContext, windowSize);
  std::vector<uint8_t> stream;
  TimeCorpusCompression(state, "xmem" + std::to_string(windowSize), [&](const CorpusFile& file) {
    XMemCompressFile(compressor.context, file, stream);
    return stream.size();
  });
}

void ZlibCompress(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  std::vector<uint8_t> stream;
  TimeCorpusCompression(state, "zlib" + std::to_string(level),
                        [&](const CorpusFile& file) { return ZlibCompressFile(file, level, stream); });
}

// XMem and zlib level 6 timed file by file in turn, so that both see the same machine:
// their speed ratio holds even when the machine's own speed drifts during a run.
void CompressionInTurn(benchmark::State& state) {
  const Corpus& corpus = GetCorpus();
  Context compressor(CreateCompressionContext, 32768);
  std::vector<uint8_t> stream;
  double xmemSeconds = 0;
  double zlibSeconds = 0;
  for (auto _ : state) {
    for (const CorpusFile& file : corpus.files) {
      const double start = Now();
      XMemCompressFile(compressor.context, file, stream);
      // One reading ends XMem's interval and starts zlib's, so no time falls between the two.
      const double between = Now();
      ZlibCompressFile(file, 6, stream);
      xmemSeconds += between - start;
      zlibSeconds += Now() - between;
    }
  }
  // Zero sizes mark these entries as timings only.
  Record("xmem32768-in-turn", 0, xmemSeconds / state.iterations());
  Record("zlib6-in-turn", 0, zlibSeconds / state.iterations());
  // A ratio of speeds, not of sizes as in TimeCorpusCompression: 2 s for zlib against 4 s for XMem
  // gives 0.5, and above 1 XMem is the faster.
  state.counters["ratio"] = zlibSeconds / xmemSeconds;
}

void XMemDecompress(benchmark::State& state) {
  const uint32_t windowSize = static_cast<uint32_t>(state.range(0));
  const auto streams = CompressCorpus(windowSize);
  const Corpus& corpus = GetCorpus();
  Context decompressor(CreateDecompressionContext, windowSize);
  XMemContext* context = decompressor.context;
  std::vector<uint8_t> output;
  // Checked once before timing: every stream decodes to its input.
  for (size_t i = 0; i < streams.size(); ++i) {
    // Zero-filled for each file, so bytes left from the previous one cannot pass for decoded
    // output.
    output.assign(corpus.files[i].bytes.size(), 0);
    size_t size = output.size();
    if (DecompressBuffer(context, output.data(), &size, streams[i].data(), streams[i].size()) != kXMemOk ||
        output != corpus.files[i].bytes)
      std::abort();
  }
  double start = Now();
  for (auto _ : state) {
    for (size_t i = 0; i < streams.size(); ++i) {
      output.resize(corpus.files[i].bytes.size());
      // Passed by pointer, so it is set afresh for every stream.
      size_t size = output.size();
      if (DecompressBuffer(context, output.data(), &size, streams[i].data(), streams[i].size()) != kXMemOk)
        std::abort();
    }
  }
  Record("unxmem" + std::to_string(windowSize), 0, (Now() - start) / state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(corpus.totalBytes * state.iterations()));
}

// cabextract -p on every stream of the corpus wrapped in one cabinet, one folder each.
void CabextractDecompress(benchmark::State& state) {
  const uint32_t windowSize = static_cast<uint32_t>(state.range(0));
  if (std::system("cabextract --version > /dev/null 2>&1") != 0) {
    state.SkipWithError("cabextract is not installed");
    return;
  }
  const std::string folder = (std::filesystem::temp_directory_path() / "xmem_bench").string();
  std::filesystem::create_directories(folder);
  std::vector<uint8_t> joined;
  for (const auto& stream : CompressCorpus(windowSize)) joined.insert(joined.end(), stream.begin(), stream.end());
  const std::string streamsPath = folder + "/corpus.xmem";
  const std::string cabinetPath = folder + "/corpus.cab";
  ReplaceFileContents(streamsPath, joined.data(), joined.size());
  // Goes up from this source file's compiled-in path, past bench, to the folder that holds
  // scripts. If the compiler was given a relative path, this resolves against the current
  // directory.
  const std::string script = std::filesystem::path(__FILE__).parent_path().parent_path() / "scripts" / "xmem-cab.py";
  int windowBits = 0;
  while ((1u << windowBits) < windowSize) ++windowBits;
  std::string wrap = "python3 " + script + " " + std::to_string(windowBits) + " " + cabinetPath + " " + streamsPath;
  if (std::system(wrap.c_str()) != 0) {
    state.SkipWithError("could not build the cabinet");
    return;
  }
  // Output goes to /dev/null, so writing files is not timed, but starting the shell and cabextract
  // is.
  const std::string run = "cabextract -q -p " + cabinetPath + " > /dev/null";
  double seconds = 0;
  for (auto _ : state) {
    double start = Now();
    if (std::system(run.c_str()) != 0) state.SkipWithError("cabextract failed");
    seconds += Now() - start;
    // The benchmark is registered with UseManualTime, so its reported time comes from this call.
    state.SetIterationTime(Now() - start);
  }
  Record("cabextract" + std::to_string(windowSize), 0, seconds / state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(GetCorpus().totalBytes * state.iterations()));
  std::filesystem::remove_all(folder);
}

// Each Arg arrives as state.range(0) and becomes part of the recorded name. The summary reads
// window 32768 only; the figures for 131072 appear just in the benchmark library's own output.
BENCHMARK(XMemCompress)->Arg(32768)->Arg(131072)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibCompress)->Arg(6)->Arg(9)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CompressionInTurn)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(XMemDecompress)->Arg(32768)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(CabextractDecompress)->Arg(32768)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void PrintSummary() {
  const Corpus& corpus = GetCorpus();
  std::printf("\nCorpus: %zu files, %.1f MB\n", corpus.files.size(), corpus.totalBytes / 1e6);
  // Indexing adds an empty entry when that benchmark did not run; the count tests below then leave
  // out the ratio columns.
  const auto& xmem = results["xmem32768"].byCategory;
  const auto& zlib = results["zlib9"].byCategory;
  for (const auto& [name, count] : corpus.makeUp) {
    std::printf("  %-10s %6zu files %7.1f MB", name.c_str(), count.first, count.second / 1e6);
    if (xmem.count(name) && zlib.count(name))
      std::printf("  xmem %.3f, zlib-9 %.3f of the input", static_cast<double>(xmem.at(name)) / count.second,
                  static_cast<double>(zlib.at(name)) / count.second);
    std::printf("\n");
  }
  // Gives 0 for a benchmark that was not recorded, which the conditions below take as a reason to
  // omit the line. Otherwise 50 MB in 2 s gives 25.
  auto megabytesPerSecond = [&](const char* name) {
    auto found = results.find(name);
    return found == results.end() || found->second.seconds == 0 ? 0.0 : corpus.totalBytes / 1e6 / found->second.seconds;
  };
  auto size = [&](const char* name) { return results.count(name) ? results[name].compressedBytes : 0; };
  if (size("xmem32768") && size("zlib9"))
    std::printf("Size, window 32768: xmem %zu, zlib-9 %zu: %.3f of zlib-9 (target <= 0.95)\n", size("xmem32768"),
                size("zlib9"), static_cast<double>(size("xmem32768")) / size("zlib9"));
  if (megabytesPerSecond("xmem32768") && megabytesPerSecond("zlib6"))
    std::printf("Compression: xmem %.1f MB/s, zlib-6 %.1f MB/s: %.2f of zlib-6 (target >= 0.5)\n",
                megabytesPerSecond("xmem32768"), megabytesPerSecond("zlib6"),
                megabytesPerSecond("xmem32768") / megabytesPerSecond("zlib6"));
  if (megabytesPerSecond("xmem32768-in-turn") && megabytesPerSecond("zlib6-in-turn"))
    std::printf("Compression, file by file in turn: xmem %.1f MB/s, zlib-6 %.1f MB/s: %.2f of zlib-6 (target >= 0.5)\n",
                megabytesPerSecond("xmem32768-in-turn"), megabytesPerSecond("zlib6-in-turn"),
                megabytesPerSecond("xmem32768-in-turn") / megabytesPerSecond("zlib6-in-turn"));
  if (megabytesPerSecond("unxmem32768") && megabytesPerSecond("cabextract32768"))
    std::printf("Decompression: xmem %.1f MB/s, cabextract -p %.1f MB/s: %.2f of cabextract (target >= 1)\n",
                megabytesPerSecond("unxmem32768"), megabytesPerSecond("cabextract32768"),
                megabytesPerSecond("unxmem32768") / megabytesPerSecond("cabextract32768"));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows, so whatever is left is an error, reported
  // before any corpus is gathered.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  PrintSummary();
  benchmark::Shutdown();
  return 0;
}
