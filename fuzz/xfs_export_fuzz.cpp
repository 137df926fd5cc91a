// libFuzzer target for the XFS export. The input is an XFS file; when the export writes its
// dump and XML, they go through the import, and a rebuilt file is exported again.
// Runs in a scratch folder; when the corpus folder is empty, files made from the shared
// seed texts are written into it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/fs.h"
#include "common/log.h"
#include "convert/xfs_export.h"
#include "convert/xfs_import.h"
#include "formats/conversion_writer.h"
#include "fuzz/xfs_fuzz_support.h"
#include "tests/table_import.h"

namespace fs = std::filesystem;

namespace {

void WriteSeeds(const fs::path& corpus) {
  RunOptions settings;
  FuzzConsoleSink sink;
  Log log(sink);
  for (const XfsSeedText& seed : XfsSeedTexts()) {
    ReplaceFileContents("f.xfs.txt", seed.dump.data(), seed.dump.size());
    ReplaceFileContents("f.xfs.xml", seed.xml.data(), seed.xml.size());
    std::vector<uint8_t> file;
    if (!ImportThroughRow(log, settings, "XFS", "", "f.xfs") || !ReadWholeFile("f.xfs", file))
      FailXfsFuzz("seed " + seed.name + " did not import");
    // The export reads versions 6, 15 and 265 only; the others still make useful seeds.
    ReplaceFileContents((corpus / seed.name).string(), file.data(), file.size());
  }
  RemoveXfsOutputs();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::filesystem::path corpus = FirstCorpusFolder(*argc, *argv);
  EnterFuzzScratch("xfs-export");
  if (NeedsSeeds(corpus)) WriteSeeds(corpus);
  FuzzConsole().clear();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  RunOptions settings;
  FuzzConsoleSink sink;
  Log log(sink);
  // A copy of exactly the input's length, so that any read past it is caught.
  const std::vector<uint8_t> input(data, data + size);
  ExportAndWrite(ExportXfsFiles, {".", "f", "xfs", input.data(), input.size(), ConvertOptionsOf(settings)}, log);
  if (IsRegularFile("f.xfs.xml") && ImportThroughRow(log, settings, "XFS", "", "f.xfs")) {
    std::vector<uint8_t> rebuilt;
    if (!ReadWholeFile("f.xfs", rebuilt)) FailXfsFuzz("the rebuilt file cannot be read");
    FuzzConsole().clear();
    ExportAndWrite(ExportXfsFiles, {".", "f", "xfs", rebuilt.data(), rebuilt.size(), ConvertOptionsOf(settings)}, log);
    CheckXfsConsistent();
  }
  RemoveXfsOutputs();
  FuzzConsole().clear();
  return 0;
}
