// Block-coding quality and speed: encodes pictures to DXT1, DXT5, DXT5A and CTX1, decodes
// them again and reports PSNR and encode speed. The photographs come from ImageMagick's
// built-in images (skipped when `convert` is missing); the rest are drawn here.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/fs.h"
#include "texlib/convert_surface.h"
#include "texlib/format_code.h"

namespace {

// Each pairing of picture, codec and dither setting becomes a registered benchmark, which encodes
// a float copy of the picture, decodes the blocks back to bytes and files its figures in one
// shared map. The tables printed after the run look those figures up by picture name, codec name
// and a dither suffix, so both places must build the key alike. Every buffer size and pitch
// follows from this side, which must stay a multiple of 4 to divide into whole blocks.
constexpr uint32_t kSide = 256;

struct Picture {
  std::string name;
  std::vector<uint8_t> bgra;  // kSide x kSide pixels, bytes blue, green, red, alpha
};

bool LoadBuiltInPicture(const std::string& name, Picture& picture) {
  const std::string path = (std::filesystem::temp_directory_path() / ("texlib_bench_" + name + ".bgra")).string();
  // The exclamation mark makes ImageMagick ignore the aspect ratio. Without it a picture that is
  // not square would come out with fewer pixels and fail the size check at the end.
  const std::string command = "convert " + name + ": -resize " + std::to_string(kSide) + "x" + std::to_string(kSide) +
                              "! -depth 8 bgra:\"" + path + "\"";
  if (std::system(command.c_str()) != 0) return false;
  // The outcome is kept rather than returned at once, so that the temporary file is removed even
  // when reading it fails.
  const bool read = ReadWholeFile(path, picture.bgra);
  RemoveFile(path);
  picture.name = name;
  return read && picture.bgra.size() == kSide * kSide * 4;
}

Picture DrawPicture(const std::string& name, uint32_t (*pixel)(uint32_t x, uint32_t y)) {
  Picture picture{name, std::vector<uint8_t>(kSide * kSide * 4)};
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint32_t argb = pixel(x, y);
      // The lowest byte goes first: 0xFF1030E0 is stored as E0, 30, 10, FF, which is blue, green,
      // red, alpha.
      for (int c = 0; c < 4; ++c) picture.bgra[(y * kSide + x) * 4 + c] = uint8_t(argb >> (8 * c));
    }
  return picture;
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

std::vector<Picture> Pictures() {
  std::vector<Picture> pictures;
  for (const char* name : {"rose", "logo", "wizard", "granite", "netscape"}) {
    Picture picture;
    // A picture that fails to load is dropped, so it has neither benchmarks nor a row in the
    // tables.
    if (LoadBuiltInPicture(name, picture)) pictures.push_back(std::move(picture));
  }
  // The coordinates serve as colour values unclamped, which fits a byte only while the side is at
  // most 256.
  pictures.push_back(DrawPicture("gradient", [](uint32_t x, uint32_t y) { return Argb(255, x, y, (x + y) / 2); }));
  pictures.push_back(DrawPicture("hard-edges", [](uint32_t x, uint32_t y) {
    // Cells are 12 by 20 pixels, whole numbers of 4 x 4 blocks, so their borders fall between
    // blocks. The thin slanting lines drawn over them are what puts sharply different colours
    // inside one block.
    const uint32_t cell = (x / 12 + y / 20) % 4;
    const uint32_t colours[4] = {0xFF1030E0, 0xFFF0E020, 0xFF000000, 0xFFFFFFFF};
    return (x * 3 + y * 5) % 97 < 3 ? 0xFF20A040 : colours[cell];
  }));
  pictures.push_back(DrawPicture("alpha-ramp", [](uint32_t x, uint32_t y) {
    const uint32_t wave = uint32_t(127.5 + 127.5 * std::sin(double(x + 2 * y) / 23.0));
    // Alpha wraps from high to low between neighbours: at y = 50, x = 87 gives 511 / 2 = 255, and
    // x = 88 gives 514 / 2 = 257, which wraps to 1.
    return Argb((3 * x + 5 * y) / 2 % 256, wave, 255 - y, y);  // steep ramps, sharp wraps
  }));
  return pictures;
}

std::vector<float> ToFloatImage(const std::vector<uint8_t>& bgra) {
  std::vector<float> pixels(kSide * kSide * 4);
  // A float pixel takes 16 bytes, four channels of 4 bytes, hence the destination pitch; the
  // source has 4 bytes a pixel.
  ConvertSurface(pixels.data(), kSide * 16, kSide, kSide, kFloatImageFormat, nullptr, bgra.data(), kSide * 4,
                 kArgbNativeFormat, nullptr, 0, 0.0f);
  return pixels;
}

// For DXT5A, whose only channel is alpha, the picture's green channel is moved into alpha
// unless the picture has an alpha channel of its own.
std::vector<uint8_t> WithGreenAsAlpha(std::vector<uint8_t> bgra) {
  // A single alpha byte other than 255 is enough to keep the picture's own alpha. Of the drawn
  // pictures only the alpha ramp does; the others are measured on their green.
  bool opaque = true;
  for (std::size_t i = 3; i < bgra.size(); i += 4) opaque = opaque && bgra[i] == 255;
  if (opaque)
    for (std::size_t i = 0; i < bgra.size(); i += 4) bgra[i + 3] = bgra[i + 1];
  return bgra;
}

struct Codec {
  const char* name;
  uint32_t format;
  uint32_t bytesPerBlock;
  std::vector<int> channels;  // byte positions (0 blue .. 3 alpha) the PSNR looks at
};

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const std::vector<int>& channels) {
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < a.size(); i += 4)
    for (int c : channels) {
      const double d = double(a[i + c]) - double(b[i + c]);
      sum += d * d;
      ++count;
    }
  // Identical images would divide by zero below, so 99 dB stands for a perfect match. For
  // comparison, a mean squared error of 1 gives about 48.1 dB.
  if (sum == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / (sum / double(count)));
}

