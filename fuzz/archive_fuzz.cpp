// libFuzzer target for reading, listing and extracting archives.
//
// The first input byte picks the command line, the rest is the archive. Every run happens
// in a scratch folder that sits at the bottom of a chain of guard folders; after each run
// the target checks that nothing appeared anywhere in the chain but the files a run may
// write, so that an entry path escaping its output folder is reported as a crash.
// Links planted in the output folder before each run lead into the guard folder above the
// run folder, so that a write through one shows there too. Every line of an order file
// written must name a plain file inside the output folder.
// When the corpus folder given on the command line is empty, a few valid archives are
// written into it as seeds.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/brindle.h"
#include "archive/container.h"
#include "archive/extract.h"
#include "common/bytes.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/settings.h"
#include "fuzz/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

// Deeper than the most ".." components a 64-byte entry path can hold.
constexpr int kGuardDepth = 24;
constexpr const char* kGuardName = "g";
constexpr const char* kRunFolderName = "run";

// The bits of the first input byte.
enum OptionBit : uint8_t {
  kList = 1,
  kFileOrderText = 2,
  kAlwaysCompress = 4,
  kStageRename = 8,    // "-re5 -tostage 402" instead of "-re6"
  kPlatformShift = 4,  // two bits: -3ds, -pc, -ps3, -xbox
  kNoExtractDir = 64,  // the archive lies in a subfolder, which is then the output folder
  kNoGame = 128,
};

fs::path scratchRoot;
fs::path runFolder;
std::string consoleText;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "archive_fuzz: %s\n", message.c_str());
  std::abort();
}

std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.insert(it->path().filename().string());
  if (error) Fail("cannot list " + folder.string() + ": " + error.message());
  return names;
}

// Every guard folder must hold only the next one, the run folder only what a run writes.
void CheckNothingEscaped(const std::set<std::string>& allowedInRunFolder) {
  fs::path level = scratchRoot;
  for (int i = 0; i < kGuardDepth; ++i) {
    const std::set<std::string> names = NamesIn(level);
    const std::string expected = i + 1 < kGuardDepth ? kGuardName : kRunFolderName;
    if (names != std::set<std::string>{expected})
      Fail("a file was written outside the run folder in " + level.string());
    level /= expected;
  }
  for (const std::string& name : NamesIn(runFolder))
    if (!allowedInRunFolder.count(name)) Fail("unexpected file in the run folder: " + name);
}

// A folder link where the seeds' "chr" entries go, and a dangling file link where the
// 3DS seed's entry goes.
void PlantLinks(const fs::path& outputFolder) {
  std::error_code error;
  fs::create_directories(outputFolder / "sound", error);
  fs::create_directory_symlink(runFolder.parent_path(), outputFolder / "chr", error);
  if (error) Fail("cannot plant a folder link: " + error.message());
  for (const char* name : {"se01.tex", "se01.241F5DEB"}) {
    fs::create_symlink(runFolder.parent_path() / "victim", outputFolder / "sound" / name, error);
    if (error) Fail("cannot plant a file link: " + error.message());
  }
}

void CheckOrderLines(const fs::path& orderFile, const fs::path& outputFolder) {
  std::vector<uint8_t> bytes;
  if (!fs::exists(orderFile) || !ReadWholeFile(orderFile.string(), bytes)) return;
  const std::string text(bytes.begin(), bytes.end());
  for (std::size_t start = 0, end; start < text.size(); start = end + 2) {
    end = text.find("\r\n", start);
    if (end == std::string::npos) Fail("an order line without its CR LF");
    const std::string line = text.substr(start, end - start);
    if (!IsContainedEntryPath(line) || HasControlCharacter(line)) Fail("an order line leaves its folder: " + line);
    std::string native = line;
    for (char& c : native)
      if (c == '\\') c = '/';
    if (!fs::is_regular_file(fs::symlink_status(outputFolder / native)))
      Fail("an order line names no file written: " + line);
  }
}

