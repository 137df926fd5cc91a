// TGA files, console textures and fixtures shared by the texture tests of TGA files.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/bytes.h"
#include "common/log.h"
#include "common/settings.h"
#include "tests/test_support.h"
#include "tests/tex_builder.h"
#include "texlib/format_code.h"
#include "texlib/texture_layout.h"
#include "texlib/tiling.h"
#include "texture/tga_export.h"

// The export in memory in the chosen TEX version, its messages printed.
inline bool ExportTga(Log& log, const RunOptions& settings, const std::vector<uint8_t>& tex,
                      const std::string& baseName, TgaExport& tga) {
  Diagnostics diagnostics;
  const bool exported = ConvertTexToTga(tex.data(), tex.size(), baseName, settings.texVersion, diagnostics, tga);
  diagnostics.Print(log);
  return exported;
}

// A big-endian TEX with the RE6 header: dimension word, format code, offset table, data.
inline std::vector<uint8_t> Re6XboxTex(uint32_t width, uint32_t height, uint8_t mips, uint8_t code,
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
inline std::vector<uint8_t> Re5XboxTex(uint16_t width, uint16_t height, uint32_t typeWord,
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

// Tiles a linear level 0 into a texture area as the console stores it.
inline std::vector<uint8_t> TiledTopLevel(const std::vector<uint8_t>& linear, uint32_t width, uint32_t height,
                                          uint32_t code) {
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
inline std::vector<uint8_t> TgaFile(const TgaSpec& spec, const std::vector<uint8_t>& pixels = {}) {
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
inline std::vector<uint8_t> BuildTga(const TgaSpec& spec, const std::vector<uint8_t>& pixels) {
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

inline std::vector<uint8_t> TgaFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& bgra) {
  TgaSpec spec;
  spec.width = uint16_t(width);
  spec.height = uint16_t(height);
  return BuildTga(spec, bgra);
}

inline int WorstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

inline std::vector<uint8_t> TgaPixels(const std::vector<uint8_t>& tga) {
  return std::vector<uint8_t>(tga.begin() + 18, tga.end());
}

class TexTga : public CapturedConsoleTest {};
