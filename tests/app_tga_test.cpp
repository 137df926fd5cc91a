#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/brindle.h"
#include "app/console_sink.h"
#include "common/byte_reader.h"
#include "common/bytes.h"
#include "common/log.h"
#include "common/settings.h"
#include "formats/conversion_writer.h"
#include "tests/run_command.h"
#include "tests/table_import.h"
#include "tests/test_support.h"
#include "tests/tex_builder.h"
#include "texlib/convert_surface.h"
#include "texlib/format_code.h"
#include "texlib/texture_layout.h"
#include "texlib/tiling.h"
#include "texture/resample.h"
#include "texture/texture2d.h"
#include "texture/tga_export.h"
#include "texture/tga_import.h"
#include "texture/tga_reader.h"

namespace fs = std::filesystem;

namespace {

// The export in memory in the chosen TEX version, its messages printed.
bool ExportTga(Log& log, const RunOptions& settings, const std::vector<uint8_t>& tex, const std::string& baseName,
               TgaExport& tga) {
  Diagnostics diagnostics;
  const bool exported = ConvertTexToTga(tex.data(), tex.size(), baseName, settings.texVersion, diagnostics, tga);
  diagnostics.Print(log);
  return exported;
}

// ---- Byte builders ----------------------------------------------------------------------

// A big-endian TEX with the RE6 header: dimension word, format code, offset table, data.
std::vector<uint8_t> Re6XboxTex(uint32_t width, uint32_t height, uint8_t mips, uint8_t code,
                                const std::vector<uint32_t>& offsets, const std::vector<uint8_t>& data) {
  Re6Fields fields;
  fields.uint1 = 0x11223344;
  fields.mips = mips;
  fields.width = width;
  fields.height = height;
  fields.byte1 = 0xA0;
  fields.code = code;
  fields.byte2 = 0xB0;
  fields.byte3 = 0xC0;
  return Re6Tex(fields, offsets, data, true);
}

// A big-endian TEX with the RE5 header; the offset table sizes the level count.
std::vector<uint8_t> Re5XboxTex(uint16_t width, uint16_t height, uint32_t typeWord,
                                const std::vector<uint32_t>& offsets, const std::vector<uint8_t>& data) {
  Re5Fields fields;
  fields.uint1 = 7;
  fields.mips = 99;  // the mip count byte, which the export does not use
  fields.byte1 = 1;
  fields.byte2 = 2;
  fields.byte3 = 3;
  fields.width = width;
  fields.height = height;
  fields.uint2 = 0;
  fields.type = typeWord;
  fields.float1 = 1;
  fields.float2 = 2;
  fields.float3 = 3;
  fields.uint3 = 0;
  return Re5Tex(fields, offsets, data, true);
}

// Offsets of every level of a texture laid out by the library. The first is where the
// image data starts, also when the top level lies inside the packed tail.
std::vector<uint32_t> LayoutOffsets(uint32_t width, uint32_t height, uint32_t levels, uint32_t code, uint32_t first) {
  TextureLayout layout;
  uint32_t base = 0, mip = 0;
  ComputeTextureLayout(width, height, levels, 0, code, 0, 0, 0, kMipDataFollowsBase, 0, &layout, &base, &mip);
  std::vector<uint32_t> offsets;
  offsets.push_back(first);
  for (uint32_t level = 1; level < layout.levels; ++level)
    offsets.push_back(first + LevelDataOffset(layout, 0, level) + (mip > 0 ? base : 0));
  return offsets;
}

struct Bgra {
  uint8_t b, g, r, a;
};

// Untiles and decodes one level of a texture's image data into blue, green, red, alpha.
std::vector<uint8_t> DecodeLevel(const std::vector<uint8_t>& data, uint32_t width, uint32_t height, uint32_t levels,
                                 uint32_t code, uint32_t level) {
  TextureLayout layout;
  uint32_t base = 0, mip = 0;
  ComputeTextureLayout(width, height, levels, 0, code, 0, 0, 0, kMipDataFollowsBase, 0, &layout, &base, &mip);
  LevelDesc desc;
  DescribeTextureLevel(layout, level, &desc);
  const GpuFormatInfo& info = GpuFormat(GpuFormatOf(code));
  std::size_t offset = LevelDataOffset(layout, 0, level) + (level > 0 && mip > 0 ? base : 0);
  TexRect rect{0, 0, desc.widthInBlocks, desc.heightInBlocks};
  if (level >= MipTailBaseLevel(width, height)) {
    offset -= MipTailPositionOffset(width, height, level, code);
    const TailPosition tail = MipTailPosition(width, height, level);
    rect = {tail.x / info.blockWidth, tail.y / info.blockHeight, tail.x / info.blockWidth + rect.right,
            tail.y / info.blockHeight + rect.bottom};
  }
  const uint32_t paddedWidth = 1u << CeilLog2(width);
  const uint32_t tiledWidth = level == 0 ? (width + info.blockWidth - 1) / info.blockWidth
                                         : (std::max(1u, paddedWidth >> level) + info.blockWidth - 1) / info.blockWidth;
  const uint32_t pitch = desc.widthInBlocks * info.BytesPerBlock();
  std::vector<uint8_t> linear(std::size_t(pitch) * desc.heightInBlocks);
  const TexPoint origin{0, 0};
  UntileLevel(linear.data(), pitch, &origin, data.data() + offset, std::max(tiledWidth, rect.right), rect.bottom, &rect,
              info.BytesPerBlock());
  std::vector<uint8_t> pixels(std::size_t(desc.width) * desc.height * 4);
  ConvertSurface(pixels.data(), desc.width * 4, desc.width, desc.height, kArgbNativeFormat, nullptr, linear.data(),
                 pitch, code & ~kTiledBit, nullptr, 0, 0.0f);
  return pixels;
}

// Tiles a linear level 0 into a texture area as the console stores it.
std::vector<uint8_t> TiledTopLevel(const std::vector<uint8_t>& linear, uint32_t width, uint32_t height, uint32_t code) {
  TextureLayout layout;
  uint32_t base = 0;
  ComputeTextureLayout(width, height, 1, 0, code, 0, 0, 0, kMipDataFollowsBase, 0, &layout, &base, nullptr);
  std::vector<uint8_t> area(base);
  const GpuFormatInfo& info = GpuFormat(GpuFormatOf(code));
  const uint32_t pitch = (width + info.blockWidth - 1) / info.blockWidth * info.BytesPerBlock();
  TileLevel(width, height, 0, GpuFormatOf(code), 0, area.data() + LevelDataOffset(layout, 0, 0), nullptr, linear.data(),
            pitch, nullptr);
  return area;
}

// ---- TGA files built here -----------------------------------------------------------------

struct TgaSpec {
  uint8_t imageType = 2;
  uint8_t depth = 32;
  uint16_t width = 5, height = 3;
  bool topDown = true;
  bool rightToLeft = false;
  uint8_t mapType = 0;
  uint16_t mapFirst = 0, mapLength = 0;
  uint8_t mapBits = 0;
  std::vector<uint8_t> id;
  std::vector<uint8_t> map;
};

// The header, ID and colour map of the spec, then `pixels` as they are.
std::vector<uint8_t> TgaFile(const TgaSpec& spec, const std::vector<uint8_t>& pixels = {}) {
  ByteWriter w(false);
  w.U8(uint8_t(spec.id.size()));
  w.U8(spec.mapType);
  w.U8(spec.imageType);
  w.U16(spec.mapFirst);
  w.U16(spec.mapLength);
  w.U8(spec.mapBits);
  w.Zeros(4);  // origin
  w.U16(spec.width);
  w.U16(spec.height);
  w.U8(spec.depth);
  w.U8(uint8_t((spec.topDown ? 0x20 : 0) | (spec.rightToLeft ? 0x10 : 0) | (spec.depth == 32 ? 8 : 0)));
  w.Bytes(spec.id.data(), spec.id.size());
  w.Bytes(spec.map.data(), spec.map.size());
  w.Bytes(pixels.data(), pixels.size());
  return w.Data();
}

// Pixels given top-down, left to right, each `bytes` long; stored in the spec's order,
// run-length encoded within rows when the type asks for it.
std::vector<uint8_t> BuildTga(const TgaSpec& spec, const std::vector<uint8_t>& pixels) {
  const uint32_t bytes = (spec.depth + 7u) / 8;
  std::vector<std::vector<uint8_t>> rows;
  for (uint32_t r = 0; r < spec.height; ++r) {
    const uint32_t source = spec.topDown ? r : spec.height - 1 - r;
    std::vector<uint8_t> row;
    for (uint32_t c = 0; c < spec.width; ++c) {
      const uint32_t column = spec.rightToLeft ? spec.width - 1 - c : c;
      const uint8_t* pixel = &pixels[(std::size_t(source) * spec.width + column) * bytes];
      row.insert(row.end(), pixel, pixel + bytes);
    }
    rows.push_back(row);
  }
  std::vector<uint8_t> out = TgaFile(spec);
  for (const std::vector<uint8_t>& row : rows) {
    if (!(spec.imageType & 8)) {
      out.insert(out.end(), row.begin(), row.end());
      continue;
    }
    auto same = [&](uint32_t a, uint32_t b) {
      return std::equal(&row[a * bytes], &row[a * bytes] + bytes, &row[b * bytes]);
    };
    for (uint32_t x = 0; x < spec.width;) {
      uint32_t run = 1;
      while (x + run < spec.width && run < 128 && same(x, x + run)) ++run;
      if (run >= 2) {
        out.push_back(uint8_t(0x80 | (run - 1)));
        out.insert(out.end(), &row[x * bytes], &row[x * bytes] + bytes);
      } else {
        uint32_t count = 1;
        while (x + count < spec.width && count < 128 && !(x + count + 1 < spec.width && same(x + count, x + count + 1)))
          ++count;
        out.push_back(uint8_t(count - 1));
        out.insert(out.end(), &row[x * bytes], &row[x * bytes] + count * bytes);
        run = count;
      }
      x += run;
    }
  }
  return out;
}

// Pixels with runs in them, so that both kinds of packet occur.
std::vector<uint8_t> RunnyPixels(std::size_t count, uint32_t bytes, uint32_t seed) {
  std::vector<uint8_t> pixels;
  const std::vector<uint8_t> noise = Pattern(count * bytes, seed);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t from = (i % 7 < 3 ? i - i % 7 : i) * bytes;
    pixels.insert(pixels.end(), &noise[from], &noise[from] + bytes);
  }
  return pixels;
}

