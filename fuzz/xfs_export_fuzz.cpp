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
#include "fuzz/xfs_fuzz_seeds.h"

namespace fs = std::filesystem;

namespace {

fs::path scratch;
std::string consoleText;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "xfs_export_fuzz: %s\n", message.c_str());
  std::abort();
}

// A file the import wrote must read back without damage; only the limits on counts and
// nesting (which the import does not apply) may refuse it.
void CheckConsistent() {
  for (const char* damage : {"out of range", "Invalid struct", "Unsupported"})
    if (consoleText.find(damage) != std::string::npos) Fail("the import wrote a damaged file: " + consoleText);
}

void RemoveOutputs() {
  std::error_code error;
  for (const char* name : {"f.xfs", "f.xfs.txt", "f.xfs.xml"}) fs::remove(name, error);
}

void WriteSeeds(const fs::path& corpus) {
  for (const XfsSeedText& seed : XfsSeedTexts()) {
    WriteWholeFile("f.xfs.txt", seed.dump.data(), seed.dump.size());
    WriteWholeFile("f.xfs.xml", seed.xml.data(), seed.xml.size());
    std::vector<uint8_t> file;
    if (!RecreateXfsFromXml("f.xfs") || !ReadWholeFile("f.xfs", file)) Fail("seed " + seed.name + " did not import");
    // The export reads versions 6, 15 and 265 only; the others still make useful seeds.
    WriteWholeFile((corpus / seed.name).string(), file.data(), file.size());
  }
  RemoveOutputs();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::string pattern = (fs::temp_directory_path() / "brindle-xfs-export-XXXXXX").string();
  if (!mkdtemp(pattern.data())) Fail("cannot create a scratch folder");
  scratch = pattern;
  fs::path corpus;
  for (int i = 1; i < *argc; ++i)
    if ((*argv)[i][0] != '-') {
      corpus = fs::absolute((*argv)[i]);
      break;
    }
  fs::current_path(scratch);
  CaptureConsole(&consoleText);
  std::error_code error;
  if (!corpus.empty() && fs::is_directory(corpus) && fs::is_empty(corpus, error)) WriteSeeds(corpus);
  consoleText.clear();
  std::atexit([] {
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
    fs::remove_all(scratch, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // A copy of exactly the input's length, so that any read past it is caught.
  const std::vector<uint8_t> input(data, data + size);
  ExportXfs("f", "xfs", ".", input.data(), input.size());
  if (IsRegularFile("f.xfs.xml") && RecreateXfsFromXml("f.xfs")) {
    std::vector<uint8_t> rebuilt;
    if (!ReadWholeFile("f.xfs", rebuilt)) Fail("the rebuilt file cannot be read");
    consoleText.clear();
    ExportXfs("f", "xfs", ".", rebuilt.data(), rebuilt.size());
    CheckConsistent();
  }
  RemoveOutputs();
  consoleText.clear();
  return 0;
}
