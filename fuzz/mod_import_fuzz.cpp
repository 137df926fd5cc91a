// MOD patching: the first two bytes give the length of the MOD image that follows; the
// rest is the text, tried raw and behind a valid first line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/fs.h"
#include "convert/mod.h"
#include "fuzz/fuzz_support.h"
#include "tests/table_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  RunOptions settings;
  FuzzConsoleSink sink;
  Log log(sink);
  EnterFuzzScratch("mod-import");
  if (size < 2) return 0;
  const std::size_t wanted = std::size_t(data[0]) | std::size_t(data[1]) << 8;
  const std::size_t imageSize = wanted < size - 2 ? wanted : size - 2;
  const uint8_t* image = data + 2;
  const std::string text(reinterpret_cast<const char*>(image + imageSize), size - 2 - imageSize);
  for (const std::string& candidate : {text, "MOD (v1)\r\n" + text}) {
    ReplaceFileContents("m.mod", image, imageSize);
    ReplaceFileContents("m.mod.txt", candidate.data(), candidate.size());
    ImportThroughRow(log, settings, "MOD", "", "m.mod");
  }
  RemoveFile("m.mod.txt");
  RemoveFile("m.mod");
  return 0;
}