std::vector<uint8_t> TgaFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& bgra) {
  TgaSpec spec;
  spec.width = uint16_t(width);
  spec.height = uint16_t(height);
  return BuildTga(spec, bgra);
}

// The pixel each stored value stands for, as red, green, blue, alpha floats.
std::vector<float> ExpectedFloats(const TgaSpec& spec, const std::vector<uint8_t>& pixels) {
  const uint32_t bytes = (spec.depth + 7u) / 8;
  std::vector<float> out;
  auto add = [&out](float r, float g, float b, float a) { out.insert(out.end(), {r, g, b, a}); };
  auto unit = [](uint32_t v, float max) { return float(v) / max; };
  for (std::size_t i = 0; i < pixels.size() / bytes; ++i) {
    const uint8_t* p = &pixels[i * bytes];
    if ((spec.imageType & 3) == 1) {
      // Palette entries as bytes red, green, blue, alpha.
      const uint32_t entryBytes = (spec.mapBits + 7u) / 8;
      uint8_t rgba[4] = {255, 255, 255, 255};
      if (p[0] >= spec.mapFirst && p[0] < spec.mapFirst + spec.mapLength) {
        const uint8_t* e = &spec.map[(p[0] - spec.mapFirst) * entryBytes];
        if (entryBytes >= 3) {
          rgba[0] = e[2], rgba[1] = e[1], rgba[2] = e[0], rgba[3] = entryBytes == 4 ? e[3] : 255;
        } else {
          const uint32_t v = e[0] | e[1] << 8;
          auto widen = [](uint32_t f) { return uint8_t(f << 3 | f >> 2); };
          rgba[0] = widen(v >> 10 & 31), rgba[1] = widen(v >> 5 & 31), rgba[2] = widen(v & 31);
          rgba[3] = spec.mapBits == 15 || (v & 0x8000) ? 255 : 0;
        }
      }
      add(unit(rgba[0], 255), unit(rgba[1], 255), unit(rgba[2], 255), unit(rgba[3], 255));
    } else if ((spec.imageType & 3) == 3) {
      add(unit(p[0], 255), unit(p[0], 255), unit(p[0], 255), 1);
    } else if (bytes == 4) {
      add(unit(p[2], 255), unit(p[1], 255), unit(p[0], 255), unit(p[3], 255));
    } else if (bytes == 3) {
      add(unit(p[2], 255), unit(p[1], 255), unit(p[0], 255), 1);
    } else {
      const uint32_t v = p[0] | p[1] << 8;
      add(unit(v >> 10 & 31, 31), unit(v >> 5 & 31, 31), unit(v & 31, 31), spec.depth == 15 ? 1.0f : float(v >> 15));
    }
  }
  return out;
}

std::vector<float> Floats(const ImageBuffer& image) {
  return std::vector<float>(image.Floats(), image.Floats() + std::size_t(image.width) * image.height * 4);
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int channelMask = 15) {
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (channelMask >> (i % 4) & 1) {
      const double d = double(a[i]) - double(b[i]);
      sum += d * d;
      ++count;
    }
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (sum / double(count)));
}

// Box-filters blue, green, red, alpha pixels from w x h to half the size, rounding.
std::vector<uint8_t> BoxHalf(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h) {
  const uint32_t hw = std::max(1u, w / 2), hh = std::max(1u, h / 2);
  std::vector<uint8_t> out(std::size_t(hw) * hh * 4);
  for (uint32_t y = 0; y < hh; ++y)
    for (uint32_t x = 0; x < hw; ++x)
      for (int c = 0; c < 4; ++c) {
        const uint32_t x0 = 2 * x, x1 = w == 1 ? x0 : x0 + 1, y0 = 2 * y, y1 = h == 1 ? y0 : y0 + 1;
        const int sum = pixels[(y0 * w + x0) * 4 + c] + pixels[(y0 * w + x1) * 4 + c] + pixels[(y1 * w + x0) * 4 + c] +
                        pixels[(y1 * w + x1) * 4 + c];
        out[(y * hw + x) * 4 + c] = uint8_t((sum + 2) / 4);
      }
  return out;
}

int WorstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

std::vector<uint8_t> TgaPixels(const std::vector<uint8_t>& tga) {
  return std::vector<uint8_t>(tga.begin() + 18, tga.end());
}

// Colours along one line of colour space that vary smoothly across the image, as a
// block format can hold them even in its smallest levels.
std::vector<uint8_t> SmoothPicture(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const double t = double(x + 2 * y) / (width + 2 * height);
      out.insert(out.end(), {uint8_t(30 + 200 * t), uint8_t(220 - 180 * t), uint8_t(60 + 150 * t),
                             uint8_t(255 * (x + y) / (width + height))});
    }
  return out;
}

// A picture with smooth gradients, a hard edge and a soft alpha ramp.
std::vector<uint8_t> Picture(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const bool disc =
          (x - width / 2.0) * (x - width / 2.0) + (y - height / 2.0) * (y - height / 2.0) < width * height / 10.0;
      out.push_back(uint8_t(disc ? 40 : 255 * x / width));
      out.push_back(uint8_t(255 * y / height));
      out.push_back(uint8_t(disc ? 220 : 128 + 100 * std::sin(x * 0.2)));
      out.push_back(uint8_t(255 * (x + y) / (width + height)));
    }
  return out;
}

class TexTga : public CapturedConsoleTest {};

// ---- TEX to TGA -------------------------------------------------------------------------

TEST_F(TexTga, ExportWritesTheTopLevelAsTopDownArgbAndItsDescription) {
  ScratchFolder scratch;
  TextConsole shown(console);
  ConsoleSink logFile(shown);
  Log logged(logFile);
  logFile.Open();
  // 32-bit ARGB, alpha first in memory in console order.
  const uint32_t width = 64, height = 32;
  const std::vector<uint8_t> argb = Pattern(width * height * 4, 3);
  const std::vector<uint8_t> area = TiledTopLevel(argb, width, height, 0x18280186);
  settings.texVersion = TexVersion::RE5;
  const std::vector<uint8_t> tex = Re5XboxTex(width, height, 0x12345686, {44}, area);
  ExportAndWrite(ExportTexTga, {"", "t", "tex", tex.data(), tex.size(), ConvertOptionsOf(settings)}, logged);

  const std::vector<uint8_t> tga = ReadBytes("t.tga");
  ASSERT_EQ(tga.size(), 18 + width * height * 4);
  const std::vector<uint8_t> header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 32, 0, 32, 0x28};
  EXPECT_EQ(std::vector<uint8_t>(tga.begin(), tga.begin() + 18), header);
  std::vector<uint8_t> expected;
  for (std::size_t i = 0; i < argb.size(); i += 4)
    expected.insert(expected.end(), {argb[i + 3], argb[i + 2], argb[i + 1], argb[i]});
  EXPECT_EQ(TgaPixels(tga), expected);
  // One level: no "Mips" line; the type byte, not the whole word.
  EXPECT_EQ(ReadText("t.txt"), "TEX\r\nWidth=64\r\nHeight=32\r\nFormat=RGBA\r\nTextype=134\r\n");
  EXPECT_EQ(console, "Wrote t.tga\nWrote t.txt\n");
  logFile.Close();
  EXPECT_EQ(ReadText("log.txt"), "Wrote t.tga\r\n") << "the description's line goes to the console only";
}

