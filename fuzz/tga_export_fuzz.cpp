// Feeds arbitrary bytes to the TEX to TGA export. The first byte picks the header layout
// and whether the files (the image as a TGA or a PNG) are written; the rest is the TEX
// file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/bytes.h"
#include "common/log.h"
#include "common/settings.h"
#include "formats/conversion_writer.h"
#include "fuzz/fuzz_support.h"
#include "texture/tga_export.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  RunOptions settings;
  FuzzConsoleSink sink;
  Log log(sink);
  EnterFuzzScratch("tga-export");
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  settings.texVersion = choice % 3 == 0 ? TexVersion::RE5 : choice % 3 == 1 ? TexVersion::RE6 : TexVersion::DMC4SE;
  settings.texAsPng = choice & 0x20;
  if (choice & 0x80) {
    // The same two names every run, so the folder never grows.
    ExportAndWrite(ExportTexTga,
                   {choice & 0x40 ? "." : "", "fuzz", "tex", data + 1, size - 1, ConvertOptionsOf(settings)}, log);
    return 0;
  }
  TgaExport result;
  Diagnostics messages;
  const bool converted = ConvertTexToTga(data + 1, size - 1, "fuzz", settings.texVersion, messages, result);
  messages.Print(log);
  if (!converted) return 0;
  if (result.tga.size() < kTgaHeaderSize) std::abort();
  const std::size_t width = LoadU16(result.tga.data() + 12, false), height = LoadU16(result.tga.data() + 14, false);
  if (result.tga.size() != kTgaHeaderSize + width * height * 4 || result.description.rfind("TEX\r\n", 0) != 0)
    std::abort();
  return 0;
}
