// Feeds arbitrary bytes to the TEX to DDS export. The first byte picks the header
// layout, the byte order, the "-ext" naming and a PNG in place of the DDS; the rest is the
// TEX file.
#include <cstddef>
#include <cstdint>

#include "common/settings.h"
#include "formats/conversion_writer.h"
#include "fuzz/fuzz_support.h"
#include "texture/dds_export.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  RunOptions settings;
  FuzzConsoleSink sink;
  Log log(sink);
  EnterFuzzScratch("dds-export");
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  settings.texVersion = choice % 3 == 0 ? TexVersion::RE5 : choice % 3 == 1 ? TexVersion::RE6 : TexVersion::DMC4SE;
  settings.renameConvertedTex = choice & 0x10;
  settings.texAsPng = choice & 0x40;
  ConvertOptions options = ConvertOptionsOf(settings);
  options.platform = choice & 0x08 ? Platform::Ps3 : Platform::Pc;
  // The same two names every run, so the folder never grows.
  ExportAndWrite(ExportTexDds, {choice & 0x20 ? "." : "", "fuzz", "tex", data + 1, size - 1, options}, log);
  return 0;
}
