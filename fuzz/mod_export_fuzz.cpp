// MOD export of arbitrary data.
#include <cstddef>
#include <cstdint>

#include "common/fs.h"
#include "convert/mod.h"
#include "formats/conversion_writer.h"
#include "fuzz/fuzz_support.h"

// Runs the MOD export once on the whole input, then removes the text it may have written, because
// the scratch folder is kept between calls.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  RunOptions settings;
  FuzzConsoleSink sink;
  Log log(sink);
  EnterFuzzScratch("mod-export");
  ExportAndWrite(ExportModText, {"f", "n", "mod", data, size, ConvertOptionsOf(settings)}, log);
  RemoveFile("f\\n.mod.txt");
  return 0;
}
