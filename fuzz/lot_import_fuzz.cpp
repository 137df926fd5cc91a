// LOT import of an arbitrary text, raw and behind a valid first line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/fs.h"
#include "convert/lot.h"
#include "fuzz/fuzz_support.h"
#include "tests/table_import.h"

// Runs the LOT import twice over the same two names, t.lot.txt and t.lot, replacing the text in
// between. Both are removed at the end because the scratch folder outlives the call and would
// carry them into the next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  RunOptions settings;
  FuzzConsoleSink sink;
  Log log(sink);
  EnterFuzzScratch("lot-import");
  ReplaceFileContents("t.lot.txt", data, size);
  ImportThroughRow(log, settings, "LOT", "", "t.lot");
  std::string text = "LOT (v1)\r\n";
  text.append(reinterpret_cast<const char*>(data), size);
  ReplaceFileContents("t.lot.txt", text.data(), text.size());
  ImportThroughRow(log, settings, "LOT", "", "t.lot");
  RemoveFile("t.lot.txt");
  RemoveFile("t.lot");
  return 0;
}
