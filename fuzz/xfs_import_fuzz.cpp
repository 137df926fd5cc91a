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
#include "fuzz/xfs_fuzz_seeds.h"

namespace fs = std::filesystem;

namespace {

fs::path scratch;
std::string consoleText;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "xfs_import_fuzz: %s\n", message.c_str());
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
    std::string input = seed.dump;
    input += '\0';
    input += seed.xml;
    if (!WriteWholeFile((corpus / seed.name).string(), input.data(), input.size())) Fail("cannot write a seed");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::string pattern = (fs::temp_directory_path() / "brindle-xfs-import-XXXXXX").string();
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
  std::atexit([] {
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
    fs::remove_all(scratch, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const std::size_t dumpSize = split ? std::size_t(split - data) : size;
  WriteWholeFile("f.xfs.txt", data, dumpSize);
  WriteWholeFile("f.xfs.xml", data + dumpSize + (split ? 1 : 0), size - dumpSize - (split ? 1 : 0));
  if (RecreateXfsFromXml("f.xfs")) {
    std::vector<uint8_t> file;
    if (!ReadWholeFile("f.xfs", file)) Fail("the written file cannot be read");
    consoleText.clear();
    ExportXfs("f", "xfs", ".", file.data(), file.size());
    CheckConsistent();
  }
  RemoveOutputs();
  consoleText.clear();
  return 0;
}