TEST_F(TexTga, ExportDecodesDxt1BlocksAndNamesEveryFormat) {
  ScratchFolder scratch;
  const uint32_t width = 32, height = 32;
  // Every block one colour: c0 = c1 gives the three-colour palette, index 0 is c0.
  std::vector<uint8_t> blocks;
  std::vector<Bgra> colours;
  for (int i = 0; i < 64; ++i) {
    const uint32_t r = (i * 7) & 31, g = (i * 13) & 63, b = (i * 5 + 3) & 31;
    const uint16_t c = uint16_t(r << 11 | g << 5 | b);
    blocks.insert(blocks.end(), {uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 8), uint8_t(c), 0, 0, 0, 0});
    colours.push_back({uint8_t(std::lround(b * 255.0 / 31)), uint8_t(std::lround(g * 255.0 / 63)),
                       uint8_t(std::lround(r * 255.0 / 31)), 255});
  }
  const std::vector<uint8_t> area = TiledTopLevel(blocks, width, height, 0x1A200152);
  std::vector<uint8_t> data = area;
  data.resize(area.size() + 8192);
  const std::vector<uint8_t> tex = Re6XboxTex(width, height, 2, 19, {24, uint32_t(24 + area.size())}, data);
  TgaExport result;
  ASSERT_TRUE(ExportTga(log, settings, tex, "t", result));
  const std::vector<uint8_t> pixels = TgaPixels(result.tga);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const Bgra& want = colours[(y / 4) * 8 + x / 4];
      const uint8_t* got = &pixels[(y * width + x) * 4];
      ASSERT_EQ(std::vector<uint8_t>(got, got + 4), (std::vector<uint8_t>{want.b, want.g, want.r, want.a}))
          << x << "," << y;
    }
  EXPECT_EQ(result.description, "TEX\r\nWidth=32\r\nHeight=32\r\nFormat=DXT1\r\nMips=2\r\nTextype=19\r\n");

  struct Case {
    TexVersion version;
    uint8_t type;
    const char* format;
  };
  for (const Case& c :
       {Case{TexVersion::RE6, 20, "DXT1"}, Case{TexVersion::RE6, 24, "DXT5"}, Case{TexVersion::DMC4SE, 47, "DXT5"},
        Case{TexVersion::RE6, 25, "DXT5A"}, Case{TexVersion::RE6, 30, "CTX1"}, Case{TexVersion::RE5, 0x52, "DXT1"},
        Case{TexVersion::RE5, 0x54, "DXT5"}, Case{TexVersion::RE5, 0x7B, "DXT5A"},
        Case{TexVersion::RE5, 0x7C, "CTX1"}}) {
    settings.texVersion = c.version;
    const std::vector<uint8_t> image(65536, 0);
    const std::vector<uint8_t> file = c.version == TexVersion::RE5 ? Re5XboxTex(64, 64, c.type, {44}, image)
                                                                   : Re6XboxTex(64, 64, 1, c.type, {20}, image);
    TgaExport e;
    ASSERT_TRUE(ExportTga(log, settings, file, "t", e)) << int(c.type);
    EXPECT_NE(
        e.description.find(std::string("\r\nFormat=") + c.format + "\r\nTextype=" + std::to_string(c.type) + "\r\n"),
        std::string::npos)
        << e.description;
  }
}

TEST_F(TexTga, Re5LevelCountComesFromTheFirstOffset) {
  settings.texVersion = TexVersion::RE5;
  // Offset 0 = 40 + 4 x 6: six levels whatever byte 8 says.
  const std::vector<uint8_t> image(8192 * 2, 0);
  const std::vector<uint8_t> tex = Re5XboxTex(32, 32, 0x52, {64, 64 + 8192, 0, 0, 0, 0}, image);
  TgaExport result;
  ASSERT_TRUE(ExportTga(log, settings, tex, "t", result));
  EXPECT_EQ(result.description, "TEX\r\nWidth=32\r\nHeight=32\r\nFormat=DXT1\r\nMips=6\r\nTextype=82\r\n");
}

