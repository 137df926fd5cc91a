// Feeds arbitrary bytes to the GMD export, and the text it writes back to the import.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/fs.h"
#include "common/log.h"
#include "common/settings.h"
#include "convert/gmd.h"
#include "formats/conversion_writer.h"
#include "fuzz/fuzz_support.h"

// The export writes its text under one name, so the scratch folder never grows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  RunOptions settings;
  FuzzConsoleSink sink;
  Log log(sink);
  EnterFuzzScratch("gmd-export");
  if (size == 0) return 0;
  // The first byte picks the byte order and the text form.
  settings.platform = data[0] & 1 ? Platform::Xbox : Platform::Pc;
  settings.simpleGmd = (data[0] & 2) != 0;
  RemoveFile("f.txt");
  ExportAndWrite(ExportGmdText, {"", "f", "gmd", data + 1, size - 1, ConvertOptionsOf(settings)}, log);

  std::vector<uint8_t> text;
  if (ReadWholeFile("f.txt", text)) {
    std::vector<uint8_t> image;
    Diagnostics messages;
    ParseGmdText(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), settings.platform, "f.txt",
                 messages, image);
    messages.Print(log);
    // A simple-form text has no GMD heading and is refused before anything is built; a
    // full one always builds an image.
    if (!settings.simpleGmd && image.size() < 48) std::abort();
  }
  return 0;
}