// PSNR of the error the colour encoders minimise: red, green and blue weighted by the
// squares of the endpoint-fitting weights, normalised to their sum.
double WeightedPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // In byte order: blue, green, red. An error of 10 in every pixel's green alone gives about 28.5
  // dB, the same error in blue alone about 48.5 dB.
  constexpr double kWeight[3] = {0.10078278 * 0.10078278, 1.0, 0.29703665 * 0.29703665};
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); i += 4)
    for (int c = 0; c < 3; ++c) {
      const double d = double(a[i + c]) - double(b[i + c]);
      sum += kWeight[c] * d * d;
    }
  if (sum == 0) return 99.0;
  const double mean = sum / (kWeight[0] + kWeight[1] + kWeight[2]) / double(a.size() / 4);
  return 10.0 * std::log10(255.0 * 255.0 / mean);
}

struct Result {
  double psnr = 0;
  double weightedPsnr = 0;
  double alphaPsnr = 0;
  double megapixelsPerSecond = 0;
};
std::map<std::string, Result>& Results() {
  static std::map<std::string, Result> results;
  return results;
}

void EncodeAndMeasure(benchmark::State& state, const Picture& picture, const Codec& codec, bool dither) {
  const std::vector<uint8_t> source =
      codec.format == kDxt5AConsoleFormat ? WithGreenAsAlpha(picture.bgra) : picture.bgra;
  const std::vector<float> image = ToFloatImage(source);
  // Bytes in one row of blocks, not of pixels: 256 / 4 = 64 blocks of 8 bytes make 512, and the 64
  // rows take 32768 bytes.
  const uint32_t blockPitch = kSide / 4 * codec.bytesPerBlock;
  std::vector<uint8_t> encoded(blockPitch * kSide / 4);
  // The bit is set for the plain encode and clear for the dithered one, so it switches dithering
  // off.
  const uint32_t flags = dither ? 0 : 0x10;
  double seconds = 0;
  for (auto _ : state) {
    // Timed by hand as well, because the speed table needs a total of its own. The conversion to
    // floats and the decoding stay outside the loop and do not count.
    const auto start = std::chrono::steady_clock::now();
    ConvertSurface(encoded.data(), blockPitch, kSide, kSide, codec.format, nullptr, image.data(), kSide * 16,
                   kFloatImageFormat, nullptr, flags, 0.5f);
    benchmark::DoNotOptimize(encoded.data());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::vector<uint8_t> decoded(source.size());
  // Only the last iteration's blocks are decoded, as each encode overwrites the same buffer.
  ConvertSurface(decoded.data(), kSide * 4, kSide, kSide, kArgbNativeFormat, nullptr, encoded.data(), blockPitch,
                 codec.format, nullptr, 0, 0.0f);
  Result result;
  result.psnr = Psnr(source, decoded, codec.channels);
  result.weightedPsnr = WeightedPsnr(source, decoded);
  // Worked out for every codec, but reported only for DXT5, whose main figure leaves alpha out.
  result.alphaPsnr = Psnr(source, decoded, {3});
  state.counters["PSNR"] = result.psnr;
  if (codec.format == kDxt1ConsoleFormat || codec.format == kDxt5ConsoleFormat)
    state.counters["PSNR_W"] = result.weightedPsnr;
  if (codec.format == kDxt5ConsoleFormat) state.counters["PSNR_A"] = result.alphaPsnr;
  state.counters["pixels"] =
      benchmark::Counter(double(kSide * kSide) * double(state.iterations()), benchmark::Counter::kIsRate);
  // For example, 10 iterations of 65536 pixels in 0.02 seconds give about 32.8 megapixels per
  // second.
  result.megapixelsPerSecond = double(kSide * kSide) * double(state.iterations()) / seconds / 1e6;
  // The library may call this function several times while it settles on an iteration count; each
  // call replaces the entry, so the last one is what gets printed.
  Results()[picture.name + " " + codec.name + (dither ? " dither" : "")] = result;
}

void PrintSummary(const std::vector<Picture>& pictures, const std::vector<Codec>& codecs) {
  std::printf(
      "\nPSNR in dB (plain / dithered); DXT1 and DXT5 over RGB (DXT5 alpha in "
      "brackets), DXT5A over alpha, CTX1 over red and green\n");
  std::printf("%-12s", "picture");
  for (const Codec& codec : codecs) std::printf(" %-24s", codec.name);
  std::printf("\n");
  for (const Picture& picture : pictures) {
    std::printf("%-12s", picture.name.c_str());
    for (const Codec& codec : codecs) {
      // Looking up a missing key adds a zeroed result, so a benchmark left out by a command-line
      // filter shows as 0.00.
      const Result& plain = Results()[picture.name + " " + codec.name];
      const Result& dithered = Results()[picture.name + " " + codec.name + " dither"];
      // Both figures are joined into one string first, so that the column is padded as a whole.
      char cell[64];
      if (codec.format == kDxt5ConsoleFormat)
        std::snprintf(cell, sizeof cell, "%.2f/%.2f [%.1f]", plain.psnr, dithered.psnr, plain.alphaPsnr);
      else
        std::snprintf(cell, sizeof cell, "%.2f/%.2f", plain.psnr, dithered.psnr);
      std::printf(" %-24s", cell);
    }
    std::printf("\n");
  }
  std::printf(
      "\nWeighted RGB PSNR in dB (plain / dithered), the error the colour encoder "
      "minimises\n");
  for (const Picture& picture : pictures) {
    std::printf("%-12s", picture.name.c_str());
    for (const Codec& codec : codecs) {
      // The two codecs kept here come first in the list, so their columns still line up with the
      // heading of the first table.
      if (codec.format != kDxt1ConsoleFormat && codec.format != kDxt5ConsoleFormat) continue;
      char cell[64];
      std::snprintf(cell, sizeof cell, "%.2f/%.2f", Results()[picture.name + " " + codec.name].weightedPsnr,
                    Results()[picture.name + " " + codec.name + " dither"].weightedPsnr);
      std::printf(" %-24s", cell);
    }
    std::printf("\n");
  }
  std::printf("\nEncode speed in megapixels per second (plain / dithered)\n");
  for (const Picture& picture : pictures) {
    std::printf("%-12s", picture.name.c_str());
    for (const Codec& codec : codecs) {
      char cell[64];
      std::snprintf(cell, sizeof cell, "%.2f/%.2f", Results()[picture.name + " " + codec.name].megapixelsPerSecond,
                    Results()[picture.name + " " + codec.name + " dither"].megapixelsPerSecond);
      std::printf(" %-24s", cell);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The registered lambdas refer to elements of these two vectors and run later, so neither may be
  // changed or destroyed before the benchmarks finish.
  static const std::vector<Picture> pictures = Pictures();
  static const std::vector<Codec> codecs = {
      {"DXT1", kDxt1ConsoleFormat, 8, {0, 1, 2}},
      {"DXT5", kDxt5ConsoleFormat, 16, {0, 1, 2}},
      {"DXT5A", kDxt5AConsoleFormat, 8, {3}},
      {"CTX1", kCtx1ConsoleFormat, 8, {1, 2}},
  };
  for (const Picture& picture : pictures)
    for (const Codec& codec : codecs)
      for (bool dither : {false, true})
        benchmark::RegisterBenchmark(
            ("Encode/" + picture.name + "/" + codec.name + (dither ? "/dither" : "")).c_str(),
            [&picture, &codec, dither](benchmark::State& state) { EncodeAndMeasure(state, picture, codec, dither); })
            ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary(pictures, codecs);
  return 0;
}