TEST_F(TexTga, ExportRefusalsComeInOrderWithTheirMessages) {
  ScratchFolder scratch;
  const std::vector<uint8_t> image(8192, 0);
  struct Case {
    const char* what;
    TexVersion version;
    std::vector<uint8_t> tex;
    std::string message;
  };
  std::vector<uint8_t> littleEndian = Re6XboxTex(32, 32, 1, 19, {20}, image);
  for (std::size_t i = 0; i < 20; i += 4) std::reverse(littleEndian.begin() + i, littleEndian.begin() + i + 4);
  const std::vector<Case> cases = {
      {"little-endian TEX", TexVersion::RE6, littleEndian, ""},
      {"not a TEX", TexVersion::RE6, {1, 2, 3}, ""},
      {"unknown type before the mip order", TexVersion::RE6, Re6XboxTex(32, 32, 2, 99, {8000, 20}, image),
       "Error: Unrecognized texture format detected. Type is 99. File is t. TGA conversion failed.\n"},
      {"RE5 knows other type bytes", TexVersion::RE5, Re5XboxTex(32, 32, 19, {44}, image),
       "Error: Unrecognized texture format detected. Type is 19. File is t. TGA conversion failed.\n"},
      {"mip order before the float format", TexVersion::RE6, Re6XboxTex(32, 32, 2, 14, {8000, 24}, image),
       "Error: Position of first Mip is earlier than primary image data in t.\n"},
      {"float format", TexVersion::RE6, Re6XboxTex(32, 32, 1, 14, {20}, image),
       "Error: Failed to convert t to TGA. DXT Format not supported yet.\n"},
      {"float format before the data position", TexVersion::RE6, Re6XboxTex(32, 32, 1, 14, {900000}, image),
       "Error: Failed to convert t to TGA. DXT Format not supported yet.\n"},
      {"data position at the end", TexVersion::RE6, Re6XboxTex(32, 32, 1, 19, {uint32_t(20 + image.size())}, image),
       "Error: Tried to convert t to TGA, but image data pos value is invalid. Probably incorrectly read.\n"},
      {"second level past the end", TexVersion::RE6, Re6XboxTex(32, 32, 2, 19, {24, 24 + 9000}, image),
       "Error: The second mip level of t starts past the end of the file. TGA conversion failed.\n"},
      {"top level shorter than its blocks", TexVersion::RE6, Re6XboxTex(64, 64, 2, 19, {24, 24 + 1000}, image),
       "Error: t holds 1000 bytes of top-level image data, fewer than the 2048 its 64 x 64 pixels need. TGA conversion "
       "failed.\n"},
      {"header cut short",
       TexVersion::RE6,
       {0, 'X', 'E', 'T', 0, 0, 0, 0, 0, 0},
       "Error: t is too short for a TEX header. "
       "TGA conversion failed.\n"},
      {"offset table cut short", TexVersion::RE6, Re6XboxTex(32, 32, 2, 19, {20}, {}),
       "Error: t is too short for a TEX header. TGA conversion failed.\n"},
      {"no pixels", TexVersion::RE6, Re6XboxTex(0, 32, 1, 19, {20}, image),
       "Error: t has no pixels (0 x 32). TGA conversion failed.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings.texVersion = c.version;
    console.clear();
    ExportAndWrite(ExportTexTga, {"", "t", "tex", c.tex.data(), c.tex.size(), ConvertOptionsOf(settings)}, log);
    EXPECT_EQ(console, c.message);
    EXPECT_FALSE(fs::exists("t.tga"));
    EXPECT_FALSE(fs::exists("t.txt"));
  }
}

TEST_F(TexTga, TopLevelShorterThanItsTiledAreaReadsZerosForTheRest) {
  // 100 x 60 DXT1: 25 x 15 blocks (3000 bytes) inside an area untiling reads 8192 bytes of.
  const std::vector<uint8_t> tex = Re6XboxTex(100, 60, 1, 19, {20}, std::vector<uint8_t>(3000, 0xFF));
  TgaExport result;
  ASSERT_TRUE(ExportTga(log, settings, tex, "t", result));
  EXPECT_EQ(console,
            "Warning: t holds 3000 bytes of top-level image data where 8192 are needed; the rest is taken as zero.\n");
  EXPECT_EQ(result.tga.size(), 18u + 100 * 60 * 4);
}

TEST_F(TexTga, ExportReportsFilesItCannotWriteAndKeepsTheTga) {
  ScratchFolder scratch;
  const std::vector<uint8_t> tex = Re6XboxTex(32, 32, 1, 19, {20}, std::vector<uint8_t>(8192, 0));
  ExportAndWrite(ExportTexTga, {"missing", "a", "tex", tex.data(), tex.size(), ConvertOptionsOf(settings)}, log);
  EXPECT_EQ(console, "Error: Couldn't open missing\\a.tga for writing.\n");
  fs::create_directory("out");
  fs::create_directory("out/a.txt");  // a folder where the description should go
  console.clear();
  ExportAndWrite(ExportTexTga, {"out", "a", "tex", tex.data(), tex.size(), ConvertOptionsOf(settings)}, log);
  EXPECT_EQ(console, "Wrote out\\a.tga\nError: Couldn't open out\\a.txt for writing.\n");
  EXPECT_EQ(ReadBytes("out/a.tga").size(), 18u + 32 * 32 * 4);
}

// ---- TGA reader -------------------------------------------------------------------------

TEST(TgaReader, DecodesEveryImageTypeInEveryPixelOrder) {
  struct Kind {
    uint8_t type, depth, mapBits;
  };
  const Kind kinds[] = {{2, 32, 0}, {2, 24, 0}, {2, 16, 0}, {2, 15, 0}, {3, 8, 0},
                        {1, 8, 32}, {1, 8, 24}, {1, 8, 16}, {1, 8, 15}};
  for (const Kind& kind : kinds)
    for (int rle = 0; rle < 2; ++rle)
      for (int order = 0; order < 4; ++order) {
        TgaSpec spec;
        spec.imageType = uint8_t(kind.type | (rle ? 8 : 0));
        spec.depth = kind.depth;
        spec.width = 5;  // colour-mapped rows one index byte apart each
        spec.height = 4;
        spec.topDown = order & 1;
        spec.rightToLeft = order & 2;
        spec.id = {'i', 'd'};
        const uint32_t bytes = (kind.depth + 7u) / 8;
        std::vector<uint8_t> pixels = RunnyPixels(20, bytes, kind.depth + order);
        if (kind.type == 1) {
          spec.mapType = 1;
          spec.mapBits = kind.mapBits;
          spec.mapFirst = 3;
          spec.mapLength = 9;
          spec.map = Pattern(9 * ((kind.mapBits + 7u) / 8), order + 11);
          for (uint8_t& p : pixels) p = uint8_t(p % 14);  // some below the first index
        }
        SCOPED_TRACE(testing::Message() << "type " << int(spec.imageType) << " depth " << int(kind.depth) << " map "
                                        << int(kind.mapBits) << " order " << order);
        const std::vector<uint8_t> file = BuildTga(spec, pixels);
        ImageBuffer image;
        ASSERT_EQ(DecodeTgaImage(file.data(), file.size(), image), kTexOk);
        EXPECT_EQ(image.kind, PixelKind::Float4);
        EXPECT_EQ(image.width, 5u);
        EXPECT_EQ(image.height, 4u);
        EXPECT_EQ(image.pitch, 80u);
        EXPECT_EQ(Floats(image), ExpectedFloats(spec, pixels));
      }
}

TEST(TgaReader, PaletteEntriesRunLengthPacketsAndFiles) {
  auto decode = [](const TgaSpec& spec, const std::vector<uint8_t>& data) {
    const std::vector<uint8_t> file = TgaFile(spec, data);
    ImageBuffer image;
    EXPECT_EQ(DecodeTgaImage(file.data(), file.size(), image), kTexOk);
    return Floats(image);
  };
  TgaSpec mapped;
  mapped.imageType = 1;
  mapped.depth = 8;
  mapped.width = 2;
  mapped.height = 1;
  mapped.mapType = 1;
  mapped.mapFirst = 1;
  mapped.mapLength = 1;
  mapped.mapBits = 15;
  mapped.map = {0xFF, 0x7F};
  // Index 0 lies below the first index and keeps 255 in every byte.
  EXPECT_EQ(decode(mapped, {1, 0}), (std::vector<float>{1, 1, 1, 1, 1, 1, 1, 1}));
  mapped.mapBits = 16;
  EXPECT_EQ(decode(mapped, {1, 0}), (std::vector<float>{1, 1, 1, 0, 1, 1, 1, 1}));

  TgaSpec grey;
  grey.imageType = 11;
  grey.depth = 8;
  grey.width = 8;
  grey.height = 1;
  std::vector<float> expected;
  for (int v : {10, 10, 10, 10, 1, 2, 3, 4}) expected.insert(expected.end(), {v / 255.0f, v / 255.0f, v / 255.0f, 1});
  EXPECT_EQ(decode(grey, {0x83, 10, 0x03, 1, 2, 3, 4}), expected);
  // A packet may run on into the next row; what runs past the image is dropped.
  grey.width = 2;
  grey.height = 2;
  const float seven = 7 / 255.0f;
  EXPECT_EQ(decode(grey, {0xFF, 7}), (std::vector<float>{seven, seven, seven, 1, seven, seven, seven, 1, seven, seven,
                                                         seven, 1, seven, seven, seven, 1}));

  ScratchFolder scratch;
  const std::vector<uint8_t> file = TgaFile(2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
  WriteBytes("a.tga", file);
  ImageBuffer image;
  ASSERT_EQ(LoadTgaImage("a.tga", image), kTexOk);
  EXPECT_EQ(Floats(image), (std::vector<float>{3 / 255.0f, 2 / 255.0f, 1 / 255.0f, 4 / 255.0f, 7 / 255.0f, 6 / 255.0f,
                                               5 / 255.0f, 8 / 255.0f}));
  EXPECT_NE(LoadTgaImage("missing.tga", image), kTexOk);
  EXPECT_EQ(image.Floats(), nullptr);
}

TEST(TgaReader, RefusesMalformedAndTruncatedFiles) {
  TgaSpec good;
  good.imageType = 2;
  good.depth = 24;
  good.width = 2;
  good.height = 2;
  const std::vector<uint8_t> raw = BuildTga(good, Pattern(12, 1));
  auto with = [](std::vector<uint8_t> file, std::size_t at, uint8_t value) {
    file[at] = value;
    return file;
  };
  TgaSpec mapped;
  mapped.imageType = 1;
  mapped.depth = 8;
  mapped.width = 1;
  mapped.height = 1;
  mapped.mapType = 1;
  mapped.mapBits = 24;
  mapped.mapFirst = 200;
  mapped.mapLength = 100;
  mapped.map = std::vector<uint8_t>(300, 0);
  TgaSpec rle = good;
  rle.imageType = 10;
  TgaSpec palette = mapped;
  palette.mapFirst = 0;
  palette.mapLength = 2;
  palette.map = std::vector<uint8_t>(6, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  const std::vector<Case> cases = {
      {"shorter than a header", std::vector<uint8_t>(raw.begin(), raw.begin() + 17)},
      {"colour map type 2", with(raw, 1, 2)},
      {"image type bit 2", with(raw, 2, 6)},
      {"image type 0", with(raw, 2, 0)},
      {"zero width", with(raw, 12, 0)},
      {"zero height", with(raw, 14, 0)},
      {"grey of 16 bits", with(with(raw, 2, 3), 16, 16)},
      {"true colour of 8 bits", with(raw, 16, 8)},
      {"colour-mapped without a map", with(with(raw, 2, 1), 16, 8)},
      {"map entries of 8 bits", with(TgaFile(palette, {0}), 7, 8)},
      {"palette range beyond 256", TgaFile(mapped, {0})},
      {"ID field longer than the file", with(raw, 0, 200)},
      {"colour map longer than the file", with(TgaFile(palette, {0}), 5, 200)},
      {"uncompressed pixels cut short", std::vector<uint8_t>(raw.begin(), raw.end() - 1)},
      {"no packet header left", TgaFile(rle, {0x81, 1, 2, 3})},
      {"a repeated pixel cut short", TgaFile(rle, {0x81, 1, 2, 3, 0x81, 1, 2})},
      {"a literal pixel cut short", TgaFile(rle, {0x81, 1, 2, 3, 0x01, 1, 2, 3, 4})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuffer image;
    EXPECT_EQ(DecodeTgaImage(c.file.data(), c.file.size(), image), kTexFail);
    EXPECT_EQ(image.Floats(), nullptr);
    EXPECT_EQ(image.palette, nullptr);
  }
}

// What ImageMagick shows for a TGA, as red, green, blue, alpha bytes. It reads the rows in
// stored order and keeps the pixel order as a note, which -auto-orient applies.
std::vector<uint8_t> ImageMagickPixels(const std::string& tga) {
  fs::remove("im.rgba");
  if (RunShell("convert " + tga + " -auto-orient -depth 8 rgba:im.rgba") != 0) return {};
  return ReadBytes("im.rgba");
}

std::vector<uint8_t> ToBytes(const ImageBuffer& image) {
  std::vector<uint8_t> out;
  for (float v : Floats(image)) out.push_back(uint8_t(std::lround(v * 255)));
  return out;
}

TEST(TgaReader, ReadsWhatImageMagickWritesAndAgreesWithItsReading) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  ScratchFolder scratch;
  const uint32_t width = 7, height = 5;
  WriteBytes("ref.rgba", RunnyPixels(width * height, 4, 17));
  const std::vector<std::string> writes = {"-type TrueColorAlpha",
                                           "-alpha off -type TrueColor",
                                           "-alpha off -colorspace Gray -type Grayscale",
                                           "-alpha off -type Palette",
                                           "-type TrueColorAlpha -compress RLE",
                                           "-alpha off -type TrueColor -compress RLE",
                                           "-alpha off -colorspace Gray -type Grayscale -compress RLE",
                                           "-alpha off -type Palette -compress RLE"};
  std::vector<int> types, descriptors;
  for (const std::string& options : writes)
    for (const char* orient : {"", " -orient TopLeft"}) {
      SCOPED_TRACE(options + orient);
      fs::remove("im.tga");
      ASSERT_EQ(RunShell("convert -size 7x5 -depth 8 rgba:ref.rgba " + options + orient + " im.tga"), 0);
      const std::vector<uint8_t> file = ReadBytes("im.tga");
      types.push_back(file[2]);
      descriptors.push_back(file[17] & 0x30);
      ImageBuffer image;
      ASSERT_EQ(LoadTgaImage("im.tga", image), kTexOk);
      EXPECT_EQ(ToBytes(image), ImageMagickPixels("im.tga"));
    }
  for (int type : {1, 2, 3, 9, 10, 11}) EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
  for (int descriptor : {0x00, 0x20})
    EXPECT_NE(std::find(descriptors.begin(), descriptors.end(), descriptor), descriptors.end()) << descriptor;

  // And ImageMagick reads the files built here, 15- and 16-bit and right-to-left ones too.
  for (uint8_t depth : {15, 16, 24, 32})
    for (int rle = 0; rle < 2; ++rle)
      for (int order = 0; order < 4; ++order) {
        TgaSpec spec;
        spec.imageType = uint8_t(rle ? 10 : 2);
        spec.depth = depth;
        spec.width = 7;
        spec.height = 5;
        spec.topDown = order & 1;
        spec.rightToLeft = order & 2;
        SCOPED_TRACE(testing::Message() << "depth " << int(depth) << " rle " << rle << " order " << order);
        WriteBytes("own.tga", BuildTga(spec, RunnyPixels(35, (depth + 7u) / 8, depth * 3 + order)));
        ImageBuffer image;
        ASSERT_EQ(LoadTgaImage("own.tga", image), kTexOk);
        const std::vector<uint8_t> theirs = ImageMagickPixels("own.tga");
        ASSERT_EQ(theirs.size(), std::size_t(35 * 4));
        std::vector<uint8_t> ours = ToBytes(image);
        // ImageMagick drops the alpha bit of 16-bit files that do not declare it.
        if (depth == 16)
          for (std::size_t i = 3; i < ours.size(); i += 4) ours[i] = theirs[i];
        EXPECT_LE(WorstDifference(ours, theirs), depth < 24 ? 1 : 0);
      }
}

// ---- Resampling ---------------------------------------------------------------------------

TEST(Resample, TriangleWeightsWrapAroundTheEdges) {
  auto find = [](const std::vector<ResampleWeight>& list, uint32_t index) {
    for (const ResampleWeight& w : list)
      if (w.index == index) return double(w.weight);
    return -1.0;
  };
  const auto down = TriangleWeights(8, 4);
  EXPECT_NEAR(find(down[0], 0), 0.4375, 1e-6);
  EXPECT_NEAR(find(down[0], 3), 0.0625, 1e-6);
  EXPECT_EQ(down[0].size(), 2u);
  EXPECT_NEAR(find(down[1], 0), 0.4375, 1e-6);
  EXPECT_NEAR(find(down[1], 1), 0.0625, 1e-6);
  EXPECT_NEAR(find(down[7], 3), 0.4375, 1e-6);
  EXPECT_NEAR(find(down[7], 0), 0.0625, 1e-6);
  const auto up = TriangleWeights(4, 8);
  EXPECT_NEAR(find(up[0], 0), 0.75, 1e-6);
  EXPECT_NEAR(find(up[0], 1), 0.75, 1e-6);
  EXPECT_NEAR(find(up[0], 2), 0.25, 1e-6);
  EXPECT_NEAR(find(up[0], 7), 0.25, 1e-6);
  EXPECT_EQ(up[0].size(), 4u);
  // The weights arriving at every destination index add up to 1.
  for (auto [source, destination] :
       {std::pair{8u, 4u}, {4u, 8u}, {7u, 3u}, {3u, 7u}, {100u, 37u}, {1u, 5u}, {5u, 1u}}) {
    std::vector<double> sums(destination, 0);
    for (const auto& list : TriangleWeights(source, destination))
      for (const ResampleWeight& w : list) sums[w.index] += w.weight;
    for (double sum : sums) EXPECT_NEAR(sum, 1.0, 1e-4) << source << " to " << destination;
  }
  EXPECT_TRUE(TriangleWeights(0, 4).empty());
}

std::vector<float> RandomImage(uint32_t width, uint32_t height, uint32_t seed) {
  std::vector<float> out;
  for (uint8_t b : Pattern(std::size_t(width) * height * 4, seed)) out.push_back(b / 255.0f);
  return out;
}

TexStatus Resample(uint32_t filter, const std::vector<float>& source, uint32_t sw, uint32_t sh, std::vector<float>& out,
                   uint32_t dw, uint32_t dh) {
  out.assign(std::size_t(dw) * dh * 4, -1);
  ResampleRequest request;
  request.filter = filter;
  request.source = source.data();
  request.sourceWidth = sw;
  request.sourceHeight = sh;
  request.destination = out.data();
  request.destinationWidth = dw;
  request.destinationHeight = dh;
  return ResampleImage(request);
}

TEST(Resample, BoxFilterAveragesBlocksAndRefusesOtherSizes) {
  const std::vector<float> source = RandomImage(5, 5, 4);
  auto at = [&](uint32_t x, uint32_t y, int c) { return source[(y * 5 + x) * 4 + c]; };
  std::vector<float> out;
  ASSERT_EQ(Resample(kResampleBox, source, 5, 5, out, 2, 2), kTexOk);  // column 4 and row 4 left out
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 2; ++x)
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(out[(y * 2 + x) * 4 + c], (at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) +
                                             at(2 * x + 1, 2 * y + 1, c)) *
                                                0.25f);
  const std::vector<float> square = RandomImage(4, 4, 5);
  ASSERT_EQ(Resample(kResampleBox, square, 4, 4, out, 2, 2), kTexOk);
  EXPECT_FLOAT_EQ(out[0], (square[0] + square[4] + square[16] + square[20]) * 0.25f);
  const std::vector<float> pair = {0.25f, 0.5f, 1, 0, 0.75f, 0, 0, 1};
  ASSERT_EQ(Resample(kResampleBox, pair, 2, 1, out, 1, 1), kTexOk);
  EXPECT_EQ(out, (std::vector<float>{0.5f, 0.25f, 0.5f, 0.5f}));
  ASSERT_EQ(Resample(kResampleBox, pair, 1, 2, out, 1, 1), kTexOk);
  ASSERT_EQ(Resample(kResampleBox, {0.5f, 0.5f, 0.5f, 0.5f}, 1, 1, out, 1, 1), kTexOk);
  EXPECT_EQ(out, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(Resample(kResampleBox, square, 4, 4, out, 3, 3), kTexInvalidCall);
  EXPECT_EQ(Resample(kResampleBox, square, 4, 4, out, 2, 1), kTexInvalidCall);
  EXPECT_EQ(Resample(3, square, 4, 4, out, 2, 2), kTexInvalidCall);
}

TEST(Resample, TriangleFilterKeepsConstantsAndMixesAcrossTheEdge) {
  std::vector<float> constant(std::size_t(13) * 9 * 4);
  for (std::size_t i = 0; i < constant.size(); ++i) constant[i] = i % 4 == 3 ? 1.0f : 0.3f + 0.1f * float(i % 4);
  std::vector<float> out;
  for (auto [w, h] : {std::pair{5u, 4u}, {26u, 18u}, {1u, 1u}, {13u, 2u}, {40u, 3u}}) {
    ASSERT_EQ(Resample(kResampleTriangle, constant, 13, 9, out, w, h), kTexOk);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], constant[i % 4], 1e-4) << w << "x" << h;
  }
  // 8 to 4 across: the first pixel mixes in the last source pixel with weight 0.0625.
  std::vector<float> row(8 * 4, 0);
  row[7 * 4] = 1;
  ASSERT_EQ(Resample(kResampleTriangle, row, 8, 1, out, 4, 1), kTexOk);
  EXPECT_NEAR(out[0], 0.0625, 1e-6);
  EXPECT_NEAR(out[3 * 4], 0.4375, 1e-6);
  EXPECT_NEAR(out[1 * 4], 0, 1e-6);
  EXPECT_EQ(Resample(kResampleTriangle, row, 8, 1, out, 0, 1), kTexInvalidCall);
  EXPECT_EQ(Resample(kResampleTriangle, row, 0, 1, out, 4, 1), kTexInvalidCall);
}