void EmptyRunFolder() {
  std::error_code error;
  for (const std::string& name : NamesIn(runFolder)) fs::remove_all(runFolder / name, error);
}

void WriteFileBytes(const fs::path& path, const uint8_t* data, std::size_t size) {
  if (!ReplaceFileContents(path.string(), data, size)) Fail("cannot write " + path.string());
}

// A compact little-endian archive (data right after the table) built by hand, so that
// the seeds stay small; one raw entry and one zlib entry.
std::vector<uint8_t> CompactPcArchive() {
  const std::string raw = "plain text entry\r\n";
  const std::string text(600, 'z');
  std::vector<uint8_t> packed(compressBound(text.size()));
  uLongf packedSize = packed.size();
  compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()), text.size(), 6);
  packed.resize(packedSize);

  const uint32_t dataStart = kArcHeaderSize + 2 * kArcRecordSize;
  std::vector<uint8_t> archive(dataStart);
  EncodeArcHeader(archive.data(), Platform::Pc, 17, 2);
  EncodeArcRecord(archive.data() + kArcHeaderSize, "stage\\s401\\s401_lot", 0x15302EF4, uint32_t(raw.size()),
                  uint32_t(raw.size()), dataStart, Platform::Pc);
  EncodeArcRecord(archive.data() + kArcHeaderSize + kArcRecordSize, "chr\\pl0000", 0x241F5DEB, uint32_t(packed.size()),
                  uint32_t(text.size()), dataStart + uint32_t(raw.size()), Platform::Pc);
  archive.insert(archive.end(), raw.begin(), raw.end());
  archive.insert(archive.end(), packed.begin(), packed.end());
  return archive;
}

// The layout the reader expects for 3DS: little-endian header, four more bytes, then a
// big-endian table.
std::vector<uint8_t> ThreeDsArchive() {
  const std::string raw = "3ds entry";
  const uint32_t dataStart = kArcHeaderSize + 4 + kArcRecordSize;
  std::vector<uint8_t> archive(dataStart);
  EncodeArcHeader(archive.data(), Platform::Pc, 17, 1);
  EncodeArcRecord(archive.data() + kArcHeaderSize + 4, "sound\\se01", 0x241F5DEB, uint32_t(raw.size()),
                  uint32_t(raw.size()), dataStart, Platform::Ps3);
  archive.insert(archive.end(), raw.begin(), raw.end());
  return archive;
}

void WriteSeed(const fs::path& corpus, const std::string& name, uint8_t options, const std::vector<uint8_t>& archive) {
  std::vector<uint8_t> seed{options};
  seed.insert(seed.end(), archive.begin(), archive.end());
  WriteFileBytes(corpus / name, seed.data(), seed.size());
}

std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path.string(), bytes)) Fail("cannot read " + path.string());
  return bytes;
}

