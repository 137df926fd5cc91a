// LOT export of arbitrary data, raw and behind the magic; a text that was written is
// read back by the import too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/fs.h"
#include "convert/lot.h"
#include "formats/conversion_writer.h"
#include "fuzz/fuzz_support.h"
#include "tests/table_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  RunOptions settings;
  FuzzConsoleSink sink;
  Log log(sink);
  EnterFuzzScratch("lot-export");
  ExportAndWrite(ExportLotText, {"f", "n", "lot", data, size, ConvertOptionsOf(settings)}, log);
  std::vector<uint8_t> lot = {'l', 'o', 't', 0};
  lot.insert(lot.end(), data, data + size);
  if (ExportAndWrite(ExportLotText, {"f", "n", "lot", lot.data(), lot.size(), ConvertOptionsOf(settings)}, log))
    ImportThroughRow(log, settings, "LOT", "", "f\\n.lot");
  RemoveFile("f\\n.lot.txt");
  RemoveFile("f\\n.lot");
  return 0;
}