// ---- TGA to TEX ---------------------------------------------------------------------------

TEST(TgaImport, DescriptionSelectsFormatAndLevels) {
  TgaImportSettings settings;
  ParseTgaDescription("TEX\r\nWidth=256\r\nHeight=128\r\nFormat=DXT5A\r\nTextype=25\r\n", settings);
  EXPECT_EQ(settings.formatName, "D3DFMT_DXT5A");
  EXPECT_EQ(settings.formatCode, 0x1A20017B);
  EXPECT_EQ(settings.width, 256u);
  EXPECT_EQ(settings.height, 128u);
  EXPECT_EQ(settings.levels, 1u);
  struct Case {
    const char* format;
    const char* name;
  };
  for (const Case& c : {Case{"DXT1", "D3DFMT_DXT1"}, Case{"DXT5", "D3DFMT_DXT5"}, Case{"CTX1", "D3DFMT_CTX1"},
                        Case{"RGBA", "D3DFMT_A8R8G8B8"}, Case{"xDXT5Ax", "D3DFMT_DXT5A"}}) {
    ParseTgaDescription(std::string("TEX\r\nFormat=") + c.format + "\r\n", settings);
    EXPECT_EQ(settings.formatName, c.name);
  }
  ParseTgaDescription("TEX\r\nFormat=DXT3\r\nMips=0\r\n", settings);
  EXPECT_EQ(settings.formatCode, -1);
  EXPECT_EQ(settings.levels, 1u);
  ParseTgaDescription("TEX\r\nMips=20\r\nnot a key\r\nFormat=DXT1\r\n", settings);
  EXPECT_EQ(settings.levels, 20u);
  EXPECT_EQ(settings.formatCode, -1);  // reading stops at the line without "="
  ParseTgaDescription("DDS\r\nFormat=DXT1\r\n", settings);
  EXPECT_EQ(settings.formatCode, -1);

  EXPECT_EQ(LevelsToBuild(20, 256, 256), 9u);
  EXPECT_EQ(LevelsToBuild(14, 8192, 8192), 14u);
  EXPECT_EQ(LevelsToBuild(0, 8192, 8192), 14u);
  EXPECT_EQ(LevelsToBuild(3, 256, 256), 3u);
  EXPECT_EQ(LevelsToBuild(1, 256, 256), 1u);
  EXPECT_EQ(LevelsToBuild(50, 100, 60), 7u);
}

