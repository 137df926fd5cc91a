/*
 * Runs the packer and extractor end to end in scratch folders and checks what they leave behind:
 * archive bytes, extracted files, console lines and logs. Helpers build an input folder or
 * archive, a command then runs on it through RunCommand or as the real executable through
 * RunShell, and the results are read back from disk. Many tests run one input twice, with one
 * worker and with eight, or with and without "-fresh", and demand equal results. Packing folder p
 * writes over p.arc, so a test has to read or rename that archive before its next command.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#define XXH_INLINE_ALL
#include <xxhash.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "app/options.h"
#include "arc/entry_paths.h"
#include "arc/registry.h"
#include "arc/stage.h"
#include "arc/xmem_parameters.h"
#include "common/conversion_output.h"
#include "common/fs.h"
#include "common/portability.h"
#include "common/settings.h"
#include "convert/gmd.h"
#include "convert/lot.h"
#include "convert/mod.h"
#include "convert/xfs_import.h"
#include "engine/arc_file.h"
#include "engine/conversion.h"
#include "engine/create.h"
#include "engine/extract.h"
#include "engine/file_list.h"
#include "engine/folder_scan.h"
#include "formats/conversion_writer.h"
#include "tests/archive_builder.h"
#include "tests/console_lines.h"
#include "tests/folder_contents.h"
#include "tests/row_samples.h"
#include "tests/run_command.h"
#include "tests/stream_samples.h"
#include "tests/table_import.h"
#include "tests/test_support.h"
#include "tests/tex_builder.h"
#include "texture/dds_import.h"
#include "texture/tga_import.h"
#include "xmem/xmem.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------- workers

namespace {

// A folder of every kind of payload: empty, tiny, incompressible, long runs across XMem's
// 32 KB chunks, nested folders, and a GMD whose edited text is rebuilt when packing with
// "-gmd"; with its file-order text, which lists the files out of walk order.
void MakeWorkloadFolder(const fs::path& root) {
  // Collects the order lines while add writes the files. The files listed come to 51: two for each
  // of the 24 rounds, plus empty, one and words.gmd, which is the count the worker test looks for
  // in the console. words.txt is written without add, so it is neither listed nor part of that
  // count.
  std::vector<std::string> listed;
  auto add = [&](const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteBytes(root / Utf8Path(path), bytes);
    std::string backslashed = path;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    // Inserting at the front reverses the order of creation: the list opens with message\words.gmd
    // and ends with set0\random0.00000001. A packer that ignored the order text would therefore
    // give a different archive from one that follows it.
    listed.insert(listed.begin(), backslashed);
  };
  // The sizes grow with i. The random files run from 500 bytes to 69,523, and the runs from the 4
  // bytes of "tail" at i = 0 to 370,304 at i = 23. From i = 7 on (700 * 49 = 34,300) a run is
  // longer than 32,768 bytes and so crosses a chunk border. The seed i gives each random file its
  // own content, the same on every call.
  for (uint32_t i = 0; i < 24; ++i) {
    const std::string folder = "set" + std::to_string(i % 5) + (i % 3 ? "/deep/" : "/");
    add(folder + "random" + std::to_string(i) + ".00000001", RandomBytes(500 + 3001 * i, i));
    add(folder + "runs" + std::to_string(i) + ".241F5DEB", Bytes(std::string(700 * i * i, char('a' + i)) + "tail"));
  }
  add("empty.00000002", {});
  add("one.00000003", {7});
  std::vector<uint8_t> gmd;
  // The GMD is made from this text, while words.txt gets the same text with " Edited." after
  // TEXT0001. The two disagree from the start, so a pack with "-gmd" has something to rebuild.
  const std::string text = "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\nTEXT0000=Old words.\r\nTEXT0001=More.";
  Diagnostics messages;
  // A failed ASSERT returns from this helper alone, not from the test that called it; the folder
  // is then left without its GMD and without its order text.
  ASSERT_TRUE(ParseGmdText(text, Platform::Pc, "words.txt", messages, gmd));
  add("message/words.gmd", gmd);
  WriteText(root / "message/words.txt", text + " Edited.");
  std::string order;
  for (const std::string& path : listed) order += path + "\r\n";
  // The order text lies beside the folder and not in it: for root p it is p.arc.txt, the name a
  // pack of p with "-txt" reads.
  WriteText(root.string() + ".arc.txt", order);
}

// What one run leaves: the console text, the log, and the archive or the extracted files.
struct RunTrace {
  std::string console, log;
  std::vector<uint8_t> archive;
  // Pairs of path and content. The vector keeps the order FolderContents gives, so comparing two
  // traces compares names, bytes and order together.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
};

// Packs p, then extracts the result, with the same options and worker count for both commands, and
// gathers the output of both in one trace. makeFolder is called after the scratch folder exists
// because it writes to relative paths; each call thus starts from a newly made folder and sees
// nothing of an earlier run.
RunTrace PackAndExtract(const std::vector<std::string>& options, const std::string& workers,
                        const std::function<void()>& makeFolder) {
  ScratchFolder scratch;
  makeFolder();
  RunTrace trace;
  std::vector<std::string> pack = {"-c", "-j", workers};
  pack.insert(pack.end(), options.begin(), options.end());
  pack.push_back("p");
  trace.console = RunCommand(pack).console;
  trace.log = ReadText("log.txt");
  if (!fs::exists("p.arc")) {
    // ADD_FAILURE records the failure and lets the function go on to return a value; the ASSERT
    // macros can be used only where the function returns void. The early return keeps the rename
    // below from throwing on a missing file.
    ADD_FAILURE() << "no archive packed:\n" << trace.console;
    return trace;
  }
  trace.archive = ReadBytes("p.arc");
  // Extraction names its output folder after the archive. Under the name q.arc the files land in
  // q, an empty place, instead of being compared with the sources still lying in p.
  fs::rename("p.arc", "q.arc");
  std::vector<std::string> extract = {"-x", "-j", workers};
  extract.insert(extract.end(), options.begin(), options.end());
  extract.push_back("q.arc");
  trace.console += RunCommand(extract).console;
  trace.log += ReadText("log.txt");
  trace.files = FolderContents("q");
  // The order text that "-txt" makes lies beside q, out of reach of FolderContents("q"), so it is
  // added by hand. In the cases without "-txt" there is none to add.
  if (fs::exists("q.arc.txt")) trace.files.emplace_back("q.arc.txt", ReadBytes("q.arc.txt"));
  return trace;
}

}  // namespace

// Makes the same workload once for one worker and once for eight and compares everything the two
// runs leave. The checks on the first trace alone matter as well: without them two runs that
// failed in the same way would compare equal.
TEST(Workers, AnyWorkerCountPacksAndExtractsTheSameBytesAndLines) {
  const std::vector<std::vector<std::string>> cases = {
      {"-pc", "-dd", "-gmd"},      {"-pc", "-dd", "-gmd", "-txt"},   {"-pc", "-alwayscomp"},
      {"-ps3", "-nocomp", "-txt"}, {"-xbox", "-dd", "-gmd", "-txt"}, {"-xbox", "-alwayscomp"},
  };
  for (const std::vector<std::string>& options : cases) {
    std::string name;
    for (const std::string& option : options) name += option + " ";
    const auto make = [] { MakeWorkloadFolder("p"); };
    const RunTrace one = PackAndExtract(options, "1", make), eight = PackAndExtract(options, "8", make);
    EXPECT_TRUE(Contains(one.console, "p.arc created with 51 files.")) << name << one.console;
    EXPECT_TRUE(Contains(one.console, "Extracted ")) << name;
    // name is the options joined with blanks, so this asks whether the case converts GMD texts. In
    // the other cases words.gmd is packed as it lies and no such line is due.
    if (Contains(name, "-gmd")) {
      EXPECT_TRUE(Contains(one.console, "1 GMD files recreated from text files.\n")) << name;
    }
    EXPECT_EQ(one.console, eight.console) << name;
    EXPECT_EQ(one.log, eight.log) << name;
    // Comparing inside EXPECT_TRUE keeps a failure short: EXPECT_EQ would print the byte vectors
    // themselves, while the case's name says enough here.
    EXPECT_TRUE(one.archive == eight.archive) << name;
    EXPECT_TRUE(one.files == eight.files) << name;
  }
}

namespace {

// Makes ConvertingFolder's entries: writes the file and lists it.
struct ListedFolder {
  std::string order;
  // Takes paths that begin with "p/": substr(2) cuts those two characters off, as the order lines
  // are relative to the packed folder. "p/tex/t0.tex" is written to that path and listed as
  // "tex\t0.tex".
  void Add(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteBytes(Utf8Path(path), bytes);
    std::string backslashed = path.substr(2);
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    order += backslashed + "\r\n";
  }
  // The files an export wrote, listed in the order it wrote them.
  void AddExported(const FormatRow& row, const std::string& folder, const std::string& base,
                   const std::string& namePart, const std::vector<uint8_t>& resource, Platform platform) {
    ConvertOptions options;
    options.platform = platform;
    // The export only gets a pointer and a size for the resource, so the caller's bytes have to
    // live until the call returns. The temporaries passed in MakeConvertingFolder do, since they
    // last to the end of the whole statement.
    const ConversionResult result =
        row.exportFiles({folder, base, namePart, resource.data(), resource.size(), options});
    brindle::CollectingSink lines;
    Log log(lines);
    EXPECT_TRUE(WriteConversion(result, log));
    // The files are on disk already. Add reads one back and writes the same bytes again, which
    // changes nothing; what counts is the order line it appends. PathOf gives backslashes here,
    // hence the replacement before the path is used on disk.
    for (const ConvertedFile& file : result.files) {
      std::string path = result.PathOf(file);
      std::replace(path.begin(), path.end(), '\\', '/');
      Add(path, ReadBytes(Utf8Path(path)));
    }
  }
};

// An exported image with some pixels changed, so that its TEX must be rebuilt.
void EditImage(const std::string& path) {
  // Changes 48 bytes from the middle on, which leaves the start of the file, and with it the
  // header, as it was. The file needs at least 95 bytes: with 95 the loop runs from index 47 to
  // 94, the last one. A XOR with a value other than zero changes each byte it touches.
  std::vector<uint8_t> bytes = ReadBytes(path);
  for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 48; ++i) bytes[i] ^= 0x5A;
  WriteBytes(path, bytes);
}

// A folder p that packing converts in, with its order file: five textures of the platform
// exported with edited images (TGAs on Xbox 360, DDSs elsewhere), one of them without its
// description, and five GMD files with edited texts, one of which is no GMD text.
void MakeConvertingFolder(Platform platform) {
  const bool xbox = platform == Platform::Xbox;
  const FormatRow& texRow = FormatRowNamed(xbox ? "TEX to TGA" : "TEX to DDS");
  const char* image = xbox ? ".tga" : ".dds";
  for (const char* made : {"p/tex", "p/message"}) fs::create_directories(made);
  ListedFolder folder;
  Re6Fields fields;
  fields.width = fields.height = 32;
  // The seed decides the pixel data, so calling tex(i + 1) twice below gives the same bytes: once
  // for the TEX that is written and once for the export made from it. The five seeds give five
  // different textures.
  auto tex = [&](uint32_t seed) { return Re6Tex(fields, {20}, Pattern(xbox ? 8192 : 1024, seed), xbox); };
  for (uint32_t i = 0; i < 5; ++i) {
    const std::string base = std::string("t").append(std::to_string(i));
    folder.Add("p/tex/" + base + ".tex", tex(i + 1));
    folder.AddExported(texRow, "p\\tex", base, "tex", tex(i + 1), platform);
    // The image is edited after it was exported and listed, so the TEX beside it still holds the
    // old pixels and packing has a difference to carry over.
    EditImage("p/tex/" + base + image);
  }
  // t3's line stays in the order text although the file is gone. Its image can't be converted
  // without the description, which is why four of the five textures are expected to be updated and
  // one error to name p\tex\t3.
  fs::remove("p/tex/t3.txt");
  for (uint32_t i = 0; i < 5; ++i) {
    const std::string base = "p/message/m" + std::to_string(i);
    // These GMD files hold a plain pattern and are no real GMDs. Four of them are still expected
    // to be recreated, so the new contents have to come from the texts.
    folder.Add(base + ".gmd", Pattern(40, i));
    // Text 4 can't be parsed, which leaves four recreated GMD files out of five. The other texts
    // carry their number, so a result written under the wrong name would show in the archive.
    folder.Add(base + ".txt", Bytes(i == 4 ? std::string("no message text")
                                           : "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\nTEXT0000=Edited " +
                                                 std::to_string(i) + ".\r\n"));
  }
  WriteText("p.arc.txt", folder.order);
}

}  // namespace

// Conversions made on the workers are written, and their lines printed, in list order: the
// archive, the files and the lines are those of one thread, failures included.
TEST(Workers, AnyWorkerCountConvertsWhilePackingAsOneThreadDoes) {
  struct Case {
    std::vector<std::string> options;
    Platform platform;
    const char* texturesLine;
  };
  // "-lot" and "-xfs" look at the first bytes of every file.
  const std::vector<Case> cases = {
      {{"-xbox", "-tex", "-gmd", "-txt"}, Platform::Xbox, "4 TEX files updated with converted TGA image data.\n"},
      {{"-pc", "-tex", "-gmd", "-lot", "-xfs", "-txt"}, Platform::Pc, "4 TEX files updated with DDS image data.\n"},
  };
  // Each pack mixes conversions that work with ones that fail, t3 and m4. That puts error lines in
  // the middle of the output, where workers finishing out of turn would move them.
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& option : c.options) name += option + " ";
    const auto make = [&] { MakeConvertingFolder(c.platform); };
    const RunTrace one = PackAndExtract(c.options, "1", make), eight = PackAndExtract(c.options, "8", make);
    EXPECT_TRUE(Contains(one.console, c.texturesLine)) << name << one.console;
    EXPECT_TRUE(Contains(one.console, "4 GMD files recreated from text files.\n")) << name;
    EXPECT_TRUE(Contains(one.console, "Error: Found p\\tex\\t3")) << name;
    EXPECT_EQ(one.console, eight.console) << name;
    EXPECT_EQ(one.log, eight.log) << name;
    EXPECT_TRUE(one.archive == eight.archive) << name;
    EXPECT_TRUE(one.files == eight.files) << name;
  }
}

// The entries name the file m\d.00000001\e.00000002 and then the file m\d.00000001. If a second
// worker wrote the latter first, the folder could not be made and the error would name the other
// entry; with table order kept, the same entry loses with one worker and with eight.
TEST(Workers, EntriesWhoseFilesMeetAreWrittenInTableOrder) {
  // The first entry makes the folder d.00000001, which is the second entry's file.
  const std::vector<uint8_t> archive = BuildArchive(
      {{"d.00000001\\e", 2, Bytes("inner"), false}, {"d", 1, Bytes("outer"), false}, {"f", 1, Bytes("last"), false}},
      false);
  std::string first;
  for (const char* workers : {"1", "8"}) {
    ScratchFolder scratch;
    WriteBytes("m.arc", archive);
    const CommandResult result = RunCommand({"-x", "-j", workers, "m.arc"});
    EXPECT_TRUE(
        Contains(result.console, "Error: Skipping m\\d.00000001: something that is not a plain file has its name.\n"))
        << result.console;
    EXPECT_EQ(ReadText("m/d.00000001/e.00000002"), "inner");
    EXPECT_EQ(ReadText("m/f.00000001"), "last");
    // The first round, with one worker, stores its console text, and the next one is compared with
    // it. The same pattern returns in later tests; it relies on the first text not being empty.
    if (first.empty())
      first = result.console;
    else
      EXPECT_EQ(result.console, first);
  }
}

// ---------------------------------------------------------------- repacking unchanged files

namespace {

// Each entry's stored bytes by its path field.
std::map<std::string, std::vector<uint8_t>> StoredPayloads(const std::vector<uint8_t>& archive, bool bigEndian) {
  // Reads the table directly: the entry count is the 16-bit number at offset 6, and the records
  // begin at offset 8, 80 bytes apart. Within a record the path comes first, the stored size is at
  // 68 and the data's offset at 76. Record 2, for example, begins at 8 + 80 * 2 = 168.
  std::map<std::string, std::vector<uint8_t>> payloads;
  for (uint32_t i = 0; i < LoadU16(&archive[6], bigEndian); ++i) {
    const uint8_t* record = &archive[8 + 80 * i];
    // The path is read up to its zero byte, so it must be shorter than its field. The type is not
    // part of the key: two entries with one path and different types would share a slot, with the
    // later one's bytes. The archives read here hold each path once.
    const std::string path(reinterpret_cast<const char*>(record));
    const uint32_t stored = LoadU32(record + 68, bigEndian), offset = LoadU32(record + 76, bigEndian);
    payloads[path].assign(archive.begin() + offset, archive.begin() + offset + stored);
  }
  return payloads;
}

// An archive p.arc as another packer stores it: for Xbox 360 XMem streams of this codec with
// bytes after their end (as "-alwayscomp" leaves some), otherwise level 9 zlib streams; the
// last entry is raw, and one carries flags other than this packer's. It is extracted with
// its order file into p.
std::vector<uint8_t> MakeOtherPackersArchive(bool xbox) {
  std::vector<TestEntry> entries;
  for (uint32_t i = 0; i < 4; ++i) {
    TestEntry entry{"text\\words" + std::to_string(i), 0x241F5DEB, WordText(i, 3000 + 2000 * i), true};
    if (xbox) {
      // The four zero bytes are part of the stored data and not of the stream. An archive that
      // keeps its entries has to carry them along, so they show whether the stored bytes were
      // copied or made again.
      entry.stored = XMemStream(entry.content, 32768);
      entry.stored.insert(entry.stored.end(), 4, 0);
    } else {
      // The level matters for the tests below: they count on these streams differing from what
      // this packer makes of the same text, so that a kept entry can be told from a recompressed
      // one.
      entry.stored = ZlibCompress(entry.content, 9);
    }
    entries.push_back(entry);
  }
  // This is the entry text\words1. The first repacking test demands an archive equal byte for byte
  // to this one, so the flags have to survive along with the stored data.
  entries[1].flags = 3;
  entries.push_back({"noise", 0x00000001, RandomBytes(3000, 5), false});
  const std::vector<uint8_t> archive = BuildArchive(entries, true, false, xbox ? 32768 : 1);
  WriteBytes("p.arc", archive);
  RunCommand({"-x", xbox ? "-xbox" : "-ps3", "-txt", "p.arc"});
  // As another tool would leave it: packing is given its options by each test.
  fs::remove("p/.brindle");
  return archive;
}

}  // namespace

// Runs the same pack twice. The first finds nothing changed and must reproduce the other packer's
// archive exactly, padding and flags included; the second, after one byte of words2 changed, may
// replace that entry alone. Both platforms have big endian tables, hence the true given to
// StoredPayloads.
TEST(Repacking, AnotherPackersStreamsAreKeptAndOnlyTheEditedEntryChanges) {
  for (const bool xbox : {false, true}) {
    ScratchFolder scratch;
    const std::vector<uint8_t> old = MakeOtherPackersArchive(xbox);
    const std::vector<std::string> pack = {"-c", xbox ? "-xbox" : "-ps3", "-v", "7", "-txt", "p", "p.arc.txt"};
    CommandResult result = RunCommand(pack);
    // The raw entry too: compressing its file did not pay, and it holds the file as it is.
    EXPECT_TRUE(Contains(result.console,
                         "p.arc created with 5 files. 4 were compressed, and 1 not compressed.\n"
                         "5 unchanged files kept their stored data.\n"))
        << result.console;
    EXPECT_TRUE(Contains(result.console, "p\\text\\words2.241F5DEB (compressed)\n")) << result.console;
    EXPECT_TRUE(ReadBytes("p.arc") == old) << "xbox " << xbox;

    std::vector<uint8_t> edited = ReadBytes("p/text/words2.241F5DEB");
    // One byte is replaced and the size stays the same, so the change can't be noticed from the
    // file's size.
    edited[100] = 'X';
    WriteBytes("p/text/words2.241F5DEB", edited);
    result = RunCommand(pack);
    EXPECT_TRUE(Contains(result.console, "4 unchanged files kept their stored data.\n")) << result.console;
    // Payloads are compared and not whole archives, because a stored size that changed for words2
    // moves the offsets of the entries after it.
    std::map<std::string, std::vector<uint8_t>> before = StoredPayloads(old, true),
                                                after = StoredPayloads(ReadBytes("p.arc"), true);
    EXPECT_TRUE(after["text\\words2"] != before["text\\words2"]);
    after.erase("text\\words2");
    before.erase("text\\words2");
    EXPECT_TRUE(after == before) << "xbox " << xbox;
    // The new name sends the extraction into q, where it can be compared with the edited p: the
    // kept streams and the new one have to expand to the files as they are now.
    fs::rename("p.arc", "q.arc");
    RunCommand({"-x", xbox ? "-xbox" : "-ps3", "q.arc"});
    EXPECT_TRUE(FolderContents("q") == FolderContents("p")) << "xbox " << xbox;
  }
}

// Compares four states of the archive for each case: old as the other packer left it, damaged as
// it stands after the case's change, fresh as packed without reuse, and after as repacked with
// reuse allowed. An entry listed in kept must have its bytes from old; one that is not listed must
// have its bytes from fresh.
TEST(Repacking, AnEntryIsKeptOnlyWhenEveryRuleHolds) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::function<void()> change;
    std::set<std::string> kept;  // the entries that keep their stored data
  };
  // Cuts or pads the file to the size given and flips a bit of its first byte. The flip alone
  // makes the content differ, even where the size comes out as it was, so size must be above zero.
  auto rewrite = [](const char* path, std::size_t size) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    bytes.resize(size, 'a');
    bytes[0] ^= 1;
    WriteBytes(path, bytes);
  };
  // The raw entry "noise" is left out of the sets even where it is kept, since its kept bytes and
  // its freshly packed bytes are the same and could not be told apart.
  const std::set<std::string> all = {"text\\words0", "text\\words1", "text\\words2", "text\\words3"};
  std::set<std::string> allButTwo = all;
  allButTwo.erase("text\\words2");
  const std::vector<Case> cases = {
      {"content", {"-ps3"}, [&] { rewrite("p/text/words2.241F5DEB", 11000); }, allButTwo},
      {"size", {"-ps3"}, [&] { rewrite("p/text/words2.241F5DEB", 11001); }, allButTwo},
      {"type", {"-ps3"}, [] { fs::rename("p/text/words2.241F5DEB", "p/text/words2.241F5DEC"); }, allButTwo},
      {"raw content", {"-ps3"}, [&] { rewrite("p/noise.00000001", 3000); }, all},
      {"kind: -nocomp stores raw", {"-ps3", "-nocomp"}, [] {}, {}},
      {"kind: -alwayscomp compresses the raw one", {"-ps3", "-alwayscomp"}, [] {}, all},
      {"kind: XMem over zlib", {"-ps3", "-xmem"}, [] {}, {}},
      {"window", {"-xbox", "-noxmemmagic"}, [] {}, {}},
      {"damaged stream",
       {"-ps3"},
       [] {
         std::vector<uint8_t> archive = ReadBytes("p.arc");
         // Record 2 is text\words2, and its offset field lies at 8 + 80 * 2 + 76 = 244. The byte
         // 20 places into its stored data is changed, so the stream no longer gives the file's
         // content although the file itself is untouched.
         archive[LoadU32(&archive[8 + 80 * 2 + 76], true) + 20] ^= 0x55;
         WriteBytes("p.arc", archive);
       },
       allButTwo},
      {"-fresh", {"-ps3", "-fresh"}, [] {}, {}},
  };
  for (const Case& c : cases) {
    ScratchFolder scratch;
    // The platform option comes first in each case's list, and this line depends on it.
    const bool xbox = c.options[0] == "-xbox";
    const std::vector<uint8_t> old = MakeOtherPackersArchive(xbox);
    c.change();
    // Read after the change, since one of the cases alters p.arc itself. The pack with "-fresh"
    // writes over p.arc, and line by line the reuse run below has to start from this very state
    // again, so it is put back before that run.
    const std::vector<uint8_t> damaged = ReadBytes("p.arc");
    std::vector<std::string> pack = {"-c", "-v", "7", "-fresh"};
    pack.insert(pack.end(), c.options.begin(), c.options.end());
    pack.push_back("p");
    RunCommand(pack);
    const std::map<std::string, std::vector<uint8_t>> fresh = StoredPayloads(ReadBytes("p.arc"), true);
    WriteBytes("p.arc", damaged);
    // The old archive is only read: a second name for its bytes still holds them afterwards.
    std::error_code noLink;
    fs::create_hard_link("p.arc", "second.arc", noLink);
    // Erases the first "-fresh" found, which is the one put in at the start of the command. The
    // case that tests "-fresh" brings a second one among its own options, and that one stays.
    pack.erase(std::find(pack.begin(), pack.end(), "-fresh"));
    const CommandResult result = RunCommand(pack);
    EXPECT_FALSE(Contains(result.console, "Error")) << c.what << result.console;
    // Writing into p.arc in place would change second.arc too, since both names lead to the same
    // bytes; putting a new file in its place would not. Where the file system has no hard links
    // the check is passed over.
    if (!noLink) {
      EXPECT_TRUE(ReadBytes("second.arc") == damaged) << c.what;
    }
    // The line is due even in the cases with an empty kept set: with "-nocomp", "-xmem" and
    // "-noxmemmagic" the raw entry still keeps its data. With "-fresh" nothing may be kept.
    EXPECT_EQ(Contains(result.console, "unchanged files kept"), c.what != std::string("-fresh")) << c.what;
    const std::map<std::string, std::vector<uint8_t>> before = StoredPayloads(old, true);
    const std::map<std::string, std::vector<uint8_t>> after = StoredPayloads(ReadBytes("p.arc"), true);
    for (const auto& [path, stored] : after) {
      if (c.kept.count(path)) {
        EXPECT_TRUE(stored == before.at(path)) << c.what << ": " << path << " keeps its stored data";
      } else {
        EXPECT_TRUE(stored == fresh.at(path)) << c.what << ": " << path << " is compressed afresh";
        // For the others, being equal to the fresh bytes is not enough if the old bytes were the
        // same; they also have to differ from the old ones. The raw entry is excepted because both
        // are the file's own bytes.
        if (path != "noise") {
          EXPECT_TRUE(!before.count(path) || stored != before.at(path)) << c.what << ": " << path;
        }
      }
    }
  }
}

// The stored data that the first entries are expected to keep is written ahead of their
// comparison; wherever a file turns out changed (the first one large, and one far on, so that
// writing runs ahead of it), the archive is the one a fresh pack writes, this packer's
// streams being the old ones.
TEST(Repacking, WhereverAFileChangedTheArchiveIsTheOneAFreshPackWrites) {
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  // Resizes with 'b' as padding and flips one bit in the middle. Called with the file's present
  // size it changes a single bit, the smallest difference a comparison could miss.
  auto edit = [](const std::string& path, std::size_t size) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    bytes.resize(size, 'b');
    bytes[size / 2] ^= 1;
    WriteBytes(path, bytes);
  };
  // Adding 100 gives every name three digits, f100 to f139, so that sorting by name is also
  // sorting by number. f140 in the last case then comes after them all.
  auto file = [](int i) { return "p/f" + std::to_string(100 + i) + ".txt_"; };
  const std::vector<Case> cases = {
      {"nothing", [] {}},
      {"the large first file", [&] { edit(file(0), ReadBytes(file(0)).size()); }},
      {"the second, same size", [&] { edit(file(1), ReadBytes(file(1)).size()); }},
      {"the second, shorter", [&] { edit(file(1), 100); }},
      {"the raw one, longer", [&] { edit(file(20), 5000); }},
      {"the last, longer", [&] { edit(file(39), 90000); }},
      {"one far on, same size, much smaller stored",
       [&] { WriteBytes(file(30), std::vector<uint8_t>(ReadBytes(file(30)).size(), 'a')); }},
      {"one removed", [&] { fs::remove(file(7)); }},
      // Last in the folder, where packing puts the files the old archive does not hold.
      {"one added", [] { WriteBytes("p/f140.txt_", WordText(99, 4000)); }},
  };
  for (const char* workers : {"1", "8"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", -j " << workers);
      ScratchFolder scratch;
      fs::create_directories("p");
      // File 0 is large, so that its comparison takes longer than that of its neighbours, and file
      // 20 is random data that is stored raw. The rest are texts whose requested size rises by 300
      // per file.
      for (int i = 0; i < 40; ++i)
        WriteBytes(file(i), i == 20 ? RandomBytes(3000, 7) : WordText(i, i == 0 ? 200000 : 500 + 300 * i));
      // This pack makes the archive that the next one may reuse. Its streams come from this
      // packer, so a kept stream and a recompressed one are identical, and the result can be
      // compared with a fresh pack as a whole.
      RunCommand({"-c", "-pc", "-fresh", "p"});
      c.change();
      const CommandResult repack = RunCommand({"-c", "-pc", "-j", workers, "p"});
      EXPECT_TRUE(Contains(repack.console, "unchanged files kept their stored data.\n")) << repack.console;
      // Has to be read before the next command, which writes its own p.arc over it.
      const std::vector<uint8_t> reused = ReadBytes("p.arc");
      RunCommand({"-c", "-pc", "-fresh", "p"});
      EXPECT_TRUE(reused == ReadBytes("p.arc")) << reused.size() << " bytes against " << ReadBytes("p.arc").size();
    }
  }
}

// An edited text rebuilds its GMD and only that entry changes; "-txt" packs keep the rest.
TEST(Repacking, ConvertedFilesAreKeptWhenTheirSourcesDidNotChange) {
  ScratchFolder scratch;
  MakeWorkloadFolder("p");
  const std::vector<std::string> pack = {"-c", "-pc", "-dd", "-gmd", "-txt", "p", "p.arc.txt"};
  // There is no p.arc yet, so there is nothing to reuse. The per-file lines of this run are
  // counted below and give the number the second run should keep.
  const CommandResult first = RunCommand(pack);
  EXPECT_FALSE(Contains(first.console, "unchanged files kept")) << first.console;
  const std::vector<std::string> lines = Lines(first.console);
  const auto packedFiles = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.ends_with(" (compressed)") || line.ends_with(" (copied)");
  });
  // Guards against a count that is zero or tiny because the console's wording changed, in which
  // case the comparison with the kept line would say little.
  ASSERT_GT(packedFiles, 10);
  const std::vector<uint8_t> packed = ReadBytes("p.arc");
  // The GMD is rebuilt from words.txt again on this run, yet it counts as unchanged: its new bytes
  // equal those the old archive holds for it. Reuse is decided by what would be packed and not by
  // whether a conversion ran.
  CommandResult again = RunCommand(pack);
  EXPECT_TRUE(Contains(again.console, "1 GMD files recreated from text files.\n")) << again.console;
  EXPECT_TRUE(Contains(again.console, std::to_string(packedFiles) + " unchanged files kept their stored data.\n"))
      << again.console;
  EXPECT_TRUE(ReadBytes("p.arc") == packed);
  WriteText("p/message/words.txt",
            "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\nTEXT0000=New words.\r\nTEXT0001=More.");
  again = RunCommand(pack);
  const std::map<std::string, std::vector<uint8_t>> before = StoredPayloads(packed, false);
  // Not const because operator[] is used on it below. If message\words were missing, the lookup
  // would give an empty vector, which also differs from the old data; before.at throws in that
  // case.
  std::map<std::string, std::vector<uint8_t>> after = StoredPayloads(ReadBytes("p.arc"), false);
  EXPECT_TRUE(after["message\\words"] != before.at("message\\words"));
  for (const auto& [path, stored] : before)
    if (path != "message\\words") {
      EXPECT_TRUE(after.at(path) == stored) << path;
    }
}

namespace {

// Writes the hash as 32 lower-case hexadecimal digits, the high half first. Both halves are padded
// to 16 digits, so the text has one fixed length, which a later test relies on when it replaces a
// hash in the record. The buffer's 33rd character is the closing zero.
std::string XxhText(const std::vector<uint8_t>& bytes) {
  const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                static_cast<unsigned long long>(hash.low64));
  return text;
}

// The record's entry lines.
std::vector<std::string> EntryLines(const std::string& record) {
  // The record's lines end with CR LF, so each is cut at its CR to be compared with text built
  // without one. A line with no CR is kept whole, as find then gives npos.
  std::vector<std::string> lines;
  for (const std::string& line : Lines(record))
    if (line.starts_with("entry=")) lines.push_back(line.substr(0, line.find('\r')));
  return lines;
}

// Folder p of a few compressible files, two of them twins that differ in one letter found
// nowhere else (so that their streams are of one size), and a raw one, packed into p.arc and
// extracted over itself, so that p\.brindle records every entry.
void MakeRecordedFolder(const std::string& platform = "-pc") {
  // Makes nine files: six texts, the two twins and the noise. The tests that follow count on that
  // number, and on each file having type 00000001.
  for (int i = 0; i < 6; ++i) WriteBytes("p/text/words" + std::to_string(i) + ".00000001", WordText(i, 800 + 700 * i));
  std::vector<uint8_t> twin = WordText(7, 2000);
  for (const char letter : {'X', 'Q'}) {
    // The same vector is changed for both twins, first to X and then to Q at the same place, so
    // the two files agree in everything but that byte.
    twin[twin.size() / 2] = uint8_t(letter);
    WriteBytes(std::string("p/text/twin") + letter + ".00000001", twin);
  }
  WriteBytes("p/noise.00000001", RandomBytes(3000, 5));
  // "-fresh" leaves any earlier p.arc unused. The extraction then goes back into p, where the
  // files already hold the same content; what it adds is the record.
  RunCommand({"-c", platform, "-fresh", "p"});
  RunCommand({"-x", platform, "p.arc"});
}

// Changes one hexadecimal digit of the record's line for the entry, in its file hash (3rd
// field) or its stored-data hash (5th).
void EditRecordedHash(const std::string& path, int field) {
  std::string record = ReadText("p/.brindle");
  // Starting at the first entry line keeps the search for the path away from the lines above the
  // entries.
  const std::size_t line = record.find("entry=");
  std::size_t at = record.find(" " + path + "\r\n", line);
  ASSERT_NE(at, std::string::npos);
  // Goes back from the path to the start of its line, then steps forward until field - 1 blanks
  // are passed. For field 3 it passes the type and the file's size and stops at the first digit of
  // the file's hash; for field 5 it also passes that hash and the stored size.
  at = record.rfind('\n', at) + 1;
  for (int blanks = 0; blanks < field - 1; ++at) blanks += record[at] == ' ';
  // Turns 0 into 1 and any other digit into 0, so the digit changes whatever it was and the line
  // keeps its length.
  record[at] = record[at] == '0' ? '1' : '0';
  WriteText("p/.brindle", record);
}

}  // namespace

// Extraction records each entry's file and stored data by size and content hash.
TEST(Repacking, ExtractionRecordsTheHashesOfEachFileAndItsStoredData) {
  ScratchFolder scratch;
  MakeRecordedFolder();
  const std::vector<uint8_t> archive = ReadBytes("p.arc");
  std::vector<std::string> expected;
  // Builds the lines the record should hold from the archive's own table and the files on disk.
  // The fields are type, file size, file hash, stored size, stored-data hash and path, with the
  // lines in table order.
  for (uint32_t i = 0; i < LoadU16(&archive[6], false); ++i) {
    const uint8_t* record = &archive[8 + 80 * i];
    const std::string path(reinterpret_cast<const char*>(record));
    const uint32_t stored = LoadU32(record + 68, false), offset = LoadU32(record + 76, false);
    std::string name = "p/" + path + ".00000001";
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::vector<uint8_t> file = ReadBytes(name);
    expected.push_back(
        "entry=00000001 " + std::to_string(file.size()) + " " + XxhText(file) + " " + std::to_string(stored) + " " +
        XxhText(std::vector<uint8_t>(archive.begin() + offset, archive.begin() + offset + stored)) + " " + path);
  }
  EXPECT_EQ(EntryLines(ReadText("p/.brindle")), expected);
}

// Where the record's hashes no longer hold, packing falls back on comparing the files with
// the expanded entries, and then on compressing afresh: the archive is the one a fresh pack
// writes. An unchanged folder packs to it without its record being written again.
TEST(Repacking, WhereTheRecordNoLongerHoldsTheArchiveIsTheOneAFreshPackWrites) {
  struct Case {
    const char* what;
    std::function<void()> change;
    // How many of the nine files should keep their stored data.
    int kept;
  };
  const std::vector<Case> cases = {
      {"nothing", [] {}, 9},
      {"a file edited at the same size",
       [] {
         std::vector<uint8_t> bytes = ReadBytes("p/text/words2.00000001");
         bytes[bytes.size() / 2] ^= 1;
         WriteBytes("p/text/words2.00000001", bytes);
       },
       8},
      // Another archive of the same names, with other contents but for two entries; the twins
      // swapped, so that their stored data is of the recorded sizes.
      {"the old archive swapped for another",
       [] {
         fs::copy("p", "q", fs::copy_options::recursive);
         // Without its record, q is packed by the options of the command alone and counts as a
         // folder of its own.
         fs::remove("q/.brindle");
         for (const auto& item : fs::recursive_directory_iterator("q"))
           if (item.is_regular_file() && item.path().filename().string().starts_with("words") &&
               item.path().filename() != "words0.00000001") {
             // Changes words1 to words5 at an unchanged size; words0 is spared. With the twins
             // swapped as well, seven of the nine entries differ from the files in p, which leaves
             // words0 and noise, the 2 this case expects to be kept.
             std::vector<uint8_t> bytes = ReadBytes(item.path());
             bytes[bytes.size() / 3] ^= 4;
             WriteBytes(item.path(), bytes);
           }
         // The swap goes through a third name because renaming one twin straight onto the other
         // would lose a file. The helper name is gone again before q is packed.
         fs::rename("q/text/twinX.00000001", "q/twin");
         fs::rename("q/text/twinQ.00000001", "q/text/twinX.00000001");
         fs::rename("q/twin", "q/text/twinQ.00000001");
         RunCommand({"-c", "-pc", "-fresh", "q"});
         const auto old = StoredPayloads(ReadBytes("p.arc"), false),
                    swapped = StoredPayloads(ReadBytes("q.arc"), false);
         // Confirms what the case is built on: the stored sizes match the record, so only the
         // content can reveal the swap. If the sizes differed, the case would pass without testing
         // that.
         ASSERT_EQ(old.at("text\\twinX").size(), swapped.at("text\\twinX").size());
         ASSERT_TRUE(old.at("text\\twinX") != swapped.at("text\\twinX"));
         fs::rename("q.arc", "p.arc");
       },
       2},
      {"a file hash edited in the record", [] { EditRecordedHash("text\\words3", 3); }, 9},
      {"a stored-data hash edited in the record", [] { EditRecordedHash("text\\words4", 5); }, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    MakeRecordedFolder();
    c.change();
    // Taken after the change, since two of the cases write the record themselves, and before the
    // pack whose effect on it is being watched.
    const auto recordTime = fs::last_write_time("p/.brindle");
    const CommandResult repack = RunCommand({"-c", "p"});
    EXPECT_TRUE(Contains(repack.console, std::to_string(c.kept) + " unchanged files kept their stored data.\n"))
        << repack.console;
    const std::vector<uint8_t> repacked = ReadBytes("p.arc");
    // Both results are kept here, before the pack with "-fresh" writes its own archive and record
    // over them.
    const std::string refreshed = ReadText("p/.brindle");
    if (c.what == std::string("nothing")) {
      EXPECT_EQ(fs::last_write_time("p/.brindle"), recordTime);
    }
    RunCommand({"-c", "-fresh", "p"});
    EXPECT_TRUE(repacked == ReadBytes("p.arc"));
    // The record now holds what the fresh pack's does.
    EXPECT_EQ(refreshed, ReadText("p/.brindle"));
  }
}

// The record vouches for the engine file that the conversions leave to be packed: a GMD
// rebuilt from its edited text is compressed afresh, as a fresh pack does.
TEST(Repacking, AFileRebuiltFromItsEditedTextIsNotVouchedFor) {
  ScratchFolder scratch;
  MakeWorkloadFolder("p");
  RunCommand({"-c", "-pc", "-dd", "-gmd", "-fresh", "p"});
  RunCommand({"-x", "-pc", "-dd", "-gmd", "p.arc"});
  const std::vector<uint8_t> packed = ReadBytes("p.arc");
  WriteText("p/message/words.txt",
            "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\nTEXT0000=New words.\r\nTEXT0001=More.");
  // "-gmd" is not given here, yet the GMD is expected to be rebuilt: the options come from the
  // record that the extraction left in p. The words.gmd in p still has the extracted content, the
  // one the record's hash describes, and must not be packed in place of the rebuilt one.
  const CommandResult repack = RunCommand({"-c", "p"});
  EXPECT_TRUE(Contains(repack.console, "1 GMD files recreated from text files.\n")) << repack.console;
  const std::vector<uint8_t> repacked = ReadBytes("p.arc");
  EXPECT_TRUE(StoredPayloads(repacked, false).at("message\\words") !=
              StoredPayloads(packed, false).at("message\\words"));
  RunCommand({"-c", "-fresh", "p"});
  EXPECT_TRUE(repacked == ReadBytes("p.arc"));
}

// A record speaks of stored data of its compression kind and XMem window: packing in
// another neither trusts it nor keeps what the record vouches for.
TEST(Repacking, ARecordOfAnotherKindOrWindowIsNotTrusted) {
  // The first pair has a record of zlib data and a pack that makes XMem streams; the second has
  // XMem on both sides with different windows. Both packs of a round are given the same option, so
  // they differ in nothing but "-fresh".
  const std::vector<std::pair<std::string, std::string>> cases = {{"-ps3", "-xmem"}, {"-xbox", "-noxmemmagic"}};
  for (const auto& [extracted, packed] : cases) {
    SCOPED_TRACE(extracted + " packed with " + packed);
    ScratchFolder scratch;
    MakeRecordedFolder(extracted);
    RunCommand({"-c", packed, "p"});
    const std::vector<uint8_t> repacked = ReadBytes("p.arc");
    RunCommand({"-c", packed, "-fresh", "p"});
    EXPECT_TRUE(repacked == ReadBytes("p.arc"));
  }
}

// The record is trusted where it vouches for both the file and the stored data: such an
// entry is kept without being expanded, even a stream that no longer expands.
TEST(Repacking, AnEntryTheRecordVouchesForIsKeptWithoutBeingExpanded) {
  // The damaged stream is in p.arc both times; the rounds differ in the hash the record has for
  // it. With the original hash the stream doesn't match and is made anew, which gives the original
  // bytes back. With the damaged stream's own hash it is taken as it is.
  for (const bool vouched : {false, true}) {
    SCOPED_TRACE(vouched ? "vouched for" : "as extracted");
    ScratchFolder scratch;
    MakeRecordedFolder();
    std::vector<uint8_t> archive = ReadBytes("p.arc");
    const std::vector<uint8_t> stored = StoredPayloads(archive, false).at("text\\words5");
    std::vector<uint8_t> damaged = stored;
    damaged[damaged.size() / 2] ^= 0x55;
    // Finds the stream by its content and overwrites it where it lies. The damaged copy is as long
    // as the original, so sizes and offsets in the table still hold.
    const auto at = std::search(archive.begin(), archive.end(), stored.begin(), stored.end());
    std::copy(damaged.begin(), damaged.end(), at);
    WriteBytes("p.arc", archive);
    if (vouched) {
      std::string record = ReadText("p/.brindle");
      record.replace(record.find(XxhText(stored)), 32, XxhText(damaged));
      WriteText("p/.brindle", record);
    }
    RunCommand({"-c", "p"});
    const std::vector<uint8_t> kept = StoredPayloads(ReadBytes("p.arc"), false).at("text\\words5");
    EXPECT_EQ(kept == damaged, vouched);
    EXPECT_EQ(kept == stored, !vouched);
  }
}

#ifndef _WIN32
namespace {

// Packs p with an unreadable file among many, leaving the console text and log. As root
// every file is readable, so the real executable then runs as an unprivileged user.
std::string PackWithAnUnreadableFile(const std::string& workers) {
  ScratchFolder scratch;
  for (int i = 0; i < 40; ++i)
    WriteText("p/f" + std::to_string(100 + i) + ".00000001", std::string(20000 + i, char('a' + i % 26)));
  WriteText("p.arc", "the old archive");
  // f120 is the 21st of 40 files, so there are files before it whose lines must appear, and files
  // after it that other workers may already have read when it fails.
  fs::permissions("p/f120.00000001", fs::perms::none);
  std::string console;
  if (geteuid() != 0) {
    console = RunCommand({"-c", "-pc", "-j", workers, "p"}).console;
  } else {
    // The unprivileged user has to be able to create the log and the new archive in the scratch
    // folder, which belongs to root.
    fs::permissions(".", fs::perms::all);
    const std::string exe = BRINDLE_EXE;
    EXPECT_EQ(RunShell("setpriv --reuid=nobody --regid=nogroup --clear-groups " + exe + " -c -pc -j " + workers +
                       " p > out.txt"),
              1);
    console = ReadText("out.txt");
  }
  // A failed pack must leave both names alone: the old archive keeps its content and no
  // half-written temporary file remains beside it.
  EXPECT_EQ(ReadText("p.arc"), "the old archive");
  EXPECT_FALSE(fs::exists(TemporaryNameFor("p.arc")));
  return console + ReadText("log.txt");
}

}  // namespace
#endif

// Entries that fit in memory one at a time but not side by side: a worker short of memory
// leaves its entry to be read again alone, so every worker count tests and extracts what one
// thread does. The limit is one of address space, which glibc also reserves without using
// it (an arena per thread, cached thread stacks); one arena and small stacks leave the limit
// to the memory entries take.
TEST(Workers, AnEntryShortOfMemoryBesideOthersIsReadAgainAlone) {
#if defined(_WIN32)
  GTEST_SKIP() << "needs a shell that can limit a program's memory";
#elif defined(BRINDLE_SANITIZED)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under a limit of the address space";
#else
  ScratchFolder scratch;
  // One entry's 100 MB fit under the limit of about 146 MB beside the program's own 15; two don't.
  constexpr uint32_t kRealSize = 100u << 20;
  // The 100 MB are zeros, which compress to a small stream, so m.arc is small and the memory is
  // needed only when an entry is expanded.
  const std::vector<uint8_t> stream = ZlibCompress(std::vector<uint8_t>(kRealSize, 0));
  const std::vector<std::string> names = {"a", "b", "c"};
  std::vector<TestEntry> entries;
  for (const std::string& name : names) entries.push_back({name, 1, Bytes("x"), true, stream});
  std::vector<uint8_t> archive = BuildArchive(entries, false);
  // The entries were built with the content "x", so the real size in the table would be 1. The
  // field at offset 72 of each record is set to what the stream really expands to; 100 << 20 is
  // 0x6400000 and leaves the bit 0x40000000 free for the flag beside it.
  for (std::size_t i = 0; i < entries.size(); ++i) PutU32(archive, 8 + 80 * i + 72, kRealSize | 0x40000000u, false);
  WriteBytes("m.arc", archive);
  // The limits hold for the shell that RunShell starts and for the program it runs, not for this
  // test. "-v" counts in units of 1024 bytes, so 150000 is about 146 MB. The && keeps the program
  // from running without its limits if one of them can't be set.
  const std::string limited = "ulimit -s 2048 && ulimit -v 150000 && MALLOC_ARENA_MAX=1 " + std::string(BRINDLE_EXE);
  for (const std::string action : {"-t", "-x"}) {
    std::string oneThread;
    for (const char* workers : {"1", "3", "8"}) {
      // Clears the output of the round before; otherwise an extraction would meet files that
      // already hold the right content instead of writing them.
      fs::remove_all("m");
      const int status = RunShell(limited + " " + action + " -j " + workers + " m.arc > out.txt 2>&1");
      const std::string out = ReadText("out.txt");
      EXPECT_EQ(status, 0) << action << " -j " << workers << ":\n" << out;
      if (oneThread.empty())
        oneThread = out;
      else
        EXPECT_EQ(out, oneThread) << action << " -j " << workers;
    }
    EXPECT_TRUE(Contains(oneThread, action == "-t" ? "m.arc: 3 entries, all sound.\n"
                                                   : "Extracted 3 files. 3 were compressed and 0 uncompressed.\n"))
        << oneThread;
  }
  for (const std::string& name : names) EXPECT_EQ(fs::file_size("m/" + name + ".00000001"), kRealSize) << name;
#endif
}

TEST(Workers, AnUnreadableFileStopsPackingAndKeepsTheOldArchive) {
#ifdef _WIN32
  GTEST_SKIP() << "a file every Windows user can read can't be made unreadable by its owner here";
#else
  // Root can read a file whatever its permissions, so as root the test depends on setpriv being
  // able to start a program as another user.
  if (geteuid() == 0 && !CommandWorks("setpriv --reuid=nobody --regid=nogroup --clear-groups true"))
    GTEST_SKIP() << "running as root without setpriv: every file is readable";
  const std::string one = PackWithAnUnreadableFile("1");
  // The error has to follow f119's line directly: the files before the failing one are reported in
  // order, and nothing comes between.
  EXPECT_TRUE(Contains(one, "p\\f119.00000001 (compressed)\nError: Couldn't open p\\f120.00000001 for reading.\n"))
      << one;
  // Other workers may have finished f121 by then, but a run that stops at f120 must not mention
  // it, or the output would depend on timing.
  EXPECT_FALSE(Contains(one, "f121")) << one;
  EXPECT_FALSE(Contains(one, "created with")) << one;
  EXPECT_EQ(PackWithAnUnreadableFile("8"), one);
#endif
}

TEST(Workers, TheFileListGrowsToWhatAnArchiveHoldsAndRefusesMore) {
  ScratchFolder scratch;
  // 50,001 files, in folders as a game's data lies: one more than an archive holds.
  for (int i = 0; i <= 50000; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "p/d%d/f%d.00000001", i / 1000, i);
    const fs::path file = name;
    // Each folder is made when its first file comes up. The indexes 0 to 50,000 give the folders
    // d0 to d50, the last of them with f50000 alone.
    if (i % 1000 == 0) fs::create_directories(file.parent_path());
    std::FILE* created = std::fopen(file.string().c_str(), "wb");
    ASSERT_NE(created, nullptr);
    std::fclose(created);
  }
  WriteText("p.arc", "the old archive");
  CommandResult result = RunCommand({"-c", "-pc", "p"});
  EXPECT_TRUE(Contains(result.console,
                       "Error: p holds more than 50000 files, the most an archive can hold. Nothing was packed.\n"))
      << result.console.substr(0, 2000);
  // The first and the last "Error: " are at the same place, so there is just one: the list is
  // refused once and not for each file too many.
  EXPECT_EQ(result.console.find("Error: "), result.console.rfind("Error: ")) << "one error line";
  EXPECT_FALSE(Contains(result.console, "Processing files"));
  EXPECT_EQ(ReadText("p.arc"), "the old archive");

  // Leaves exactly 50,000 files, the largest number allowed, together with an empty folder d50.
  // The files are empty, hence the line that none were compressed.
  fs::remove("p/d50/f50000.00000001");
  result = RunCommand({"-c", "-pc", "p"});
  EXPECT_TRUE(Contains(result.console, "p.arc created with 50000 files. No files compressed.\n"));
  const std::vector<uint8_t> archive = ReadBytes("p.arc");
  ASSERT_GE(archive.size(), 8u);
  // 50,000 fits in the table's 16-bit count as an unsigned number but is above 32,767, so it would
  // come out wrong if it were handled as a signed one.
  EXPECT_EQ(LoadU16(&archive[6], false), 50000u);
}

// ---------------------------------------------------------------- safety

namespace {

// Every name below a folder, with "/" separators, sorted.
std::vector<std::string> NamesBelow(const fs::path& root) {
  // Folders are listed as well as files, so a test can also see a folder that should not have been
  // made. Sorting is needed because a directory iterator promises no order.
  std::vector<std::string> names;
  for (const auto& item : fs::recursive_directory_iterator(root))
    names.push_back(fs::relative(item.path(), root).generic_string());
  std::sort(names.begin(), names.end());
  return names;
}

// Extracts the archive as "-x -pc" does, on disks that have this much free space.
CommandResult ExtractWithFreeSpace(const std::string& archive, uint64_t freeBytes) {
  // Calls ReadArchive directly, since the free-space function can't be passed on a command line.
  // Only the console text of the result is filled in; the status keeps its initial value.
  CommandResult result;
  ConsoleTextSink lines(result.console);
  Log log(lines);
  RunOptions options = ScanArguments({"-x", "-pc"}, log).options;
  options.archiveName = archive;
  // Captures freeBytes by reference and is itself passed by address, so it has to live until
  // ReadArchive returns, as it does here.
  const brindle::FreeSpaceFunction freeSpace = [&](const std::string&) { return std::optional<uint64_t>(freeBytes); };
  const TypeRegistry types;
  ReadArchive({options, types, log, &freeSpace});
  return result;
}

}  // namespace

TEST(Safety, OrderFileLinesNeverLeaveThePackFolder) {
  ScratchFolder scratch;
  WriteText("secret.txt", "SECRET");
  fs::create_directory("work");
  // Working one folder down makes the path real: from work/h, ..\..\secret.txt is the file written
  // above. If the line were followed, SECRET would end up in the archive.
  fs::current_path("work");
  // The CR hides the hash text that extraction appends, and the line then names the outside file.
  WriteBytes("h.arc",
             BuildArchive({{"..\\..\\secret.txt\r", 1, Bytes("x"), false}, {"ok", 1, Bytes("ok"), false}}, false));
  CommandResult result = RunCommand({"-x", "-txt", "-pc", "h.arc"});
  EXPECT_EQ(ReadText("h.arc.txt"), "ok.00000001\r\n");
  // Writes by hand the line that the extraction refused to write, so that packing has to refuse it
  // too and can't rely on the order text having come from an extraction.
  WriteText("h.arc.txt", "ok.00000001\r\n..\\..\\secret.txt\r\n");
  result = RunCommand({"-c", "-txt", "-pc", "h"});
  EXPECT_TRUE(Contains(result.console, "Error: Skipping ..\\..\\secret.txt from the file order: it leaves the pack"));
  const std::string packed = ReadText("h.arc");
  EXPECT_FALSE(Contains(packed, "SECRET"));
  EXPECT_TRUE(Contains(result.console, "h.arc created with 1 files."));

  // Each refused line gives one error; a CR LF end is no fault.
  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {"..\\up.00000001", "Error: Skipping ..\\up.00000001 from the file order: it leaves the pack folder.\n"},
      {"\\rooted.00000001", "Error: Skipping \\rooted.00000001 from the file order"},
      {"/rooted.00000001", "Error: Skipping /rooted.00000001 from the file order"},
      {"C:\\drive.00000001", "Error: Skipping C:\\drive.00000001 from the file order"},
      {"mid\rcr.00000001", "Error: Skipping mid\\x0Dcr.00000001 from the file order: it holds control characters.\n"},
      {"bell\x07.00000001", "Error: Skipping bell\\x07.00000001 from the file order: it holds control characters.\n"},
      {"..\\caf\xE9", "Error: Skipping ..\\caf\\xE9 from the file order: it leaves the pack folder.\n"},
      {"\xE2\x80\xAEtxt.exe",
       "Error: Skipping \\xE2\\x80\\xAEtxt.exe from the file order: it holds control characters.\n"},
      {".\\", "Error: Skipping .\\ from the file order: it names no file.\n"},
  };
  std::string list = "ok.00000001\r\n";
  // The refused lines share one order text with a single good line. One run thus shows that each
  // gets its own error and that none of them stops the good file from being packed.
  for (const Case& c : cases) list += std::string(c.line) + "\r\n";
  WriteText("h.arc.txt", list);
  result = RunCommand({"-c", "-txt", "-pc", "h"});
  for (const Case& c : cases) EXPECT_TRUE(Contains(result.console, c.error)) << c.error << "\n" << result.console;
  EXPECT_TRUE(Contains(result.console, "h.arc created with 1 files."));
}

TEST(Safety, AFailedExpansionNeverWritesOverAFile) {
  ScratchFolder scratch;
  std::vector<uint8_t> archive = BuildArchive({{"good", 1, Bytes(std::string(300, 'g')), true},
                                               {"corrupt", 2, Bytes(std::string(300, 'c')), true},
                                               {"short", 3, Bytes(std::string(300, 's')), true},
                                               {"overflow", 4, Bytes(std::string(300, 'o')), true},
                                               // A stored block longer than the real size, cut off within it.
                                               {"cut",
                                                5,
                                                Bytes(std::string(100, 'k')),
                                                true,
                                                {0x78, 0x01, 0x01, 0xE8, 0x03, 0x17, 0xFC, 'k', 'k', 'k', 'k', 'k'}}},
                                              false);
  // Corrupt the second stream's deflate data; the third claims more than its stream
  // gives, the fourth less.
  const uint32_t corruptOffset = LoadU32Le(archive, 8 + 80 + 76);
  // The first two bytes of a zlib stream are its header, so the damage starts at the third, in the
  // deflate data, where expanding has already begun.
  archive[corruptOffset + 2] ^= 0xFF;
  archive[corruptOffset + 3] ^= 0xFF;
  // Record 2 is "short" and now claims 400 bytes where its stream gives 300; record 3 is
  // "overflow" and claims 100 of its 300. Too little is a failure, while too much is cut to the
  // real size with a warning.
  PutU32(archive, 8 + 160 + 72, 400 | 0x40000000u, false);
  PutU32(archive, 8 + 240 + 72, 100 | 0x40000000u, false);
  WriteBytes("z.arc", archive);
  // Two of the entries that fail have a file in place, which must keep its content; "cut" has
  // none, and none may appear.
  WriteText("z/corrupt.00000002", "edited");
  WriteText("z/short.00000003", "edited too");
  const CommandResult result = RunCommand({"-x", "z.arc"});
  EXPECT_TRUE(Contains(result.console, "Error: Failed to uncompress z\\corrupt.00000002. Data error. Offset: "));
  EXPECT_TRUE(Contains(result.console, "Error: Failed to uncompress z\\short.00000003. Data error. Offset: "));
  EXPECT_TRUE(Contains(result.console, "Error: Failed to uncompress z\\cut.00000005. Data error. Offset: "));
  EXPECT_TRUE(Contains(result.console, "; the file was not written.\n"));
  EXPECT_TRUE(Contains(result.console,
                       "Warning: z\\overflow.00000004 expands to more than its real size of 100 "
                       "bytes; only those are kept.\n"));
  EXPECT_EQ(ReadText("z/good.00000001"), std::string(300, 'g'));
  EXPECT_EQ(ReadText("z/corrupt.00000002"), "edited");
  EXPECT_EQ(ReadText("z/short.00000003"), "edited too");
  EXPECT_EQ(ReadText("z/overflow.00000004"), std::string(100, 'o'));
  EXPECT_FALSE(fs::exists("z/cut.00000005"));
  // Of the five entries "good" and "overflow" are written; "corrupt", "short" and "cut" are
  // counted as failed.
  EXPECT_TRUE(Contains(result.console,
                       "Extracted 2 files. 2 were compressed and 0 uncompressed.\n"
                       "3 files failed to uncompress and were not written.\n"))
      << result.console;
}

// Packs for one platform and extracts with the option of another. Where only the platform is
// named, the archive's byte order has the last word and the file comes out whole; where "-zlib" is
// named too, that choice stands and the XMem stream can't be read.
TEST(Safety, TheDetectedByteOrderDecidesTheCodec) {
  struct Case {
    const char* packPlatform;
    std::vector<std::string> extractOptions;
    bool readable;
    const char* message;
  };
  const Case cases[] = {
      {"-xbox", {"-pc"}, true, "Big endian ARC with XMem streams: Xbox."},
      {"-xbox", {"-3ds"}, true, "Big endian ARC with XMem streams: Xbox."},
      {"-pc", {"-xbox"}, true, "Assuming it's PC."},
      {"-xbox", {"-pc", "-zlib"}, false, "Assuming it's xbox."},  // the kind named explicitly is kept
  };
  for (const Case& c : cases) {
    ScratchFolder scratch;
    WriteText("src/a.00000001", std::string(5000, 'a') + "end");
    RunCommand({"-c", c.packPlatform, "src"});
    // Moves the source away, so that a file found under src afterwards can only come from the
    // extraction, while the original stays at hand for the comparison.
    fs::rename("src", "original");
    std::vector<std::string> extract = {"-x"};
    extract.insert(extract.end(), c.extractOptions.begin(), c.extractOptions.end());
    extract.push_back("src.arc");
    const CommandResult result = RunCommand(extract);
    EXPECT_TRUE(Contains(result.console, c.message)) << result.console;
    EXPECT_EQ(Contains(result.console, "Error:"), !c.readable) << result.console;
    EXPECT_EQ(fs::exists("src/a.00000001") && ReadText("src/a.00000001") == ReadText("original/a.00000001"), c.readable)
        << c.packPlatform << " " << c.extractOptions[0];
  }
}

// With "-alwayscomp" even an empty file goes the way of compressed ones. Extracting it has to give
// an empty file and no error on both platforms.
TEST(Safety, EmptyFilesNeedNoCodec) {
  for (const char* platform : {"-xbox", "-pc"}) {
    ScratchFolder scratch;
    WriteText("src/empty.00000001", "");
    RunCommand({"-c", platform, "-alwayscomp", "src"});
    fs::remove_all("src");
    const CommandResult result = RunCommand({"-x", platform, "src.arc"});
    EXPECT_FALSE(Contains(result.console, "Error:")) << platform << "\n" << result.console;
    EXPECT_TRUE(fs::exists("src/empty.00000001") && fs::file_size("src/empty.00000001") == 0) << platform;
  }
}

namespace {

// Content whose zlib stream is exactly as long as itself: packing with "-alwayscomp" pads
// such a stream with four zero bytes so that the sizes differ.
std::vector<uint8_t> ContentAsLongAsItsStream() {
  // Random bytes grow a little when compressed, while each further 'a' adds one byte to the
  // content and hardly any to the stream. As the run grows, the content catches up with its
  // stream, and the loop returns the first length at which they meet. If none did, the empty
  // result would fail the caller's assertion.
  for (std::size_t run = 0; run < 400; ++run) {
    std::vector<uint8_t> content = RandomBytes(200, 7);
    content.insert(content.end(), run, 'a');
    if (ZlibCompress(content).size() == content.size()) return content;
  }
  return {};
}

}  // namespace

// Stored bytes that no content comes from are damage the record hides: extraction and the
// test warn of them and go on; the padding packing itself adds is no damage.
TEST(Safety, StoredBytesTheContentDoesNotUseAreWarnedOf) {
  const std::vector<uint8_t> text = Bytes(std::string(300, 'z'));
  const std::vector<uint8_t> stream = ZlibCompress(text);
  const std::vector<uint8_t> fourZeros(4, 0);
  const std::vector<uint8_t> asLong = ContentAsLongAsItsStream();
  ASSERT_FALSE(asLong.empty());
  const std::string after = " has 4 bytes after the end of its stream; they are not used.\n";
  const std::string notEmpty = " stored bytes are not an empty stream; they are not used.\n";
  struct Case {
    const char* what;
    std::vector<std::string> options;
    bool bigEndian;
    std::vector<uint8_t> content, stored;
    std::string warning;  // what follows the entry's name, or empty for none
  };
  const std::vector<Case> cases = {
      {"bytes after a zlib stream", {}, false, text, Joined(stream, Bytes("junk")), after},
      {"bytes after a PS3 zlib stream", {"-ps3"}, true, text, Joined(stream, Bytes("junk")), after},
      {"zero bytes after a stream shorter than its file", {}, false, text, Joined(stream, fourZeros), after},
      {"packing's padding of a stream as long as its file",
       {},
       false,
       asLong,
       Joined(ZlibCompress(asLong), fourZeros),
       ""},
      {"a zlib stream of something, real size 0",
       {},
       false,
       {},
       stream,
       " has a real size of 0, but its " + std::to_string(stream.size()) + notEmpty},
      {"a PS3 zlib stream of something, real size 0",
       {"-ps3"},
       true,
       {},
       stream,
       " has a real size of 0, but its " + std::to_string(stream.size()) + notEmpty},
      {"XMem stored bytes, real size 0",
       {"-xbox"},
       true,
       {},
       Bytes("no stream"),
       " has a real size of 0, but its 9" + notEmpty},
      {"an empty zlib stream", {}, false, {}, ZlibCompress({}), ""},
      {"packing's empty XMem stream", {"-xbox"}, true, {}, fourZeros, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    WriteBytes("a.arc", BuildArchive({{"e", 1, c.content, true, c.stored}}, c.bigEndian));
    // For a case without a warning this stays empty, and the check below then looks for the
    // "Wrote" line alone; the count of "Warning" after it makes sure that nothing was said.
    const std::string warning = c.warning.empty() ? "" : "Warning: a\\e.00000001" + c.warning;
    std::vector<std::string> extract = c.options;
    extract.insert(extract.end(), {"-x", "a.arc"});
    const CommandResult extracted = RunCommand(extract);
    // A warning is no failure: the exit status stays 0 for extraction as for the test, and the
    // file has its full content.
    EXPECT_EQ(extracted.status, 0) << extracted.console;
    EXPECT_TRUE(Contains(extracted.console, warning + "Wrote a\\e.00000001 (uncompressed)\n")) << extracted.console;
    EXPECT_EQ(Contains(extracted.console, "Warning"), !c.warning.empty()) << extracted.console;
    EXPECT_EQ(ReadBytes("a/e.00000001"), c.content);

    std::vector<std::string> test = c.options;
    test.insert(test.end(), {"-t", "a.arc"});
    const CommandResult tested = RunCommand(test);
    EXPECT_EQ(tested.status, 0) << tested.console;
    // The test writes no files, so it names the entry without the output folder that extraction
    // puts in front.
    const std::string testWarning = c.warning.empty() ? "" : "Warning: e.00000001" + c.warning;
    EXPECT_TRUE(Contains(tested.console, testWarning + "a.arc: 1 entry, all sound.\n")) << tested.console;
    EXPECT_EQ(Contains(tested.console, "Warning"), !c.warning.empty()) << tested.console;
  }
}

TEST(Safety, ExtractionNeedsRoomForEveryFileFirst) {
  ScratchFolder scratch;
  // Two entries sharing one stream, each claiming 600 bytes.
  std::vector<uint8_t> archive =
      BuildArchive({{"a", 1, Bytes(std::string(600, 'a')), true}, {"b", 1, Bytes(std::string(600, 'a')), true}}, false);
  // Points record 1 at the data of record 0, by copying the offset field at 8 + 76 into the one at
  // 8 + 80 + 76. The archive can thus promise more than its own size suggests, and the room needed
  // is the sum of the real sizes, 600 + 600 = 1200.
  PutU32(archive, 8 + 80 + 76, LoadU32Le(archive, 8 + 76), false);
  WriteBytes("bomb.arc", archive);
  const CommandResult result = ExtractWithFreeSpace("bomb.arc", 1000);
  EXPECT_TRUE(Contains(result.console,
                       "Error: The archive's files need 1200 bytes, but the disk of bomb has only "
                       "1000 bytes free. Nothing was extracted.\n"))
      << result.console;
  // The check comes before anything is made, so not even the output folder exists. The run after
  // it has exactly 1200 bytes free, which is enough.
  EXPECT_FALSE(fs::exists("bomb"));
  ExtractWithFreeSpace("bomb.arc", 1200);
  EXPECT_EQ(ReadText("bomb/b.00000001"), std::string(600, 'a'));
}

TEST(Safety, ExtractionNeverWritesThroughALink) {
  ScratchFolder scratch;
  fs::create_directories("outside");
  WriteText("victim.txt", "keep me");
  fs::create_directories("l");
  // Link targets are relative to the folder the link lies in, so both lead out of l: one on the
  // way to an entry's file, the other in place of the file itself. Either one would let an entry
  // write outside the output folder.
  if (!MakeLink("../outside", "l/linked") || !MakeLink("../victim.txt", "l/file.00000001"))
    GTEST_SKIP() << "cannot create symbolic links here";
  WriteBytes("l.arc", BuildArchive({{"linked\\x", 1, Bytes("through the folder"), false},
                                    {"file", 1, Bytes("through the file"), false},
                                    {"fine", 1, Bytes("fine"), false}},
                                   false));
  const CommandResult result = RunCommand({"-x", "-pc", "l.arc"});
  EXPECT_TRUE(Contains(result.console,
                       "Error: Skipping l\\linked\\x.00000001: a link on its path inside the output "
                       "folder would be written through.\n"));
  EXPECT_TRUE(Contains(result.console, "Error: Skipping l\\file.00000001: a link"));
  EXPECT_TRUE(fs::is_empty("outside"));
  EXPECT_EQ(ReadText("victim.txt"), "keep me");
  EXPECT_EQ(ReadText("l/fine.00000001"), "fine");
}

// What is already in the output folder decides how each file is written, alike with any
// number of workers and whether the files are renamed into place (conversions on) or not;
// "-y" writes over the plain files that differ.
TEST(Safety, ExtractingOverAnOutputFolderKeepsWhatMayNotBeWrittenOver) {
  std::vector<uint8_t> archive = BuildArchive({{"plain", 1, Bytes("new plain"), true},
                                               {"folder", 1, Bytes("not written"), false},
                                               {"link", 1, Bytes("through the link"), false},
                                               {"corrupt", 1, Bytes(std::string(300, 'c')), true},
                                               {"left", 1, Bytes("new left"), false},
                                               {"fresh\\deep\\new", 1, Bytes("new deep"), false}},
                                              false);
  // Damage the corrupt entry's stream: its link must still be what is said of it.
  const uint32_t corruptOffset = LoadU32Le(archive, 8 + 3 * 80 + 76);
  // The damage is in the deflate data, after the two header bytes. This entry has two faults, a
  // link in its place and a broken stream, and the test demands the message about the link.
  archive[corruptOffset + 2] ^= 0xFF;
  archive[corruptOffset + 3] ^= 0xFF;
  std::string first;
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-j", "1"}, {"-j", "8"}, {"-j", "8", "-tex"}}) {
    ScratchFolder scratch;
    WriteBytes("o.arc", archive);
    WriteText("o/plain.00000001", "old plain");
    fs::create_directories("o/folder.00000001");
    WriteText("victim.txt", "keep me");
    WriteText("o/left.00000001", "old left");
    // The third link lies under the temporary name for left.00000001. A run that opened that name
    // without removing the link first would write into victim.txt.
    if (!MakeLink("../victim.txt", "o/link.00000001") || !MakeLink("../victim.txt", "o/corrupt.00000001") ||
        !MakeLink("../victim.txt", TemporaryNameFor("o/left.00000001")))
      GTEST_SKIP() << "cannot create symbolic links here";
    std::vector<std::string> command = {"-x", "-pc", "-y"};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back("o.arc");
    const CommandResult result = RunCommand(command);
    // Names the round by its last option, which is the worker count, or "-tex" for the round whose
    // files are renamed into place.
    const std::string name = options.back();
    EXPECT_TRUE(Contains(result.console,
                         "Error: Skipping o\\folder.00000001: something that is not a plain file has "
                         "its name.\n"))
        << name << result.console;
    for (const char* linked : {"link", "corrupt"})
      EXPECT_TRUE(Contains(result.console, "Error: Skipping o\\" + std::string(linked) +
                                               ".00000001: a link on its path inside the output folder would be "
                                               "written through.\n"))
          << name << result.console;
    // The broken stream of "corrupt" must go unmentioned, whichever worker reached it first;
    // otherwise the output would vary with the worker count.
    EXPECT_FALSE(Contains(result.console, "Failed to uncompress")) << name << result.console;
    EXPECT_EQ(ReadText("victim.txt"), "keep me") << name;
    EXPECT_EQ(ReadText("o/plain.00000001"), "new plain") << name;
    EXPECT_EQ(ReadText("o/left.00000001"), "new left") << name;
    EXPECT_EQ(ReadText("o/fresh/deep/new.00000001"), "new deep") << name;
    EXPECT_TRUE(fs::is_empty("o/folder.00000001")) << name;
    // symlink_status looks at the link itself. Plain exists would follow it and say nothing of a
    // link whose target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(TemporaryNameFor("o/left.00000001")))) << name;
    // The three are plain, left and fresh\deep\new. The folder and the two links account for the
    // other entries.
    EXPECT_TRUE(Contains(result.console, "Extracted 3 files.")) << name << result.console;
    if (first.empty())
      first = result.console;
    else
      EXPECT_EQ(result.console, first) << name;
  }
}

TEST(Safety, PackingPassesOverLinksAndSpecialFiles) {
  ScratchFolder scratch;
  WriteText("p/a.00000001", "a");
  WriteText("victim.00000001", "outside");
  // p/loop leads to the folder that holds p, so a walk that followed it would come back to p again
  // and again.
  if (!MakeLink("..", "p/loop") || !MakeLink("../victim.00000001", "p/link.00000001"))
    GTEST_SKIP() << "cannot create symbolic links here";
  CommandResult result = RunCommand({"-c", "-pc", "p"});
  EXPECT_TRUE(Contains(result.console, "Warning: p\\loop is a link; it is not packed.\n"));
  EXPECT_TRUE(Contains(result.console, "Warning: p\\link.00000001 is a link; it is not packed.\n"));
  EXPECT_TRUE(Contains(result.console, "p.arc created with 1 files."));

  // An order text names files directly, without a folder walk. The lines reach one link by its own
  // name and a file through the linked folder; both have to be refused here too.
  WriteText("p.arc.txt", "a.00000001\nlink.00000001\nloop\\p\\a.00000001\n");
  result = RunCommand({"-c", "-pc", "-txt", "p"});
  EXPECT_TRUE(Contains(result.console, "Warning: p\\link.00000001 is a link; it is not packed.\n"));
  EXPECT_TRUE(Contains(result.console, "Warning: p\\loop\\p\\a.00000001 is a link; it is not packed.\n"));
  EXPECT_TRUE(Contains(result.console, "p.arc created with 1 files."));
#ifndef _WIN32
  // A FIFO would block whoever opens it.
  fs::remove("p/link.00000001");
  fs::remove("p/loop");
  // One FIFO lies among the files to pack and the other takes the place of an archive to read.
  // Opening either for reading would wait for a writer that never comes, so the test would hang
  // instead of failing.
  ASSERT_EQ(RunShell("mkfifo p/pipe.00000001 pipe.arc"), 0);
  result = RunCommand({"-c", "-pc", "p"});
  EXPECT_TRUE(Contains(result.console, "Warning: p\\pipe.00000001 is not a plain file; it is not packed.\n"));
  EXPECT_TRUE(Contains(result.console, "p.arc created with 1 files."));
  result = RunCommand({"-x", "-pc", "pipe.arc"});
  EXPECT_TRUE(Contains(result.console, "Error: Couldn't open pipe.arc for reading.\n"));
  WriteBytes("f.arc", BuildArchive({{"pipe", 1, Bytes("x"), false}}, false));
  // Here the FIFO stands where an extracted file should go, and opening it for writing would wait
  // for a reader.
  ASSERT_EQ(RunShell("mkdir f && mkfifo f/pipe.00000001"), 0);
  result = RunCommand({"-x", "-pc", "f.arc"});
  EXPECT_TRUE(Contains(result.console,
                       "Error: Skipping f\\pipe.00000001: something that is not a plain file has "
                       "its name.\n"));
#endif
}

TEST(Safety, PackingAMissingFolderKeepsTheArchive) {
  ScratchFolder scratch;
  WriteText("gone.arc", "the old archive");
  CommandResult result = RunCommand({"-c", "-pc", "gone"});
  EXPECT_TRUE(Contains(result.console, "Error: gone does not exist.\n"));
  EXPECT_EQ(ReadText("gone.arc"), "the old archive");
  result = RunCommand({"-c", "-pc", "-txt", "gone", "gone.arc"});
  EXPECT_EQ(ReadText("gone.arc"), "the old archive");

  WriteText("t/a.00000001", "a");
  // A separator at the end has to be dropped before ".arc" is added; otherwise the archive would
  // be named inside the folder. The check of the names below t shows that nothing was put there.
  for (const char* name : {"t/", "t\\", "t\\\\"}) {
    // Removes the archive of the round before, so that the check below speaks of this one.
    fs::remove("t.arc");
    result = RunCommand({"-c", "-pc", name});
    EXPECT_TRUE(Contains(result.console, "t.arc created with 1 files.")) << name << "\n" << result.console;
    EXPECT_TRUE(fs::is_regular_file("t.arc")) << name;
    EXPECT_EQ(NamesBelow("t"), std::vector<std::string>{"a.00000001"}) << name;
  }
}

TEST(Safety, TwoFilesOfOneRecordNameAreRefused) {
  ScratchFolder scratch;
  // The dot of the folder name is the last one among the first 64 characters of both.
  const std::string stem = "d.x\\" + std::string(70, 'n');
  const std::string file = "p/d.x/" + std::string(70, 'n');
  WriteText(file + "1.00000001", "first");
  WriteText(file + "2.00000001", "second");
  WriteText(file + "3.00000002", "another type");
  const CommandResult result = RunCommand({"-c", "-pc", "p"});
  EXPECT_TRUE(Contains(result.console, "Error: " + stem +
                                           "2.00000001 would have the same name and type in the "
                                           "archive as " +
                                           stem + "1.00000001. Skipping file.\n"))
      << result.console;
  // The first and the third share the shortened name but differ in type, so both are packed; the
  // second has the first one's name and type and is the one left out.
  EXPECT_TRUE(Contains(result.console, "p.arc created with 2 files.")) << result.console;
}

TEST(Safety, ControlCharactersInEntryPathsAreShownEscaped) {
  ScratchFolder scratch;
  WriteBytes("c.arc", BuildArchive({{"bell\x07", 1, Bytes("x"), false},
                                    {"..\\esc\x1b[2J", 1, Bytes("x"), false},
                                    {"del\x7f", 1, Bytes("x"), false},
                                    {"fine", 1, Bytes("fine"), false}},
                                   false));
  const CommandResult result = RunCommand({"-x", "-pc", "c.arc"});
  EXPECT_TRUE(Contains(result.console, "Error: Skipping bell\\x07: its path holds control characters.\n"));
  EXPECT_TRUE(Contains(result.console, "Error: Skipping ..\\esc\\x1B[2J: its path holds control characters.\n"));
  EXPECT_TRUE(Contains(result.console, "Error: Skipping del\\x7F: its path holds control characters.\n"));
  // The refused entries leave no file behind; besides the one good file there is only the record.
  EXPECT_EQ(NamesBelow("c"), (std::vector<std::string>{".brindle", "fine.00000001"}));
  // Goes through all text shown and logged, so a control character that slipped into any message
  // would be found, not just into the ones checked above. The cast matters because a plain char
  // may be signed, and bytes from 0x80 up would then count as less than 0x20.
  for (const std::string& text : {result.console, ReadText("log.txt")})
    for (char c : text) EXPECT_TRUE(c == '\n' || c == '\r' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F));
}

TEST(Safety, ConsoleControlsAndMoreDeviceNamesAreSkippedEverywhere) {
  struct Case {
    std::string path, shown, problem;
  };
  const std::string device = "its path has a name Windows does not allow";
  const std::string control = "its path holds control characters";
  const std::vector<Case> refused = {
      {"CONIN$", "CONIN$", device},
      {"conout$.txt", "conout$.txt", device},
      {"sub\\Clock$", "sub\\Clock$", device},
      {"COM0", "COM0", device},
      {"lpt0.log", "lpt0.log", device},
      {"LPT\u00b3", "LPT\u00b3", device},
      {"csi\xC2\x9B[2J", "csi\\xC2\\x9B[2J", control},
      {"nel\xC2\x85", "nel\\xC2\\x85", control},
      {"c1\xC2\x80", "c1\\xC2\\x80", control},
      {"lre\xE2\x80\xAA", "lre\\xE2\\x80\\xAA", control},
      {"gpj\xE2\x80\xAE.exe", "gpj\\xE2\\x80\\xAE.exe", control},
      {"lri\xE2\x81\xA6", "lri\\xE2\\x81\\xA6", control},
      {"pdi\xE2\x81\xA9", "pdi\\xE2\\x81\\xA9", control},
  };
  // Neighbours of the refused ranges, and names that only look like devices.
  const std::vector<std::string> kept = {
      "nbsp\xC2\xA0", "zwsp\xE2\x80\x8B", "nnbsp\xE2\x80\xAF", "iss\xE2\x81\xAA", "lrm\xE2\x80\x8E", "COM10", "clock",
      "CONIN"};
  ScratchFolder scratch;
  std::vector<TestEntry> entries;
  // The refused entries and the kept ones share one archive, so refusing the former must not keep
  // the latter from being written. Each kept file has its own name as content, which shows a
  // mix-up between entries.
  for (const Case& c : refused) entries.push_back({c.path, 1, Bytes("refused"), false});
  for (const std::string& name : kept) entries.push_back({name, 1, Bytes(name), false});
  WriteBytes("d.arc", BuildArchive(entries, false));
  const CommandResult result = RunCommand({"-x", "-pc", "d.arc"});
  for (const Case& c : refused)
    EXPECT_TRUE(Contains(result.console, "Error: Skipping " + c.shown + ": " + c.problem + ".\n")) << c.shown << "\n"
                                                                                                   << result.console;
  for (const std::string& name : kept) EXPECT_EQ(ReadText(Utf8Path("d/" + name + ".00000001")), name) << name;
  EXPECT_TRUE(Contains(result.console, "Extracted " + std::to_string(kept.size()) + " files."));
  // sub is named by the refused entry sub\Clock$ alone, so the folder must not be made before the
  // name has been checked.
  EXPECT_FALSE(fs::exists("d/sub"));
}

TEST(Safety, EntriesOfOneFileAreWrittenOnceByTheRealExecutable) {
  // Each pair names one file on some system; the first entry's file is kept on every one.
  struct Case {
    const char* first;
    const char* second;
  };
  // The pairs differ in their separator, in nothing, in letter case, in a doubled separator, and
  // in separator and case together.
  const Case cases[] = {
      {"a\\b", "a/b"}, {"same", "same"}, {"Dir\\x", "dir\\X"}, {"f\\g", "f\\\\g"}, {"h/i", "H\\i"},
  };
  const std::string exe = BRINDLE_EXE;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    ScratchFolder scratch;
    WriteBytes("m.arc", BuildArchive({{c.first, 1, Bytes("first"), false},
                                      {"other", 1, Bytes("other"), false},
                                      {c.second, 1, Bytes("second"), false}},
                                     false));
    // The status is 1 because a skipped entry is an error, although the other files were written.
    EXPECT_EQ(RunShell(exe + " -x -txt m.arc > out.txt"), 1);
    const std::string log = ReadText("log.txt");  // CR LF line ends on every system
    EXPECT_TRUE(Contains(log, "Error: Skipping m\\" + std::string(c.second) +
                                  ".00000001: it would write the same file as m\\" + c.first + ".00000001.\r\n"))
        << log;
    EXPECT_TRUE(Contains(log, "Extracted 2 files.")) << log;
    std::string firstFile = c.first;
    std::replace(firstFile.begin(), firstFile.end(), '\\', '/');
    EXPECT_EQ(ReadText("m/" + firstFile + ".00000001"), "first");
    // NamesBelow lists folders too, so a first name with a folder needs an entry for that folder
    // as well: for a\b the list is .brindle, a, a/b.00000001 and other.00000001. Had the second
    // spelling been written beside the first, its name would be one too many.
    std::vector<std::string> expected = {".brindle", firstFile + ".00000001", "other.00000001"};
    if (firstFile.find('/') != std::string::npos) expected.push_back(firstFile.substr(0, firstFile.find('/')));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesBelow("m"), expected);
    EXPECT_EQ(ReadText("m.arc.txt"), std::string(c.first) + ".00000001\r\nother.00000001\r\n");
  }
}

TEST(Safety, OrderFileSpellingsOfOneFilePackItOnce) {
  ScratchFolder scratch;
  WriteText("o/sub/a.00000001", "a");
  WriteText("o/b.00000001", "b");
  WriteText("o.arc.txt",
            "sub\\a.00000001\r\nsub/a.00000001\r\n./sub/a.00000001\r\nsub\\\\a.00000001\r\n.\\sub\\.\\a.00000001\r\n"
            "b.00000001\r\n");
  const std::string exe = BRINDLE_EXE;
  EXPECT_EQ(RunShell(exe + " -c -pc -txt o > out.txt"), 0);
  const std::string log = ReadText("log.txt");  // CR LF line ends on every system
  // Five of the six lines are spellings of sub\a.00000001. The first is taken and the other four
  // are counted as duplicates, which leaves two files with b.
  EXPECT_TRUE(Contains(log, "Found and skipped 4 duplicate file entries in text file.\r\n")) << log;
  EXPECT_TRUE(Contains(log, "o.arc created with 2 files.")) << log;
  const std::vector<uint8_t> packed = ReadBytes("o.arc");
  // Makes sure that the header and both records are there before they are read: 8 + 2 * 80 = 168
  // bytes.
  ASSERT_GE(packed.size(), 8u + 2 * 80);
  EXPECT_EQ(LoadU16(&packed[6], false), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&packed[8])), "sub\\a");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&packed[8 + 80])), "b");
}

#ifndef _WIN32
// A backslash is a name character here, but a separator in an entry path.
TEST(Safety, NamesThatCannotBeEntryPathsAreNotPackedAndNothingOutsideIsRead) {
  ScratchFolder scratch;
  WriteText("secret.00000001", "SECRET");
  WriteText("outside/hidden.00000001", "OUTSIDE");
  WriteText("p/ok.00000001", "ok");
  // With x and y in place, the names below would lead out of p if their backslashes were taken for
  // separators: p/x/../../secret.00000001 is the file with SECRET, and p/y/../../outside is the
  // folder with OUTSIDE.
  fs::create_directories("p/x");
  fs::create_directories("p/y");
  struct Case {
    std::string name, why;
    bool folder;
  };
  const std::string backslash = "holds a backslash, which separates folders in an archive";
  const std::string control = "holds control characters";
  const std::vector<Case> cases = {
      {"x\\..\\..\\secret.00000001", backslash, false},
      {"y\\..\\..\\outside", backslash, true},
      {"bell\x07.00000001", control, false},
      {"nel\xC2\x85", control, true},
  };
  for (const Case& c : cases) {
    if (c.folder)
      fs::create_directory("p/" + c.name);
    else
      WriteText("p/" + c.name, "refused");
  }
  // Lies inside a folder whose own name is refused. Its content must stay out of the archive, so
  // the walk may not go on into such a folder.
  WriteText("p/nel\xC2\x85/inner.00000001", "refused");
  const std::string exe = BRINDLE_EXE;
  EXPECT_EQ(RunShell(exe + " -c -pc p > out.txt"), 1);
  const std::string log = ReadText("log.txt");  // CR LF line ends on every system
  for (const Case& c : cases)
    EXPECT_TRUE(Contains(
        log, "Error: The name of p\\" + EscapeControlCharacters(c.name) + " " + c.why + "; it is not packed.\r\n"))
        << c.name << "\n"
        << log;
  EXPECT_TRUE(Contains(log, "p.arc created with 1 files.")) << log;
  const std::string packed = ReadText("p.arc");
  for (const char* outside : {"SECRET", "OUTSIDE", "refused"}) EXPECT_FALSE(Contains(packed, outside)) << outside;
}
#endif

TEST(Safety, LeftoversOfAStoppedRunAreRemovedNotWrittenThrough) {
  ScratchFolder scratch;
  WriteText("p/a.00000001", "a");
  WriteText("victim.txt", "keep me");
  // The link lies under the name packing uses while it writes p.arc. Writing through it would
  // destroy victim.txt, and renaming it into place would leave p.arc as a link; the checks below
  // cover both.
  if (!MakeLink("victim.txt", TemporaryNameFor("p.arc"))) GTEST_SKIP() << "cannot create symbolic links here";
  const CommandResult result = RunCommand({"-c", "-pc", "p"});
  EXPECT_TRUE(Contains(result.console, "p.arc created with 1 files."));
  EXPECT_EQ(ReadText("victim.txt"), "keep me");
  EXPECT_FALSE(fs::is_symlink("p.arc"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(TemporaryNameFor("p.arc"))));

  // A file that is gone by the time it is read ends its message with a line end.
  std::string console;
  {
    ConsoleTextSink lines(console);
    Log log(lines);
    std::vector<uint8_t> contents;
    Diagnostics messages;
    // The failed read only collects its message, and Print puts it out later. That is how the
    // messages of a worker can wait for their turn in the list.
    EXPECT_FALSE(ReadPackFile("p\\vanished.00000001", contents, messages));
    messages.Print(log);
  }
  EXPECT_EQ(console, "Error: Couldn't open p\\vanished.00000001 for reading.\n");
}

// ---------------------------------------------------------------- edits kept

namespace {

// Gives each file a time well before the run, so that a file written again shows.
std::map<std::string, fs::file_time_type> AgeFiles(const fs::path& root) {
  std::map<std::string, fs::file_time_type> times;
  for (const auto& item : fs::recursive_directory_iterator(root))
    if (item.is_regular_file()) {
      // Each file's own time is moved back by 1000 hours, so a file written again during the test
      // has a clearly later time. The map returned gives the time to expect for a file that was
      // left alone.
      const fs::file_time_type old = fs::last_write_time(item.path()) - std::chrono::hours(1000);
      fs::last_write_time(item.path(), old);
      times[fs::relative(item.path(), root).generic_string()] = old;
    }
  return times;
}

// Changes a file's bytes as an editor would: one byte of the same size, or more bytes.
std::vector<uint8_t> Edited(std::vector<uint8_t> bytes, bool sameSize) {
  // An empty file has no byte to flip, so it gets the added text even when the same size was asked
  // for. The 11 bytes of "plain bytes", for instance, stay 11 with byte 5 changed, or grow to 17
  // with the six added ones.
  if (sameSize && !bytes.empty())
    bytes[bytes.size() / 2] ^= 0x20;
  else
    bytes.insert(bytes.end(), {'\r', '\n', 'e', 'd', 'i', 't'});
  return bytes;
}

std::string KeptWarning(std::size_t kept, const std::string& source) {
  if (kept == 1) return "Warning: 1 file differs from " + source + " and was kept; -y overwrites it.\n";
  return "Warning: " + std::to_string(kept) + " files differ from " + source + " and were kept; -y overwrites them.\n";
}

// The console's last line but the count of errors.
std::string LastLineBeforeErrorCount(const std::string& console) {
  // Console text ends with a line end, which may leave an empty last piece to drop first; the
  // count of errors, if there is one, is the line before it. The line end put back at the close
  // makes the result comparable with KeptWarning's text.
  std::vector<std::string> lines = Lines(console);
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (!lines.empty() && Contains(lines.back(), "; see log.txt")) lines.pop_back();
  return lines.empty() ? "" : lines.back() + "\n";
}

}  // namespace

// Extracting over a folder made from the archive leaves every file that holds what would be
// written as it is (its time stays), and keeps every file, an entry's or a conversion's, that
// differs, saying so; "-y" writes those over. The same whichever way the files are put in
// place (straight from the workers, renamed in table order, written by the calling thread).
TEST(Edits, ExtractingAgainKeepsEditedFilesUnlessTold) {
  const std::vector<RowSample> samples = RowSamples();
  const auto sample = [&](const std::string& row) {
    // The row must be among the samples: find_if's result is used without a check against end().
    return std::find_if(samples.begin(), samples.end(), [&](const RowSample& s) { return s.row == row; })->bytes;
  };
  std::vector<TestEntry> entries = {
      {"msg\\greet", 0x242BB29A, sample("GMD"), true},
      {"data\\enemy", 0x4C0DB839, sample("XFS"), true},
      {"ui\\logo", 0x241F5DEB, sample("TEX to DDS"), true},
      {"stage\\s_lot", 0x15302EF4, sample("LOT"), false},
      {"chr\\body", 0x58A15856, sample("MOD"), true},
      {"plain", 1, Bytes("plain bytes"), false},
      {"stage\\bad", 0x15302EF4, {'l', 'o', 't', 0, 1, 0, 0, 0, 1, 0, 0, 0}, false},
  };
  // Built before the extra entry is added, so this archive has seven entries and the next one
  // eight. PLAIN names the same file as plain where letter case doesn't count, which makes entries
  // meet and takes extraction down another path.
  const std::vector<uint8_t> archive = BuildArchive(entries, false);
  entries.push_back({"PLAIN", 1, Bytes("the same file again"), false});
  const std::vector<uint8_t> meeting = BuildArchive(entries, false);
  // A text an earlier archive's LOT file gave, which this one's can't give.
  const std::string staleText = "stage/bad.lot.txt";

  struct Way {
    const char* name;
    std::vector<std::string> options;
    const std::vector<uint8_t>* archive;
  };
  const std::vector<std::string> convert = {"-x", "-dd", "-gmd", "-xfs", "-tex", "-lot", "-mod", "-txt"};
  // Takes its first list by value and so works on a copy; convert stays as it is for the next way.
  const auto with = [](std::vector<std::string> options, std::vector<std::string> more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
  };
  const std::vector<Way> ways = {
      {"no conversions", {"-x", "-dd", "-txt", "-j", "8"}, &archive},
      {"conversions, 8 workers", with(convert, {"-j", "8"}), &archive},
      {"conversions, 1 worker", with(convert, {"-j", "1"}), &archive},
      {"files that meet", with(convert, {"-j", "8"}), &meeting},
  };
  enum class Edits { None, One, Every };
  for (const Way& way : ways)
    for (const Edits edits : {Edits::None, Edits::One, Edits::Every})
      for (const bool overwrite : {false, true}) {
        const std::string what =
            std::string(way.name) + ", " + std::to_string(int(edits)) + " edits" + (overwrite ? ", -y" : "");
        ScratchFolder scratch;
        WriteBytes("e.arc", *way.archive);
        std::vector<std::string> command = way.options;
        command.push_back("e.arc");
        RunCommand(command);
        // The first extraction went into an empty place, so its files are what the archive gives.
        // Everything after the second one is measured against this state.
        const auto fresh = FolderContents("e");
        const std::string order = ReadText("e.arc.txt");
        const auto times = AgeFiles("e");
        // Tells the first way, which converts nothing, from the other three by comparing option
        // lists.
        const bool converting = way.options != ways[0].options;

        std::map<std::string, std::vector<uint8_t>> edited;
        // The edits alternate between same-size and longer ones, starting with the same size. The
        // right side of the assignment is evaluated before edited[file] adds its entry, so the
        // size seen for the first file is 0, for the second 1, and so on.
        for (const auto& [file, bytes] : fresh)
          if (edits == Edits::Every || (edits == Edits::One && file == "plain.00000001"))
            edited[file] = Edited(bytes, edited.size() % 2 == 0);
        // The first extraction doesn't make this file, as the broken LOT entry gives no text. It
        // is planted only where conversions run, because without them no entry lays claim to that
        // name.
        if (edits == Edits::Every && converting) edited[staleText] = Bytes("version = 1\r\n");
        for (const auto& [file, bytes] : edited) WriteBytes(fs::path("e") / file, bytes);

        if (overwrite) command.insert(command.begin(), "-y");
        const CommandResult result = RunCommand(command);
        for (const auto& [file, bytes] : fresh) {
          const fs::path path = fs::path("e") / file;
          const bool kept = edited.count(file) && !overwrite;
          EXPECT_EQ(ReadBytes(path), kept ? edited[file] : bytes) << what << ": " << file;
          // Holds with "-y" too: a file that already has the right content is not written again,
          // and its aged time shows it.
          if (!edited.count(file)) {
            EXPECT_EQ(fs::last_write_time(path), times.at(file)) << what << ": " << file;
          }
          std::string shown = "e/" + file;
          std::replace(shown.begin(), shown.end(), '/', '\\');
          EXPECT_EQ(Contains(result.console, "Kept " + shown + ": it differs from the archive.\n"), kept)
              << what << ": " << file << "\n"
              << result.console;
        }
        // The conversion has nothing to put in its place. With "-y" the outdated text is therefore
        // removed, while without it the text is kept and counted like any other file that differs.
        if (edited.count(staleText)) {
          EXPECT_EQ(fs::exists(fs::path("e") / staleText), !overwrite) << what << ": " << staleText;
        }
        const std::size_t kept = overwrite ? 0 : edited.size();
        if (kept) {
          // The warning has to come last, before nothing but the error count, so that it isn't
          // lost among the lines of the files. Its number includes the planted text.
          EXPECT_EQ(LastLineBeforeErrorCount(result.console), KeptWarning(kept, "the archive")) << what;
        } else {
          EXPECT_FALSE(Contains(result.console, "differ")) << what << "\n" << result.console;
        }
        EXPECT_EQ(ReadText("e.arc.txt"), order) << what << ": the order file lists every entry";
        EXPECT_EQ(fs::last_write_time("e/.brindle"), times.at(".brindle")) << what << ": the record still holds";
      }
}

// A dropped resource's conversion meets the files beside it as extraction's does: a companion
// that holds what it would write is left as it is, one that differs is kept, and "-y" writes
// it over.
TEST(Edits, ADroppedResourceKeepsItsEditedCompanions) {
  const std::vector<RowSample> samples = RowSamples();
  struct Drop {
    const char* row;
    const char* name;
    const char* shownFolder;  // what the conversion's messages put before the companion's name
  };
  for (const Drop drop :
       {Drop{"GMD", "greet.gmd", "d/"}, Drop{"TEX to DDS", "logo.tex", "d/"}, Drop{"XFS", "enemy.sdl", ".\\d/"}})
    for (const bool overwrite : {false, true}) {
      const std::string what = std::string(drop.name) + (overwrite ? ", -y" : "");
      ScratchFolder scratch;
      fs::create_directory("d");
      const auto sample = std::find_if(samples.begin(), samples.end(),
                                       [&](const RowSample& s) { return s.row == std::string(drop.row); });
      WriteBytes(fs::path("d") / drop.name, sample->bytes);
      const std::string dropped = std::string("d/") + drop.name;
      RunCommand({dropped});
      // The dropped resource is taken away so that the snapshot below holds the companions alone.
      // It is written back before the second drop, which needs it as input.
      fs::remove(fs::path("d") / drop.name);
      const auto fresh = FolderContents("d");
      ASSERT_FALSE(fresh.empty()) << what;
      const auto times = AgeFiles("d");
      // Only the first companion is edited, at the same size where it has any bytes. The others
      // serve as the check that unedited files are left as they are, time included.
      const std::string editedFile = fresh.front().first;
      const std::vector<uint8_t> edited = Edited(fresh.front().second, true);
      WriteBytes(fs::path("d") / editedFile, edited);
      WriteBytes(fs::path("d") / drop.name, sample->bytes);

      std::vector<std::string> command = {dropped};
      if (overwrite) command.insert(command.begin(), "-y");
      const CommandResult result = RunCommand(command);
      for (const auto& [file, bytes] : fresh) {
        const fs::path path = fs::path("d") / file;
        // The edited file keeps its edit without "-y" and gets the conversion's bytes back with
        // it. For the rest both answers are the same, since their content already matches.
        const bool kept = file == editedFile && !overwrite;
        EXPECT_EQ(ReadBytes(path), kept ? edited : bytes) << what << ": " << file;
        if (file != editedFile) {
          EXPECT_EQ(fs::last_write_time(path), times.at(file)) << what << ": " << file;
        }
      }
      const std::string warning = KeptWarning(1, "the conversion of " + dropped);
      EXPECT_EQ(Contains(result.console, warning), !overwrite) << what << "\n" << result.console;
      EXPECT_EQ(Contains(result.console, "Kept " + std::string(drop.shownFolder) + editedFile +
                                             ": it differs from the conversion of " + dropped + ".\n"),
                !overwrite)
          << what << "\n"
          << result.console;
    }
}
