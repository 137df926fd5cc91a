// Whole processes: single-file mode importing a TGA into an Xbox 360 DXT5 TEX, against
// ImageMagick's default DXT5 encoder on one thread (MAGICK_THREAD_LIMIT=1 convert in.tga
// -define dds:compression=dxt5 -define dds:mipmaps=0 out.dds), for a 1-megapixel picture with
// "-j 1"; and for a 16-megapixel one, every worker against "-j 1". The pictures are
// ImageMagick's plasma fractal (photograph-like, seeded), saved as 24-bit TGAs, each with
// its description and a TEX whose header the import keeps. Rounds alternate the commands,
// so that drift in the machine's load hits each alike; the summary gives the core count,
// each command's median and the median of the rounds' ratios. Skipped without `convert`.
// Everything happens under the system's temporary folder (TMPDIR).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench/alternating_rounds.h"
#include "tests/tex_builder.h"

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kDxt5Type = 23;
constexpr int kRounds = 7;  // odd, so that the rounds have a middle ratio
constexpr double kImageMagickTarget = 1.0;
constexpr double kWorkersTarget = 8.0;

fs::path root;
std::map<std::string, std::vector<double>> seconds;  // wall seconds of each round, by command

bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// name.tga of side x side pixels with name.txt and name.tex beside it.
bool MakePicture(const std::string& name, uint32_t side) {
  const std::string tga = (root / (name + ".tga")).string();
  const std::string command = "convert -seed 7 -size " + std::to_string(side) + "x" + std::to_string(side) +
                              " plasma:fractal -depth 8 -type TrueColor \"" + tga + "\"";
  if (std::system(command.c_str()) != 0 || !fs::exists(tga)) return false;
  Re6Fields fields;
  fields.width = fields.height = side;
  fields.code = kDxt5Type;
  const std::string description =
      "TEX\r\nWidth=" + std::to_string(side) + "\r\nHeight=" + std::to_string(side) + "\r\nFormat=DXT5\r\nMips=1\r\n";
  return WriteFile(root / (name + ".tex"), Re6Tex(fields, {20}, std::vector<uint8_t>(side * side), true)) &&
         WriteFile(root / (name + ".txt"), std::vector<uint8_t>(description.begin(), description.end()));
}

bool MakeFolder() {
  root = fs::temp_directory_path() /
         ("brindle-texture-encode-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(root);
  fs::current_path(root);
  return MakePicture("one", 1024) && MakePicture("sixteen", 4096);
}

struct Command {
  const char* benchmark;
  const char* kind;
  std::string line;
};

const std::vector<Command>& Commands() {
  static const std::string brindle = BRINDLE_EXECUTABLE;
  static const std::vector<Command> commands = {
      {"BrindleOneMegapixelOneWorker", "brindle 1 MP -j 1", "\"" + brindle + "\" -j 1 one.tga"},
      {"ImageMagickOneMegapixel", "ImageMagick 1 MP",
       "MAGICK_THREAD_LIMIT=1 convert one.tga -define dds:compression=dxt5 -define dds:mipmaps=0 one.dds"},
      {"BrindleSixteenMegapixelsOneWorker", "brindle 16 MP -j 1", "\"" + brindle + "\" -j 1 sixteen.tga"},
      {"BrindleSixteenMegapixelsEveryWorker", "brindle 16 MP", "\"" + brindle + "\" sixteen.tga"},
  };
  return commands;
}

void Round(benchmark::State& state, const Command& command) {
  if (root.empty() && !MakeFolder()) {
    state.SkipWithError("the pictures could not be made (is ImageMagick's convert there?)");
    return;
  }
  const std::string line = command.line + " >/dev/null 2>&1";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(line.c_str());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(wall);
    if (status != 0) {
      state.SkipWithError("the command failed");
      return;
    }
    seconds[command.kind].push_back(wall);
  }
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median of the rounds' ratios of a's time to b's, each round against its own.
double MedianRatio(const std::string& a, const std::string& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < seconds[a].size() && i < seconds[b].size(); ++i)
    ratios.push_back(seconds[a][i] / seconds[b][i]);
  return Median(ratios);
}

void PrintSummary() {
  std::printf("\nCores: %u; DXT5, one level, from 24-bit TGAs of ImageMagick's plasma fractal\n",
              std::max(1u, std::thread::hardware_concurrency()));
  for (const Command& command : Commands())
    std::printf("%-22s %7.3f s (median of %zu rounds)\n", command.kind, Median(seconds[command.kind]),
                seconds[command.kind].size());
  std::printf("1 MP, -j 1: brindle / ImageMagick time %.2f in the median round (target <= %.1f)\n",
              MedianRatio("brindle 1 MP -j 1", "ImageMagick 1 MP"), kImageMagickTarget);
  std::printf("16 MP: -j 1 / every worker time %.2f in the median round (target >= %.1f)\n",
              MedianRatio("brindle 16 MP -j 1", "brindle 16 MP"), kWorkersTarget);
}

}  // namespace

int main(int argc, char** argv) {
  return RunAlternatingRounds(argc, argv, kRounds, Commands(), Round, PrintSummary, root);
}