// Writes "<base>.tga", "<base>.txt" and an RE5 TEX header whose offsets the library's layout gives.
struct ImportFixture {
  std::vector<uint8_t> header;
  void Write(const std::string& base, uint32_t width, uint32_t height, const char* format, uint32_t levels,
             uint32_t code, const std::vector<uint8_t>& bgra) {
    const uint8_t type = code == 0x18280186 ? 0x86 : uint8_t(code);
    WriteBytes(base + ".tga", TgaFile(width, height, bgra));
    WriteText(base + ".txt", "TEX\r\nWidth=" + std::to_string(width) + "\r\nHeight=" + std::to_string(height) +
                                 "\r\nFormat=" + format + "\r\nMips=" + std::to_string(levels) +
                                 "\r\nTextype=" + std::to_string(type) + "\r\n");
    header = Re5XboxTex(uint16_t(width), uint16_t(height), type,
                        LayoutOffsets(width, height, levels, code, 40 + 4 * LevelsToBuild(levels, width, height)), {});
    WriteBytes(base + ".tex", header);
  }
};

TEST_F(TexTga, RgbaImportThenExportGivesThePixelsAndTheTexBack) {
  ScratchFolder scratch;
  struct Size {
    uint32_t width, height, levels;
  };
  // Large, packed (level 0 inside the tail), wide tail, odd sizes, one level.
  for (const Size& size : {Size{64, 32, 7}, Size{16, 16, 5}, Size{32, 16, 6}, Size{100, 60, 3}, Size{8, 8, 4},
                           Size{12, 4, 2}, Size{256, 8, 9}, Size{40, 40, 1}}) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    const std::vector<uint8_t> bgra = Pattern(std::size_t(size.width) * size.height * 4, size.width + size.height);
    ImportFixture fixture;
    fixture.Write("a", size.width, size.height, "RGBA", size.levels, 0x18280186, bgra);
    settings.texVersion = TexVersion::RE5;  // the fixture's header
    console.clear();
    ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to TGA", "a", "a.tex"));
    EXPECT_EQ(console, "Updated a.tex with converted TGA image data.\n");
    const std::vector<uint8_t> tex = ReadBytes("a.tex");
    ASSERT_GT(tex.size(), fixture.header.size());
    EXPECT_TRUE(std::equal(fixture.header.begin(), fixture.header.end(), tex.begin()));

    // Every level is the box-filtered level above it.
    const std::vector<uint8_t> data(tex.begin() + fixture.header.size(), tex.end());
    std::vector<uint8_t> above = DecodeLevel(data, size.width, size.height, size.levels, 0x18280186, 0);
    EXPECT_EQ(above, bgra);
    for (uint32_t level = 1; level < size.levels; ++level) {
      const std::vector<uint8_t> pixels = DecodeLevel(data, size.width, size.height, size.levels, 0x18280186, level);
      EXPECT_LE(WorstDifference(pixels, BoxHalf(above, std::max(1u, size.width >> (level - 1)),
                                                std::max(1u, size.height >> (level - 1)))),
                1)
          << "level " << level;
      above = pixels;
    }

    TgaExport exported;
    console.clear();
    ASSERT_TRUE(ExportTga(log, settings, tex, "a", exported));
    EXPECT_EQ(console, "");  // the whole top level is there, packed or not
    EXPECT_EQ(TgaPixels(exported.tga), bgra);
    const std::string mips = size.levels > 1 ? "Mips=" + std::to_string(size.levels) + "\r\n" : "";
    EXPECT_EQ(exported.description, "TEX\r\nWidth=" + std::to_string(size.width) + "\r\nHeight=" +
                                        std::to_string(size.height) + "\r\nFormat=RGBA\r\n" + mips + "Textype=134\r\n");
    WriteBytes("a.tga", exported.tga);
    WriteText("a.txt", exported.description);
    ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to TGA", "a", "a.tex"));
    EXPECT_EQ(ReadBytes("a.tex"), tex);
  }
}

TEST_F(TexTga, BlockFormatsComeBackCloseToTheImage) {
  ScratchFolder scratch;
  const uint32_t width = 64, height = 64, levels = 7;
  struct Case {
    const char* format;
    uint32_t code;
    uint8_t type;
    double minimum;
  };
  for (const Case& c : {Case{"DXT1", 0x1A200152, 19, 30}, Case{"DXT5", 0x1A200154, 23, 30},
                        Case{"DXT5A", 0x1A20017B, 25, 35}, Case{"CTX1", 0x1A20017C, 30, 30}}) {
    SCOPED_TRACE(c.format);
    // What each format keeps of an image, as blue, green, red, alpha.
    auto kept = [&c](std::vector<uint8_t> pixels) {
      for (std::size_t i = 0; i < pixels.size(); i += 4) {
        if (c.code == 0x1A200152) pixels[i + 3] = 255;
        if (c.code == 0x1A20017B) pixels[i] = pixels[i + 1] = pixels[i + 2] = pixels[i + 3];
        if (c.code == 0x1A20017C) pixels[i] = pixels[i + 2], pixels[i + 3] = pixels[i + 1];
      }
      return pixels;
    };
    settings.texVersion = TexVersion::RE6;
    const std::vector<uint8_t> header =
        Re6XboxTex(width, height, levels, c.type, LayoutOffsets(width, height, levels, c.code, 44), {});
    auto import = [&](const std::vector<uint8_t>& source) {
      WriteBytes("b.tga", TgaFile(width, height, source));
      WriteText("b.txt", std::string("TEX\r\nWidth=64\r\nHeight=64\r\nFormat=") + c.format + "\r\nMips=7\r\n");
      WriteBytes("b.tex", header);
      EXPECT_TRUE(ImportThroughRow(log, settings, "TEX to TGA", "b", "b.tex"));
      return ReadBytes("b.tex");
    };

    const std::vector<uint8_t> picture = Picture(width, height);
    const std::vector<uint8_t> tex = import(c.code == 0x1A200152 ? kept(picture) : picture);
    TgaExport exported;
    ASSERT_TRUE(ExportTga(log, settings, tex, "b", exported));
    const std::vector<uint8_t> pixels = TgaPixels(exported.tga);
    const double psnr = Psnr(pixels, kept(picture));
    std::printf("[ PSNR     ] %s export of a 64 x 64 picture: %.2f dB\n", c.format, psnr);
    RecordProperty(std::string("psnr_") + c.format, std::to_string(psnr));
    EXPECT_GE(psnr, c.minimum);
    EXPECT_EQ(
        DecodeLevel(std::vector<uint8_t>(tex.begin() + header.size(), tex.end()), width, height, levels, c.code, 0),
        pixels);

    // Each level decodes to the box-filtered level above it, within what the format keeps.
    const std::vector<uint8_t> smooth = import(kept(SmoothPicture(width, height)));
    const std::vector<uint8_t> data(smooth.begin() + header.size(), smooth.end());
    std::vector<uint8_t> above = DecodeLevel(data, width, height, levels, c.code, 0);
    std::printf("[ PSNR     ] %s levels against the box-filtered level above:", c.format);
    for (uint32_t level = 1; level < levels; ++level) {
      const uint32_t side = width >> level;
      const std::vector<uint8_t> decoded = DecodeLevel(data, width, height, levels, c.code, level);
      const double levelPsnr = Psnr(decoded, kept(BoxHalf(above, side * 2, side * 2)));
      std::printf(" %u: %.1f", level, levelPsnr);
      EXPECT_GE(levelPsnr, 26.0) << "level " << level;
      above = decoded;
    }
    std::printf(" dB\n");
  }
}

// Bytes of the image data the import builds for a texture.
std::size_t LayoutSize(uint32_t width, uint32_t height, uint32_t levels, uint32_t code) {
  uint32_t base = 0, mip = 0;
  ComputeTextureLayout(width, height, levels, 0, code, 0, 0, 0, kMipDataFollowsBase, 0, nullptr, &base, &mip);
  return std::size_t(base) + mip;
}

