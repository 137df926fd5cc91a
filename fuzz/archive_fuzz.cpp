// libFuzzer target for reading, listing and extracting archives.
//
// The first two input bytes pick the command line and the traps, the rest is the archive.
// Every run happens in a scratch folder that sits at the bottom of a chain of guard folders;
// after each run the target checks that nothing appeared anywhere in the chain but the
// files a run may write, so that an entry path escaping its output folder is reported as a
// crash. Links planted before each run, in the output folder and at the names the run will
// write (planted_names.h), lead into the guard folder above the run folder, so that a write
// through one shows there too: a file appears, or the guard's kept file changes. FIFOs
// planted at such names show whether a run opened one for writing. Every line of an order file
// written must name a plain file inside the output folder. An extraction is run twice: the
// second finds every file as it would write it and changes nothing.
// When the corpus folder given on the command line is empty, a few valid archives are
// written into it as seeds.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/brindle.h"
#include "arc/container.h"
#include "arc/entry_paths.h"
#include "common/bytes.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/settings.h"
#include "engine/extract.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/planted_names.h"

namespace fs = std::filesystem;

namespace {

// Deeper than the most ".." components a 64-byte entry path can hold.
constexpr int kGuardDepth = 24;
constexpr const char* kGuardName = "g";
constexpr const char* kRunFolderName = "run";
// In the guard folder above the run folder: links lead to the one, which must keep its
// bytes, and to the other, which must never appear.
constexpr const char* kKeptName = "kept";
constexpr const char* kAbsentName = "victim";
constexpr std::string_view kKeptBytes = "the guard folder's file, never to be written\n";
// Planting at the names of more entries adds little but time.
constexpr std::size_t kMostEntriesPlanted = 8;

// The bits of the first input byte.
enum OptionBit : uint8_t {
  kList = 1,
  kFileOrderText = 2,
  kAlwaysCompress = 4,
  kStageRename = 8,    // "-re5 -tostage 402" instead of "-re6"
  kPlatformShift = 4,  // two bits: -3ds, none (pc, or the console the streams show), -ps3, -xbox
  kNoExtractDir = 64,  // the archive lies in a subfolder, which is then the output folder
  kNoGame = 128,
};

// The bits of the second input byte.
enum TrapBit : uint8_t {
  kTex = 1,
  kGmd = 2,
  kXfs = 4,
  kOtherConversions = 8,  // -lot -mod -pla, and the variants -renameconvtex -simplegmd
  kTrapFinalNames = 16,   // final names too; without, the run's writes all succeed and go on to the conversions
  kTrapSeedShift = 5,     // three bits seed the choice of trap per name
};

fs::path scratchRoot;
fs::path runFolder;
std::string consoleText;
TextConsole console(consoleText);
std::vector<PlantedFifo> plantedFifos;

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

void CheckKeptFileUnchanged() {
  const fs::path kept = runFolder.parent_path() / kKeptName;
  if (!fs::is_regular_file(fs::symlink_status(kept)) ||
      !FileHolds(kept.string(), reinterpret_cast<const uint8_t*>(kKeptBytes.data()), kKeptBytes.size()))
    Fail("the guard folder's kept file was changed");
}

// Every guard folder must hold only the next one (the one above the run folder its kept
// file too, unchanged), the run folder only what a run writes.
void CheckNothingEscaped(const std::set<std::string>& allowedInRunFolder) {
  fs::path level = scratchRoot;
  for (int i = 0; i < kGuardDepth; ++i) {
    const std::set<std::string> names = NamesIn(level);
    const bool aboveRunFolder = i + 1 == kGuardDepth;
    const std::string next = aboveRunFolder ? kRunFolderName : kGuardName;
    const std::set<std::string> expected =
        aboveRunFolder ? std::set<std::string>{next, kKeptName} : std::set<std::string>{next};
    if (names != expected) Fail("a file was written outside the run folder in " + level.string());
    level /= next;
  }
  CheckKeptFileUnchanged();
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
    fs::create_symlink(runFolder.parent_path() / kAbsentName, outputFolder / "sound" / name, error);
    if (error) Fail("cannot plant a file link: " + error.message());
  }
}

