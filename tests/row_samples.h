// A small resource of every converter row's format, made through the rows' imports.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "brindle/messages.h"
#include "common/log.h"
#include "common/settings.h"
#include "tests/table_import.h"
#include "tests/test_support.h"
#include "tests/tex_builder.h"

// Makes one in-memory resource per converter row, tagged with the row's name, platform and name
// part. XFS and GMD samples are imported from text through their own rows and read back from disk;
// textures come from Re6Tex, and the rest are plain bytes. The files must be written before each
// import, and read before the scratch folder goes out of scope.
struct RowSample {
  const char* row;
  Platform platform;
  std::string namePart;
  std::vector<uint8_t> bytes;
};

// A resource of every row's format, small and whole enough to give files.
inline std::vector<RowSample> RowSamples() {
  ScratchFolder scratch;
  RunOptions settings;
  brindle::CollectingSink lines;
  Log log(lines);
  settings.platform = Platform::Pc;
  WriteText("p.sdl.txt",
            "XFS (v1)\r\nversion = 15\r\ntype = 1\r\nint1 = 0\r\nstructCount = 1\r\nstartOffset = 0\r\n\r\n"
            "[STRUCT0000]\r\nHash = 1234567\r\nName = name; Type = string; unknown = 0; Size = 0\r\n"
            "Name = health; Type = u32; unknown = 0; Size = 4\r\n");
  WriteText("p.sdl.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<class name=\"XFS\" type=\"1234567\">\r\n"
            "\t<string name=\"name\" value=\"Zombie\"/>\r\n\t<u32 name=\"health\" value=\"120\"/>\r\n</class>\r\n");
  EXPECT_TRUE(ImportThroughRow(log, settings, "XFS", "", "p.sdl"));
  WriteText("g.txt", "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\nTEXT0000=Welcome.\r\nTEXT0001=Bye.");
  // The target starts empty, so the bytes read back at the end come from the import.
  WriteBytes("g.gmd", {});
  EXPECT_TRUE(ImportThroughRow(log, settings, "GMD", "g", "g.gmd"));
  Re6Fields fields;
  // Both textures share this size: 32 x 32 is 1024 pixels, so the 512 bytes of the PC one are half
  // a byte per pixel.
  fields.width = fields.height = 32;
  // Kept in a variable because the PLA sample, though listed for PC, reuses these same bytes.
  const std::vector<uint8_t> xboxTex = Re6Tex(fields, {20}, Pattern(2048), true);
  return {
      {"TEX to DDS", Platform::Pc, "tex", Re6Tex(fields, {20}, Pattern(512), false)},
      {"TEX to TGA", Platform::Xbox, "tex", xboxTex},
      {"GMD", Platform::Pc, "gmd", ReadBytes("g.gmd")},
      {"XFS", Platform::Pc, "sdl", ReadBytes("p.sdl")},
      {"LOT", Platform::Pc, "lot", {'l', 'o', 't', 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"MOD", Platform::Pc, "mod", Pattern(400)},
      {"PLA", Platform::Pc, "pla", xboxTex},
  };
}