TEST_F(TexTga, ImportKeepsTheHeaderUpToTheFirstMipOffset) {
  ScratchFolder scratch;
  WriteBytes("c.tga", TgaFile(4, 4, Pattern(64, 2)));
  WriteText("c.txt", "TEX\r\nFormat=DXT1\r\n");
  const std::vector<uint8_t> tex = Re6XboxTex(4, 4, 1, 19, {0x80}, Pattern(300, 8));
  WriteBytes("c.tex", tex);
  ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to TGA", "c", "c.tex"));
  const std::vector<uint8_t> result = ReadBytes("c.tex");
  ASSERT_EQ(result.size(), 128u + LayoutSize(4, 4, 1, 0x1A200152));
  EXPECT_TRUE(std::equal(tex.begin(), tex.begin() + 128, result.begin()));

  // RE5 reads the offset at 40, and the level count from where it points.
  settings.texVersion = TexVersion::RE5;
  WriteText("c.txt", "TEX\r\nFormat=DXT1\r\nMips=2\r\n");
  WriteBytes("c.tex", Re5XboxTex(4, 4, 0x52, {0x30, 0x40}, Pattern(300, 8)));
  ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to TGA", "c", "c.tex"));
  EXPECT_EQ(ReadBytes("c.tex").size(), 48u + LayoutSize(4, 4, 2, 0x1A200152));
}

// With "-renameconvtex" the image is the "-ext" one; finding only the other name is a
// warning, and without any image there is only something to say when a description waits.
TEST_F(TexTga, ImportLooksForTheImageByTheRenameSetting) {
  ScratchFolder scratch;
  const std::vector<uint8_t> tex = Re6XboxTex(4, 4, 1, 19, {20}, {});
  WriteBytes("c.tex", tex);
  WriteText("c.txt", "TEX\r\nFormat=DXT1\r\n");
  WriteBytes("c.tga", TgaFile(4, 4, Pattern(64, 2)));
  settings.renameConvertedTex = true;
  EXPECT_FALSE(ImportThroughRow(log, settings, "TEX to TGA", "c", "c.tex"));
  EXPECT_EQ(console,
            "Warning: Found c.tga but not c-ext.tga, the name this run imports from (\"-renameconvtex\" decides "
            "which). c.tex is left as it was.\n");
  fs::rename("c.tga", "c-ext.tga");
  console.clear();
  EXPECT_TRUE(ImportThroughRow(log, settings, "TEX to TGA", "c", "c.tex"));
  EXPECT_EQ(console, "Updated c.tex with converted TGA image data.\n");

  settings.renameConvertedTex = false;
  WriteBytes("c.tex", tex);
  console.clear();
  EXPECT_FALSE(ImportThroughRow(log, settings, "TEX to TGA", "c", "c.tex"));
  EXPECT_EQ(console,
            "Warning: Found c-ext.tga but not c.tga, the name this run imports from (\"-renameconvtex\" decides "
            "which). c.tex is left as it was.\n");
  fs::remove("c-ext.tga");
  console.clear();
  EXPECT_FALSE(ImportThroughRow(log, settings, "TEX to TGA", "c", "c.tex"));
  EXPECT_EQ(console, "Error: Couldn't open c.tga for reading.\n") << "a description without its image";
  WriteText("c.txt", "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n");
  console.clear();
  EXPECT_FALSE(ImportThroughRow(log, settings, "TEX to TGA", "c", "c.tex"));
  EXPECT_EQ(console, "") << "another converter's text and no image: nothing was exported here";
  EXPECT_EQ(ReadBytes("c.tex"), tex);
}

// A 16384 x 16384 grey run-length image takes 4 MB; decoding it would take gigabytes.
std::vector<uint8_t> HugeGreyRunLengthTga() {
  std::vector<uint8_t> tga(18);
  tga[2] = 11;
  StoreU16(&tga[12], 16384, false);
  StoreU16(&tga[14], 16384, false);
  tga[16] = 8;
  tga[17] = 0x20;
  for (uint32_t packet = 0; packet < 16384u * 16384 / 128; ++packet) {
    tga.push_back(0xFF);
    tga.push_back(uint8_t(packet));
  }
  return tga;
}