// Seeds packed by the program itself (PS3: big-endian and unpadded) and built by hand.
void WriteSeeds(const fs::path& corpus) {
  const fs::path folder = runFolder / "seed";
  fs::create_directories(folder / "stage" / "s401");
  const std::string lot = "lot\0\0\0\0\0" + std::string(40, 'L');
  WriteFileBytes(folder / "stage" / "s401" / "s401_lot.lot", reinterpret_cast<const uint8_t*>(lot.data()), lot.size());
  const std::string text(300, 'a');
  WriteFileBytes(folder / "readme.gmd", reinterpret_cast<const uint8_t*>(text.data()), text.size());
  WriteFileBytes(folder / "tiny.tex", reinterpret_cast<const uint8_t*>("TEX"), 3);
  RunBrindle({"-c", "-ps3", "-re5", "seed"});
  const std::vector<uint8_t> ps3 = ReadFileBytes(runFolder / "seed.arc");
  EmptyRunFolder();

  const std::vector<uint8_t> pc = CompactPcArchive();
  std::vector<uint8_t> sfh(kSfhPrefixSize, 0);
  std::memcpy(sfh.data(), "\0SFH", 4);
  sfh.insert(sfh.end(), pc.begin(), pc.end());
  std::vector<uint8_t> empty(kArcHeaderSize);
  EncodeArcHeader(empty.data(), Platform::Pc, 17, 0);

  WriteSeed(corpus, "ps3-extract", 2 << kPlatformShift, ps3);
  WriteSeed(corpus, "ps3-list-stage", kList | kStageRename | 2 << kPlatformShift, ps3);
  WriteSeed(corpus, "pc-extract-txt", kFileOrderText | 1 << kPlatformShift, pc);
  WriteSeed(corpus, "pc-stage-txt", kFileOrderText | kStageRename | 1 << kPlatformShift, pc);
  WriteSeed(corpus, "pc-alwayscomp-noextractdir", kAlwaysCompress | kNoExtractDir | kNoGame | 1 << kPlatformShift, pc);
  WriteSeed(corpus, "3ds-extract", 0, ThreeDsArchive());
  WriteSeed(corpus, "pc-as-xbox", 3 << kPlatformShift, pc);
  WriteSeed(corpus, "sfh-extract", 1 << kPlatformShift, sfh);
  WriteSeed(corpus, "empty-list", kList, empty);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // A fresh folder of our own: create_directory fails on one that exists already.
  std::random_device random;
  for (int attempt = 0; scratchRoot.empty(); ++attempt) {
    if (attempt == 100) Fail("cannot create a scratch folder");
    const fs::path candidate = fs::temp_directory_path() / ("brindle-archive-fuzz-" + std::to_string(random()));
    std::error_code error;
    if (fs::create_directory(candidate, error)) scratchRoot = candidate;
  }
  runFolder = scratchRoot;
  for (int i = 1; i < kGuardDepth; ++i) runFolder /= kGuardName;
  runFolder /= kRunFolderName;
  fs::create_directories(runFolder);

  const fs::path corpus = FirstCorpusFolder(*argc, *argv);
  fs::current_path(runFolder);
  CaptureConsole(&consoleText);
  if (NeedsSeeds(corpus)) WriteSeeds(corpus);
  consoleText.clear();
  std::atexit([] {
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
    fs::remove_all(scratchRoot, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];

  std::vector<std::string> arguments{options & kList ? "-l" : "-x"};
  if (options & kFileOrderText) arguments.push_back("-txt");
  if (options & kAlwaysCompress) arguments.push_back("-alwayscomp");
  if (!(options & kNoGame)) {
    if (options & kStageRename) {
      arguments.insert(arguments.end(), {"-re5", "-tostage", "402"});
    } else {
      arguments.push_back("-re6");
    }
  }
  static const char* const platforms[] = {"-3ds", "-pc", "-ps3", "-xbox"};
  arguments.push_back(platforms[(options >> kPlatformShift) & 3]);

  // Either way the output folder is a direct child of the run folder.
  std::set<std::string> allowed{"log.txt"};
  std::string archiveName = "s401.arc";
  const bool stageRenamed = (options & kStageRename) && !(options & kNoGame);
  fs::path outputFolder = runFolder / (stageRenamed ? "s402" : "s401");
  fs::path orderFile = runFolder / (stageRenamed ? "s402.arc.txt" : "s401.arc.txt");
  if (options & kNoExtractDir) {
    outputFolder = runFolder / "x";
    orderFile = runFolder / "x" / "s401.arc.txt";
    arguments.push_back("-noextractdir");
    fs::create_directory(runFolder / "x");
    archiveName = "x\\s401.arc";
    allowed.insert("x");
  } else {
    allowed.insert({"s401.arc", "s401", "s402", "s401.arc.txt", "s402.arc.txt", "s401.arc.verbose.txt"});
  }
  WriteFileBytes(runFolder / (options & kNoExtractDir ? "x/s401.arc" : "s401.arc"), data + 1, size - 1);
  arguments.push_back(archiveName);
  PlantLinks(outputFolder);

  RunBrindle(arguments);
  consoleText.clear();
  CheckNothingEscaped(allowed);
  CheckOrderLines(orderFile, outputFolder);
  EmptyRunFolder();
  return 0;
}
