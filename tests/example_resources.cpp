// Writes the engine files of the example archive (scripts/example.sh) into a folder, each
// made by brindle's own writers from an editable form: a GMD message file, an RGBA
// texture and an XFS parameter file, as a Resident Evil 6 archive on PC would hold them.
#include <cstdio>
#include <string>
#include <vector>

#include "common/fs.h"
#include "common/settings.h"
#include "convert/gmd.h"
#include "convert/xfs_import.h"
#include "tests/table_import.h"
#include "texture/dds_header.h"
#include "texture/dds_import.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  MakeParentFolders(path);
  return ReplaceFileContents(path, bytes.data(), bytes.size());
}

bool WriteText(const std::string& path, const std::string& text) {
  return WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

bool WriteMessages(const std::string& folder) {
  const std::string text =
      "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\n"
      "TEXT0000=Welcome to the guild.\r\n"
      "TEXT0001=The gate opens at dawn.\r\n"
      "TEXT0002=Bring three herbs to the healer.";
  std::vector<uint8_t> gmd;
  Diagnostics messages;
  return ParseGmdText(text, Platform::Pc, "greetings.txt", messages, gmd) &&
         WriteFile(folder + "\\message\\greetings.gmd", gmd);
}

// A 16 x 16 colour ramp in the RE6 TEX layout, 32-bit RGBA.
bool WriteTexture(const std::string& folder) {
  constexpr uint32_t kSize = 16;
  const auto header = BuildDdsHeader(DdsKind::Rgba, kSize, kSize, 1);
  std::vector<uint8_t> dds(header.begin(), header.end());
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x)
      dds.insert(dds.end(), {uint8_t(x * 16), uint8_t(y * 16), uint8_t(255 - x * 8), 255});
  TexHeaderRe6 tex;
  tex.uint1 = 0x8000002A;
  tex.formatCode = 7;
  std::vector<uint8_t> bytes;
  Diagnostics diagnostics;
  return BuildTexFromDds(tex, TexVersion::RE6, dds, false, "logo.dds", diagnostics, bytes) &&
         WriteFile(folder + "\\ui\\logo.tex", bytes);
}

// A parameter file of one structure, rebuilt from its XML and text dump.
bool WriteParameters(const std::string& folder) {
  RunOptions settings;
  brindle::CollectingSink lines;
  Log log(lines);
  const std::string path = folder + "\\param\\enemy.sdl";
  const bool written =
      WriteText(path + ".txt",
                "XFS (v1)\r\nversion = 15\r\ntype = 1\r\nint1 = 0\r\nstructCount = 1\r\nstartOffset = 0\r\n\r\n"
                "[STRUCT0000]\r\nHash = 1234567\r\n"
                "Name = name; Type = string; unknown = 0; Size = 0\r\n"
                "Name = health; Type = u32; unknown = 0; Size = 4\r\n"
                "Name = speed; Type = f32; unknown = 0; Size = 4\r\n") &&
      WriteText(path + ".xml",
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                "<class name=\"XFS\" type=\"1234567\">\r\n"
                "\t<string name=\"name\" value=\"Zombie\"/>\r\n"
                "\t<u32 name=\"health\" value=\"120\"/>\r\n"
                "\t<f32 name=\"speed\" value=\"1.5000000000\"/>\r\n"
                "</class>\r\n") &&
      ImportThroughRow(log, settings, "XFS", "", path);
  RemoveFile(path + ".txt");
  RemoveFile(path + ".xml");
  // What the rebuild said, as a run would show it.
  std::fputs(lines.Text().c_str(), stdout);
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  RunOptions settings;
  if (argc != 2) {
    std::fprintf(stderr, "Usage: example_resources FOLDER\n");
    return 2;
  }
  settings.platform = Platform::Pc;
  const std::string folder = argv[1];
  return WriteMessages(folder) && WriteTexture(folder) && WriteParameters(folder) ? 0 : 1;
}