TEST_F(TexTga, RefusedImportsLeaveTheTexAsItWas) {
  ScratchFolder scratch;
  const std::vector<uint8_t> tex = Re6XboxTex(8, 8, 1, 19, {20}, std::vector<uint8_t>(4096, 7));
  struct Case {
    const char* what;
    std::string description;
    std::vector<uint8_t> tga;
    std::vector<uint8_t> texFile;
    std::string message;
  };
  const std::vector<uint8_t> tga = TgaFile(8, 8, Pattern(256, 1));
  std::vector<uint8_t> badRunLength = TgaFile(8, 8, Pattern(256, 1));
  badRunLength[2] = 10;
  badRunLength.resize(18 + 2 * 5);  // two one-pixel packets, then nothing
  badRunLength[18] = badRunLength[23] = 0;
  std::vector<uint8_t> notTga = tga;
  notTga[2] = 4;  // an image type bit no TGA has
  const std::string notDescribed =
      " is not the description of an exported TGA (a first line \"TEX\" and a \"Format\" "
      "line). d.tex is left as it was.\n";
  const std::string disagrees = "Error: d.txt describes ";
  const std::string header = ", but the header of d.tex says 8 x 8, DXT1, 1 level. It is left as it was.\n";
  const std::vector<Case> cases = {
      {"no description", "", tga, tex,
       "Error: Found d.tga but no description d.txt to import it with. d.tex is left as it was.\n"},
      {"no format", "TEX\r\nWidth=8\r\nHeight=8\r\n", tga, tex, "Error: d.txt" + notDescribed},
      {"format of no row", "TEX\r\nFormat=DXT3\r\n", tga, tex, "Error: d.txt" + notDescribed},
      {"another converter's text", "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n", tga, tex,
       "Error: d.txt" + notDescribed},
      {"no image", "TEX\r\nFormat=DXT1\r\n", {}, tex, "Error: Couldn't open d.tga for reading.\n"},
      {"broken image", "TEX\r\nFormat=DXT1\r\n", std::vector<uint8_t>(tga.begin(), tga.begin() + 40), tex,
       "Error: d.tga ends before all of its pixels. d.tex is left as it was.\n"},
      {"bad run-length data", "TEX\r\nFormat=DXT1\r\n", badRunLength, tex,
       "Error: d.tga has run-length data that ends before all of its pixels. d.tex is left as it was.\n"},
      {"not a TGA", "TEX\r\nFormat=DXT1\r\n", notTga, tex,
       "Error: d.tga is not a TGA image of a kind this reader knows. d.tex is left as it was.\n"},
      {"description of another size", "TEX\r\nWidth=16\r\nHeight=8\r\nFormat=DXT1\r\n", tga, tex,
       disagrees + "16 x 8, DXT1, 1 level" + header},
      {"description of another format", "TEX\r\nFormat=DXT5\r\n", tga, tex,
       disagrees + "8 x 8, DXT5, 1 level" + header},
      {"description with other levels", "TEX\r\nFormat=DXT1\r\nMips=4\r\n", tga, tex,
       disagrees + "8 x 8, DXT1, 4 levels" + header},
      {"description of another type", "TEX\r\nFormat=DXT1\r\nTextype=20\r\n", tga, tex,
       disagrees + "8 x 8, DXT1, 1 level, Textype 20, but the header of d.tex says 8 x 8, DXT1, 1 level, Textype 19. "
                   "It is left as it was.\n"},
      {"image of another size", "TEX\r\nFormat=DXT1\r\n", TgaFile(16, 8, Pattern(512, 1)), tex,
       "Error: d.tga is 16 x 8 pixels, but d.tex is 8 x 8. It is left as it was.\n"},
      {"huge image for a small TEX", "TEX\r\nFormat=DXT1\r\n", HugeGreyRunLengthTga(), tex,
       "Error: d.tga is 16384 x 16384 pixels, but d.tex is 8 x 8. It is left as it was.\n"},
      {"no TEX", "TEX\r\nFormat=DXT1\r\n", tga, {}, "Error: Couldn't open d.tex for reading.\n"},
      {"little-endian TEX", "TEX\r\nFormat=DXT1\r\n", tga, Re6Tex(Re6Fields{}, {20}, {}, false),
       "Error: d.tex is not an Xbox 360 TEX of a format the TGA import knows. It is left as it was.\n"},
      {"offset past the end", "TEX\r\nFormat=DXT1\r\n", tga, Re6XboxTex(8, 8, 1, 19, {900}, {}),
       "Error: d.tex has no valid offset of its first mip level. TEX not updated.\n"},
      {"offset inside its own field", "TEX\r\nFormat=DXT1\r\n", tga, Re6XboxTex(8, 8, 1, 19, {8}, {}),
       "Error: d.tex has no valid offset of its first mip level. TEX not updated.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("d.txt");
    fs::remove("d.tga");
    fs::remove("d.tex");
    if (!c.description.empty()) WriteText("d.txt", c.description);
    if (!c.tga.empty()) WriteBytes("d.tga", c.tga);
    if (!c.texFile.empty()) WriteBytes("d.tex", c.texFile);
    console.clear();
    EXPECT_FALSE(ImportThroughRow(log, settings, "TEX to TGA", "d", "d.tex"));
    EXPECT_EQ(console, c.message);
    if (!c.texFile.empty()) {
      EXPECT_EQ(ReadBytes("d.tex"), c.texFile);
    }
  }
}

// ---- The whole program ------------------------------------------------------------------

// With "-renameconvtex" too: the export writes the image under the name the import reads.
TEST_F(TexTga, XboxArchiveRoundTripCarriesAnEditedImage) {
  const uint32_t width = 64, height = 32, levels = 7;
  const std::vector<uint8_t> picture = Picture(width, height);
  for (const bool rename : {false, true}) {
    SCOPED_TRACE(rename ? "-renameconvtex" : "plain names");
    ScratchFolder scratch;
    {
      ImportFixture fixture;
      fixture.Write("xb/tex/a", width, height, "DXT1", levels, 0x1A200152, picture);
      settings.texVersion = TexVersion::RE5;  // the fixture's header
      settings.texVersion = TexVersion::RE6;
      WriteText("xb/tex/a.txt", "TEX\r\nFormat=DXT1\r\nMips=7\r\n");
      WriteBytes("xb/tex/a.tex",
                 Re6XboxTex(width, height, levels, 19, LayoutOffsets(width, height, levels, 0x1A200152, 44), {}));
      ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to TGA", "xb\\tex\\a", "xb\\tex\\a.tex"));
      fs::remove("xb/tex/a.tga");
      fs::remove("xb/tex/a.txt");
    }
    const std::vector<uint8_t> tex = ReadBytes("xb/tex/a.tex");
    RunAppending({"-c", "-xbox", "-re6", "xb"}, console);
    ASSERT_TRUE(fs::exists("xb.arc"));
    fs::remove_all("xb");

    std::vector<std::string> options = {"-xbox", "-tex", "-re6"};
    if (rename) options.push_back("-renameconvtex");
    const auto run = [this, &options](const char* action, const char* name) {
      std::vector<std::string> arguments = options;
      arguments.insert(arguments.begin(), action);
      arguments.push_back(name);
      RunAppending(arguments, console);
    };
    const std::string image = rename ? "xb/tex/a-ext.tga" : "xb/tex/a.tga";
    console.clear();
    run("-x", "xb.arc");
    EXPECT_NE(console.find(std::string("Wrote xb\\tex\\a") + (rename ? "-ext" : "") + ".tga\nWrote xb\\tex\\a.txt\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(ReadBytes("xb/tex/a.tex"), tex);
    EXPECT_EQ(ReadText("xb/tex/a.txt"), "TEX\r\nWidth=64\r\nHeight=32\r\nFormat=DXT1\r\nMips=7\r\nTextype=19\r\n");
    std::vector<uint8_t> tga = ReadBytes(image);
    ASSERT_EQ(tga.size(), 18u + width * height * 4);

    // Paint an opaque red square over the top left corner.
    for (uint32_t y = 0; y < 16; ++y)
      for (uint32_t x = 0; x < 16; ++x) {
        uint8_t* p = &tga[18 + (y * width + x) * 4];
        p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 255;
      }
    WriteBytes(image, tga);
    console.clear();
    run("-c", "xb");
    EXPECT_NE(console.find("Updated xb\\tex\\a.tex with converted TGA image data.\n"), std::string::npos) << console;
    EXPECT_NE(console.find("1 TEX files updated with converted TGA image data.\n"), std::string::npos) << console;
    fs::remove_all("xb");

    run("-x", "xb.arc");
    const std::vector<uint8_t> again = ReadBytes(image);
    ASSERT_EQ(again.size(), tga.size());
    for (uint32_t y = 0; y < 16; ++y)
      for (uint32_t x = 0; x < 16; ++x) {
        const uint8_t* p = &again[18 + (y * width + x) * 4];
        ASSERT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{0, 0, 255, 255})) << x << "," << y;
      }
    EXPECT_GE(Psnr(TgaPixels(again), TgaPixels(tga), 7), 30.0);
  }
}

TEST_F(TexTga, SingleFileModeExportsBigEndianTexAndImportsTga) {
  ScratchFolder scratch;
  const std::vector<uint8_t> picture = SmoothPicture(16, 16);
  ImportFixture fixture;
  fixture.Write("pl", 16, 16, "DXT5", 5, 0x1A200154, picture);
  console.clear();
  EXPECT_EQ(RunAppending({"-texre5", "pl.tga"}, console), 0) << "a clean conversion";
  EXPECT_NE(console.find("Updated pl.tex with converted TGA image data.\n"), std::string::npos) << console;
  EXPECT_EQ(DroppedFilePlatform("pl.tga", {"-texre5"}), Platform::Xbox);
  const std::vector<uint8_t> tex = ReadBytes("pl.tex");
  EXPECT_GT(tex.size(), fixture.header.size());
  fs::remove("pl.tga");
  fs::remove("pl.txt");

  // A big-endian TEX dropped with no platform, or with -xbox, is exported to TGA.
  for (const char* platform : {"", "-xbox", "-pc"}) {
    SCOPED_TRACE(platform);
    fs::remove("pl.tga");
    console.clear();
    std::vector<std::string> arguments = {"-texre5", "pl.tex"};
    if (*platform) arguments.insert(arguments.begin(), platform);
    EXPECT_EQ(RunAppending(arguments, console), 0);
    EXPECT_NE(console.find("Wrote pl.tga\nWrote pl.txt\n"), std::string::npos) << console;
    arguments.pop_back();
    EXPECT_EQ(DroppedFilePlatform("pl.tex", arguments), Platform::Xbox);
    EXPECT_GE(Psnr(TgaPixels(ReadBytes("pl.tga")), picture), 25.0);
  }
}

// A PNG export of an Xbox 360 TEX holds the picture its TGA export holds, and importing it
// gives the TEX that importing the TGA gives.
TEST_F(TexTga, PngExportHoldsTheTgaPictureAndImportsAsTheTgaDoes) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  ScratchFolder scratch;
  struct Case {
    const char* format;
    uint32_t code;
    uint32_t width, height, levels;
  };
  const Case cases[] = {{"DXT1", 0x1A200152, 64, 32, 7},
                        {"DXT5", 0x1A200154, 32, 32, 3},
                        {"DXT5A", 0x1A20017B, 16, 16, 5},
                        {"CTX1", 0x1A20017C, 32, 16, 1},
                        {"RGBA", 0x18280186, 12, 4, 2}};
  settings.texVersion = TexVersion::RE5;  // the fixture's header
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ImportFixture fixture;
    fixture.Write("a", c.width, c.height, c.format, c.levels, c.code, Picture(c.width, c.height));
    ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to TGA", "a", "a.tex"));
    const std::vector<uint8_t> tex = ReadBytes("a.tex");
    fs::remove("a.tga");
    ExportAndWrite(ExportTexTga, {"", "a", "tex", tex.data(), tex.size(), ConvertOptionsOf(settings)}, log);
    const std::vector<uint8_t> tgaPixels = TgaPixels(ReadBytes("a.tga"));
    const std::string tgaDescription = ReadText("a.txt");
    // What the exported TGA, unchanged, gives when it is imported.
    WriteBytes("a.tex", fixture.header);
    ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to TGA", "a", "a.tex"));
    const std::vector<uint8_t> fromTga = ReadBytes("a.tex");

    ConvertOptions png = ConvertOptionsOf(settings);
    png.texAsPng = true;
    fs::remove("a.tga");
    console.clear();
    ExportAndWrite(ExportTexTga, {"", "a", "tex", tex.data(), tex.size(), png}, log);
    EXPECT_EQ(console, "Wrote a.png\nWrote a.txt\n");
    EXPECT_FALSE(fs::exists("a.tga"));
    EXPECT_EQ(ReadText("a.txt"), tgaDescription + "Image=PNG\r\n");
    ASSERT_EQ(RunShell("convert a.png -depth 8 bgra:a.bgra"), 0);
    EXPECT_EQ(ReadBytes("a.bgra"), tgaPixels) << "ImageMagick reads the TGA's pixels from the PNG";

    WriteBytes("a.tex", fixture.header);
    console.clear();
    ASSERT_TRUE(ImportThroughRow(log, settings, "TEX to TGA", "a", "a.tex")) << console;
    EXPECT_EQ(console, "Updated a.tex with converted PNG image data.\n");
    EXPECT_EQ(ReadBytes("a.tex"), fromTga);
  }
  // The TEX keeps its size on the console: a PNG of another size is refused.
  ASSERT_EQ(RunShell("convert a.png -resize 24x8! a.png"), 0);
  const std::vector<uint8_t> before = ReadBytes("a.tex");
  console.clear();
  EXPECT_FALSE(ImportThroughRow(log, settings, "TEX to TGA", "a", "a.tex"));
  EXPECT_EQ(console, "Error: a.png is 24 x 8 pixels, but a.tex is 12 x 4. It is left as it was.\n");
  EXPECT_EQ(ReadBytes("a.tex"), before);
}

}  // namespace
