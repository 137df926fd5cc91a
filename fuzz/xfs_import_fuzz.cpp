// libFuzzer target for the XFS import. The input is a text dump and an XML form separated by
// the first NUL byte; a file the import writes is exported again.
// Runs in a scratch folder; when the corpus folder is empty, the shared seed texts are
// written into it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  for (const XfsSeedText& seed : XfsSeedTexts()) {
    std::string input = seed.dump;
    input += '\0';
    input += seed.xml;
    if (!ReplaceFileContents((corpus / seed.name).string(), input.data(), input.size()))
      FailXfsFuzz("cannot write a seed");
  }
}

std::string ReadXml() {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile("f.xfs.xml", bytes)) FailXfsFuzz("the exported XML cannot be read");
  return std::string(bytes.begin(), bytes.end());
}

// What the export wrote of an imported file imports again, and that file exports to the
// same XML: whatever the edited texts held, the file took values its XML says back.
void CheckExportReimportsToItself(const RunOptions& settings, Log& log) {
  const std::string xml = ReadXml();
  if (!ImportThroughRow(log, settings, "XFS", "", "f.xfs"))
    FailXfsFuzz("the XML exported from an imported file does not import: " + FuzzConsole());
  std::vector<uint8_t> file;
  if (!ReadWholeFile("f.xfs", file)) FailXfsFuzz("the written file cannot be read");
  if (!ExportAndWrite(ExportXfsFiles, {".", "f", "xfs", file.data(), file.size(), ConvertOptionsOf(settings)}, log))
    FailXfsFuzz("a file imported from an exported XML does not export");
  if (ReadXml() != xml) FailXfsFuzz("an imported file exports to another XML than the one it came from");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::filesystem::path corpus = FirstCorpusFolder(*argc, *argv);
  EnterFuzzScratch("xfs-import");
  if (NeedsSeeds(corpus)) WriteSeeds(corpus);
  FuzzConsole().clear();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  RunOptions settings;
  FuzzConsoleSink sink;
  Log log(sink);
  const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const std::size_t dumpSize = split ? std::size_t(split - data) : size;
  ReplaceFileContents("f.xfs.txt", data, dumpSize);
  ReplaceFileContents("f.xfs.xml", data + dumpSize + (split ? 1 : 0), size - dumpSize - (split ? 1 : 0));
  if (ImportThroughRow(log, settings, "XFS", "", "f.xfs")) {
    std::vector<uint8_t> file;
    if (!ReadWholeFile("f.xfs", file)) FailXfsFuzz("the written file cannot be read");
    FuzzConsole().clear();
    if (ExportAndWrite(ExportXfsFiles, {".", "f", "xfs", file.data(), file.size(), ConvertOptionsOf(settings)}, log))
      CheckExportReimportsToItself(settings, log);
    CheckXfsConsistent();
  }
  RemoveXfsOutputs();
  FuzzConsole().clear();
  return 0;
}