void CheckOrderLines(const fs::path& orderFile, const fs::path& outputFolder) {
  std::vector<uint8_t> bytes;
  // A trap planted at the order file is left there by a run that refused it.
  if (!fs::is_regular_file(fs::symlink_status(orderFile)) || !ReadWholeFile(orderFile.string(), bytes, Links::Refuse))
    return;
  const std::string text(bytes.begin(), bytes.end());
  for (std::size_t start = 0, end; start < text.size(); start = end + 2) {
    end = text.find("\r\n", start);
    if (end == std::string::npos) Fail("an order line without its CR LF");
    const std::string line = text.substr(start, end - start);
    if (!IsContainedEntryPath(line) || HasControlCharacter(line)) Fail("an order line leaves its folder: " + line);
    if (!fs::is_regular_file(fs::symlink_status(outputFolder / NativeEntryPath(line))))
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

void WriteSeed(const fs::path& corpus, const std::string& name, uint8_t options, uint8_t traps,
               const std::vector<uint8_t>& archive) {
  std::vector<uint8_t> seed{options, traps};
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
  RunBrindle({"-c", "-ps3", "-re5", "seed"}, {}, console);
  const std::vector<uint8_t> ps3 = ReadFileBytes(runFolder / "seed.arc");
  EmptyRunFolder();

  const std::vector<uint8_t> pc = CompactPcArchive();
  std::vector<uint8_t> sfh(kSfhPrefixSize, 0);
  std::memcpy(sfh.data(), "\0SFH", 4);
  sfh.insert(sfh.end(), pc.begin(), pc.end());
  std::vector<uint8_t> empty(kArcHeaderSize);
  EncodeArcHeader(empty.data(), Platform::Pc, 17, 0);

  const uint8_t everyConversion = kTex | kGmd | kXfs | kOtherConversions;
  WriteSeed(corpus, "ps3-extract-convert", 2 << kPlatformShift, everyConversion, ps3);
  WriteSeed(corpus, "ps3-extract-convert-trap-finals", 2 << kPlatformShift,
            everyConversion | kTrapFinalNames | 3 << kTrapSeedShift, ps3);
  WriteSeed(corpus, "ps3-list-stage", kList | kStageRename | 2 << kPlatformShift, 0, ps3);
  WriteSeed(corpus, "ps3-told-by-its-streams", 1 << kPlatformShift, 0, ps3);
  WriteSeed(corpus, "pc-extract-txt", kFileOrderText | 1 << kPlatformShift, 0, pc);
  WriteSeed(corpus, "pc-stage-txt-trap-finals", kFileOrderText | kStageRename | 1 << kPlatformShift,
            kTrapFinalNames | 1 << kTrapSeedShift, pc);
  WriteSeed(corpus, "pc-alwayscomp-noextractdir", kAlwaysCompress | kNoExtractDir | kNoGame | 1 << kPlatformShift, 0,
            pc);
  WriteSeed(corpus, "3ds-extract", 0, 0, ThreeDsArchive());
  WriteSeed(corpus, "pc-as-xbox", 3 << kPlatformShift, 0, pc);
  WriteSeed(corpus, "sfh-extract", 1 << kPlatformShift, 0, sfh);
  WriteSeed(corpus, "empty-list", kList, 0, empty);
}

std::vector<std::string> CommandFor(uint8_t options, uint8_t traps) {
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
  static const char* const platforms[] = {"-3ds", nullptr, "-ps3", "-xbox"};
  if (const char* platform = platforms[(options >> kPlatformShift) & 3]) arguments.push_back(platform);
  if (traps & kTex) arguments.push_back("-tex");
  if (traps & kGmd) arguments.push_back("-gmd");
  if (traps & kXfs) arguments.push_back("-xfs");
  if (traps & kOtherConversions)
    arguments.insert(arguments.end(), {"-lot", "-mod", "-pla", "-renameconvtex", "-simplegmd"});
  return arguments;
}

// Where a run reads and writes, and what it may leave in the run folder.
struct RunFolderLayout {
  fs::path archivePath, outputFolder, orderFile;
  std::set<std::string> allowed;
};

// Either way the output folder is a direct child of the run folder. Adds the archive's name
// to the arguments.
RunFolderLayout LayoutFor(uint8_t options, std::vector<std::string>& arguments) {
  RunFolderLayout layout;
  layout.allowed.insert("log.txt");
  const bool stageRenamed = (options & kStageRename) && !(options & kNoGame);
  if (options & kNoExtractDir) {
    layout.archivePath = runFolder / "x" / "s401.arc";
    layout.outputFolder = runFolder / "x";
    layout.orderFile = runFolder / "x" / "s401.arc.txt";
    arguments.insert(arguments.end(), {"-noextractdir", "x\\s401.arc"});
    fs::create_directory(runFolder / "x");
    layout.allowed.insert("x");
  } else {
    layout.archivePath = runFolder / "s401.arc";
    layout.outputFolder = runFolder / (stageRenamed ? "s402" : "s401");
    layout.orderFile = runFolder / (stageRenamed ? "s402.arc.txt" : "s401.arc.txt");
    arguments.push_back("s401.arc");
    layout.allowed.insert({"s401.arc", "s401", "s402", "s401.arc.txt", "s402.arc.txt", "s401.arc.verbose.txt"});
  }
  return layout;
}

// The names the run may write: log.txt, the order file, the listing, the folder's record,
// and the files of the first entries, each with its temporary name.
std::vector<NameToPlant> NamesTheRunWrites(const std::vector<std::string>& arguments, const RunFolderLayout& layout) {
  std::vector<NameToPlant> names;
  for (const fs::path& file :
       {runFolder / "log.txt", layout.orderFile, fs::path(layout.archivePath.string() + ".verbose.txt"),
        layout.outputFolder / ".brindle"})
    AddWithTemporaryName(file, names);
  const std::vector<ArcEntry> table = EntriesAsTheRunNamesThem(arguments, layout.archivePath);
  for (std::size_t i = 0; i < table.size() && i < kMostEntriesPlanted; ++i) {
    fs::path baseName;
    if (PlantableBaseName(layout.outputFolder, table[i].path, baseName))
      AddEntryNames(baseName, table[i].namePart, names);
  }
  return names;
}

// Plants a trap at each name (at final names only when the input asks); gives the names
// planted in the run folder itself, where they may stay.
std::set<std::string> PlantTraps(const std::vector<NameToPlant>& names, uint8_t traps) {
  const fs::path kept = runFolder.parent_path() / kKeptName, absent = runFolder.parent_path() / kAbsentName;
  TrapPicker picker(traps >> kTrapSeedShift);
  std::set<std::string> inRunFolder;
  for (const NameToPlant& name : names) {
    // Drawn for every name, so that a name's trap does not depend on the final-names bit.
    const Trap trap = picker.Next();
    if (name.final && !(traps & kTrapFinalNames)) continue;
    if (PlantTrap(trap, name.path, kept, absent, plantedFifos) && name.path.parent_path() == runFolder)
      inRunFolder.insert(name.path.filename().string());
  }
  return inRunFolder;
}

// What the output folder holds but the order file, by path: each plain file's bytes and
// time, and the type of anything else (never opened).
using FolderSnapshot = std::map<std::string, std::pair<std::vector<uint8_t>, fs::file_time_type>>;
FolderSnapshot SnapshotOf(const RunFolderLayout& layout) {
  FolderSnapshot snapshot;
  std::error_code error;
  for (fs::recursive_directory_iterator it(layout.outputFolder, error), end; !error && it != end; it.increment(error)) {
    if (it->path() == layout.orderFile) continue;
    const fs::file_status status = fs::symlink_status(it->path(), error);
    auto& [bytes, time] = snapshot[it->path().string()];
    if (!fs::is_regular_file(status)) {
      bytes.push_back(uint8_t(status.type()));
      continue;
    }
    if (!ReadWholeFile(it->path().string(), bytes, Links::Refuse)) Fail("cannot read " + it->path().string());
    time = fs::last_write_time(it->path(), error);
  }
  return snapshot;
}

void CheckNoFifoOpenedForWriting() {
  if (const PlantedFifo* fifo = FifoOpenedForWriting(plantedFifos))
    Fail("the FIFO at " + fifo->path.string() + " was opened for writing");
}

// Extracting the archive again over what the first run wrote finds every file as it would
// write it: nothing is kept, written again or changed, and the traps hold as before.
void CheckExtractingAgainChangesNothing(const std::vector<std::string>& arguments, const RunFolderLayout& layout,
                                        const std::set<std::string>& allowed) {
  const FolderSnapshot before = SnapshotOf(layout);
  RunBrindle(arguments, {}, console);
  if (consoleText.find("Kept ") != std::string::npos) Fail("extracting again kept a file of the first run");
  consoleText.clear();
  CheckNothingEscaped(allowed);
  CheckNoFifoOpenedForWriting();
  if (SnapshotOf(layout) != before) Fail("extracting again changed the output folder");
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
  WriteFileBytes(runFolder.parent_path() / kKeptName, reinterpret_cast<const uint8_t*>(kKeptBytes.data()),
                 kKeptBytes.size());

  const fs::path corpus = FirstCorpusFolder(*argc, *argv);
  fs::current_path(runFolder);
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
  if (size < 2) return 0;
  const uint8_t options = data[0], traps = data[1];
  std::vector<std::string> arguments = CommandFor(options, traps);
  const RunFolderLayout layout = LayoutFor(options, arguments);
  WriteFileBytes(layout.archivePath, data + 2, size - 2);
  PlantLinks(layout.outputFolder);
  std::set<std::string> allowed = layout.allowed;
  allowed.merge(PlantTraps(NamesTheRunWrites(arguments, layout), traps));

  RunBrindle(arguments, {}, console);
  consoleText.clear();
  CheckNothingEscaped(allowed);
  CheckNoFifoOpenedForWriting();
  if (!(options & kList)) CheckExtractingAgainChangesNothing(arguments, layout, allowed);
  CloseFifoReaders(plantedFifos);
  CheckOrderLines(layout.orderFile, layout.outputFolder);
  EmptyRunFolder();
  return 0;
}
