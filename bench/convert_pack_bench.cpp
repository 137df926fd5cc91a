// Packing 50 Xbox 360 textures of 1024 x 1024 pixels whose TGAs were edited: "-c -xbox -tex"
// (with "-dd", whose type table knows TEX files), which rebuilds every TEX from its TGA before
// packing, on every core against "-j 1", in one run; and the same packing without "-tex"
// (the TEX files already rebuilt), which shows how much of the time is packing with XMem
// rather than converting.
// The textures are DXT5 of one level, blocks of a gradient with random pixels. They are
// packed into an archive and extracted with "-tex", so that the TGAs and descriptions are the
// tool's own, and every TGA's pixels are then changed so that each TEX must be rebuilt.
// Rounds alternate the kinds so that drift in the machine's load hits all of them; the
// summary gives the core count, each kind's fastest round and the middle of the rounds'
// ratios. Everything happens under the
// system's temporary folder (TMPDIR).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/brindle.h"
#include "bench/alternating_rounds.h"
#include "common/portability.h"
#include "tests/tex_builder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTextures = 50;
constexpr uint32_t kSize = 1024;
constexpr uint8_t kDxt5Type = 23;
constexpr int kRounds = 3;  // odd, so that the rounds have a middle ratio
constexpr double kTarget = 6;

fs::path root;
std::string consoleText;
TextConsole console(consoleText);
std::map<std::string, std::vector<double>> rounds;  // wall seconds of each round, by kind

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::vector<uint8_t> bytes(fs::file_size(path));
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  if (!file || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
  if (file) std::fclose(file);
  return bytes;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (!file) return;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// The folder "textures\tex" of TEX files with their exported TGAs (pixels changed) and
// descriptions; false when the tool did not export every texture.
bool MakeFolder() {
  root = fs::temp_directory_path() /
         ("brindle-convert-pack-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(root / "textures" / "tex");
  fs::current_path(root);
  std::mt19937 random(7);
  Re6Fields fields;
  fields.width = fields.height = kSize;
  fields.code = kDxt5Type;
  for (int i = 0; i < kTextures; ++i) {
    std::vector<uint8_t> image;  // DXT5: 16 bytes a block of 4 x 4 pixels
    for (uint32_t block = 0; block < kSize * kSize / 16; ++block) {
      // Opaque, two colours of a gradient across the image, the pixels between them
      // chosen at random, as a photograph's blocks might be.
      const uint16_t x = uint16_t(block % (kSize / 4)), y = uint16_t(block / (kSize / 4));
      const uint16_t first = uint16_t((x / 8) << 11 | (y / 4) << 5 | ((x + y) / 16)), second = uint16_t(first + 0x0841);
      image.insert(image.end(), {255, 255, 0, 0, 0, 0, 0, 0, uint8_t(first >> 8), uint8_t(first), uint8_t(second >> 8),
                                 uint8_t(second)});
      for (int index = 0; index < 4; ++index) image.push_back(uint8_t(random()));
    }
    char name[32];
    std::snprintf(name, sizeof name, "t%02d.tex", i);
    WriteFile(root / "textures" / "tex" / name, Re6Tex(fields, {20}, image, true));
  }
  RunBrindle({"-c", "-xbox", "-dd", "textures"}, {}, console);
  RunBrindle({"-x", "-xbox", "-dd", "-tex", "textures.arc"}, {}, console);
  fs::remove(root / "textures.arc");
  int edited = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(root / "textures" / "tex")) {
    if (entry.path().extension() != ".tga") continue;
    std::vector<uint8_t> tga = ReadFile(entry.path());
    // Past the 18-byte header, whatever footer there is untouched.
    for (std::size_t i = 18; i + 64 < tga.size(); i += 3) tga[i] ^= 0x5A;
    WriteFile(entry.path(), tga);
    ++edited;
  }
  consoleText.clear();
  return edited == kTextures;
}

// Packs the folder afresh; false when the run did not say that every TEX was rebuilt.
bool Pack(const std::vector<std::string>& options, bool converting) {
  std::error_code error;
  fs::remove(root / "textures.arc", error);
  std::vector<std::string> arguments = {"-c", "-xbox", "-dd"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back("textures");
  RunBrindle(arguments, {}, console);
  const std::string updated = std::to_string(kTextures) + " TEX files updated with converted TGA image data.";
  const bool complete =
      fs::exists(root / "textures.arc") && (!converting || consoleText.find(updated) != std::string::npos);
  consoleText.clear();
  return complete;
}

// One kind of round: what "-c -xbox -dd" is given besides the folder.
struct PackKind {
  const char* benchmark;
  const char* kind;
  std::vector<std::string> options;
  bool converting;
};

const PackKind kKinds[] = {
    {"ConvertAndPack", "convert and pack", {"-tex"}, true},
    {"ConvertAndPackOneWorker", "convert and pack, -j 1", {"-tex", "-j", "1"}, true},
    {"PackOnly", "pack", {}, false},
    {"PackOnlyOneWorker", "pack, -j 1", {"-j", "1"}, false},
};

void PackRound(benchmark::State& state, const PackKind& kind) {
  if (root.empty() && !MakeFolder()) {
    state.SkipWithError("the textures were not exported");
    return;
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool complete = Pack(kind.options, kind.converting);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(wall);
    if (!complete) {
      state.SkipWithError("packing did not rebuild every texture");
      return;
    }
    rounds[kind.kind].push_back(wall);
  }
}

double Fastest(const std::string& kind) {
  const std::vector<double>& times = rounds[kind];
  return times.empty() ? 0 : *std::min_element(times.begin(), times.end());
}

// The middle of the rounds' ratios of slow's time to fast's, each round against its own.
double MiddleRatio(const std::string& slow, const std::string& fast) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < rounds[slow].size() && i < rounds[fast].size(); ++i)
    ratios.push_back(rounds[slow][i] / rounds[fast][i]);
  std::sort(ratios.begin(), ratios.end());
  return ratios.empty() ? 0 : ratios[ratios.size() / 2];
}

void PrintSummary() {
  std::printf("\nCores: %u; %d textures of %u x %u (DXT5, one level)\n",
              std::max(1u, std::thread::hardware_concurrency()), kTextures, kSize, kSize);
  for (const PackKind& kind : kKinds)
    std::printf("%-24s %6.2f s (fastest of %zu rounds)\n", kind.kind, Fastest(kind.kind), rounds[kind.kind].size());
  const double every = Fastest("convert and pack"), one = Fastest("convert and pack, -j 1");
  if (every > 0 && one > 0)
    std::printf(
        "convert and pack: every core / -j 1 speed-up %.2f of the fastest rounds, %.2f in the middle round "
        "(target >= %.1f)\n",
        one / every, MiddleRatio("convert and pack, -j 1", "convert and pack"), kTarget);
  const double packOnly = Fastest("pack"), packOnlyOne = Fastest("pack, -j 1");
  if (packOnly > 0 && packOnlyOne > 0)
    std::printf("pack alone: every core / -j 1 speed-up %.2f\n", packOnlyOne / packOnly);
  if (every > 0 && one > 0 && packOnly > 0 && packOnlyOne > 0)
    std::printf("converting alone (the difference): every core %.2f s, -j 1 %.2f s, speed-up %.2f\n", every - packOnly,
                one - packOnlyOne, (one - packOnlyOne) / (every - packOnly));
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does, so that its runs here use memory as they would there.
  SetUpAllocatorForWorkers();
  return RunAlternatingRounds(argc, argv, kRounds, kKinds, PackRound, PrintSummary, root);
}
