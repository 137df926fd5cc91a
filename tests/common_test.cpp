/*
 * Checks the shared helpers for reading bytes, formatting text and JSON, logging, handling files,
 * working in parallel and matching wildcards. Many tests walk a table of cases and stream the case
 * into the failure message, so a new case is usually one more row. The file tests declare a
 * ScratchFolder before they use a relative path. The OrderedWork tests drive RunInOrder through
 * its callbacks and steer the threads with mutexes, condition variables and short sleeps, so their
 * budgets, sizes and waiting times depend on one another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/byte_reader.h"
#include "common/bytes.h"
#include "common/conversion_output.h"
#include "common/fs.h"
#include "common/json.h"
#include "common/log.h"
#include "common/ordered_work.h"
#include "common/portability.h"
#include "common/progress_line.h"
#include "common/text.h"
#include "common/wildcard.h"
#include "tests/test_support.h"

TEST(ByteReader, ReadsBothByteOrdersAndFailsStickyPastTheEnd) {
  const std::vector<uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05};
  ByteReader little(bytes);
  EXPECT_EQ(little.U32(), 0x04030201u);
  ByteReader big(bytes, true);
  EXPECT_EQ(big.U16(), 0x0102u);
  EXPECT_EQ(big.U16(), 0x0304u);
  EXPECT_FALSE(big.Failed());
  // Four of the five bytes are used up, so this two-byte read is one short: it yields 0 and sets
  // the failure that the last read then meets.
  EXPECT_EQ(big.U16(), 0u);
  EXPECT_TRUE(big.Failed());
  EXPECT_EQ(big.U8(), 0u) << "a failed reader yields zeros even where bytes remain";
}

TEST(ByteReader, CStringNeedsItsTerminatorInRange) {
  const std::vector<uint8_t> bytes = {'a', 'b', 0, 'c'};
  ByteReader reader(bytes);
  EXPECT_EQ(reader.CString(), "ab");
  EXPECT_EQ(reader.Position(), 3u);
  // The first string took its terminator with it, which put the position at 3. Only 'c' is left,
  // with no zero after it, so the result is empty instead of "c" and the reader has failed.
  EXPECT_EQ(reader.CString(), "");
  EXPECT_TRUE(reader.Failed());
}

TEST(ByteReader, SubRangeIsBoundedByItsParent) {
  const std::vector<uint8_t> bytes(10, 7);
  ByteReader reader(bytes);
  reader.Skip(6);
  // Six of ten bytes are skipped, so a range of four ends exactly at the parent's end, which still
  // counts as inside.
  ByteReader inside = reader.Sub(4);
  EXPECT_FALSE(reader.Failed());
  EXPECT_EQ(inside.Size(), 4u);
  // One byte more than the parent has. The child is not shortened to ten bytes but starts out
  // failed, and so reads zeros.
  ByteReader outside = ByteReader(bytes).Sub(11);
  EXPECT_TRUE(outside.Failed());
  EXPECT_EQ(outside.U8(), 0u);
}

TEST(Bytes, ReadU32AdvancesAndReversalWorksPerUnit) {
  const uint8_t data[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  // ReadU32 moves the pointer it is given, so the two calls read bytes 0 to 3 and 4 to 7, and the
  // cursor ends just past the array.
  const uint8_t* cursor = data;
  EXPECT_EQ(ReadU32(cursor, true), 0x11223344u);
  EXPECT_EQ(ReadU32(cursor, false), 0x88776655u);
  EXPECT_EQ(cursor, data + 8);

  struct Case {
    int unit;
    uint32_t expected;
  };
  // Unit 1 leaves the value alone, unit 2 swaps the bytes within each half (1122 becomes 2211),
  // and unit 4 turns the whole word around.
  for (const Case& c : {Case{1, 0x11223344u}, Case{2, 0x22114433u}, Case{4, 0x44332211u}}) {
    uint32_t value = 0x11223344u;
    ReverseBytesInUnits(value, c.unit);
    EXPECT_EQ(value, c.expected) << "unit " << c.unit;
  }
  uint8_t run[3] = {1, 2, 3};
  ReverseBytes(run, 3);
  EXPECT_EQ(run[0], 3);
  EXPECT_EQ(run[2], 1);
}

TEST(Text, SplitKeyValueCutsAtTheFirstEquals) {
  struct Case {
    std::string text, key, value;
  };
  for (const Case& c : {Case{"Width=256", "Width", "256"}, Case{"a=b=c", "a", "b=c"}, Case{"plain", "plain", ""},
                        Case{"=x", "", "x"}}) {
    // The value starts out filled, so that "plain", which has no equals sign, proves that
    // SplitKeyValue empties it and doesn't just leave it untouched.
    std::string text = c.text, value = "stale";
    SplitKeyValue(text, value);
    EXPECT_EQ(text, c.key);
    EXPECT_EQ(value, c.value);
  }
  std::string blanks = " \t x y";
  TrimLeadingBlanks(blanks);
  EXPECT_EQ(blanks, "x y");
}

TEST(Text, FormatsSixtyFourBitAndSizeValuesOnEverySystem) {
  // Too large for 32 bits, as are the -5LL argument's type and the largest unsigned value beside
  // it: a format that read only half of an argument would print other digits.
  const std::size_t size = 123456789012u;
  EXPECT_EQ(FormatText("%zu %lld %llu %08X %.2f", size, -5LL, 18446744073709551615ULL, 0xABCu, 1.5),
            "123456789012 -5 18446744073709551615 00000ABC 1.50");
  // Longer than the 1999 bytes at which a Log cuts its messages, to show that FormatText has no
  // such limit.
  EXPECT_EQ(FormatText("%s", std::string(3000, 'x').c_str()).size(), 3000u);
}

TEST(Text, DigitsAreGroupedByThrees) {
  struct Case {
    uint64_t value;
    const char* text;
  };
  // 999 and 1000 lie on either side of the first comma, and 100000 checks that a full group of
  // three at the front gets no comma before it. The last value, 2^32 - 1, needs three commas.
  for (const Case& c : {Case{0, "0"}, Case{999, "999"}, Case{1000, "1,000"}, Case{4512, "4,512"},
                        Case{100000, "100,000"}, Case{4294967295u, "4,294,967,295"}})
    EXPECT_EQ(GroupedDigits(c.value), c.text) << c.value;
}

// Quotes, backslashes and controls are escaped; bytes that are no UTF-8 come as the lone
// surrogates U+DC80 to U+DCFF, one for each byte, characters around them kept.
TEST(Json, StringsCarryEveryByte) {
  struct Case {
    std::string bytes;
    std::string json;
  };
  const std::vector<Case> cases = {
      {"chr\\pl0000", R"("chr\\pl0000")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"tab\tline\nbell\x07\x7f", "\"tab\\u0009line\\u000abell\\u0007\x7f\""},
      {"caf\xC3\xA9 \xE6\x97\xA5", "\"caf\xC3\xA9 \xE6\x97\xA5\""},
      {"caf\xE9", R"("caf\udce9")"},
      {"\xC3\xA9\xC3", "\"\xC3\xA9\\udcc3\""},
      {"\xED\xA0\x80", R"("\udced\udca0\udc80")"},
      {std::string("a\0b", 3), R"("a\u0000b")"},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.bytes), c.json) << c.json;
}

TEST(Portability, CaseInsensitiveComparisonAndNativePaths) {
  EXPECT_TRUE(EqualsNoCase("TeX", "tex"));
  EXPECT_FALSE(EqualsNoCase("tex", "texs"));
  EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
  // Compared as paths, not as strings, so the check holds whichever separator the system prefers.
  EXPECT_EQ(std::filesystem::path(NativePath("a\\b\\c.tex")), std::filesystem::path("a") / "b" / "c.tex");
}

TEST(Log, LongMessagesAreCutAtTheBuffer) {
  std::string console;
  ConsoleTextSink sink(console);
  Log log(sink);
  log.Printf("%s", std::string(5000, 'x').c_str());
  // The limit is 1999 bytes for the whole message. The cases below reach the same total with their
  // prefixes: 7 + 1992 for "Error: " and 9 + 1990 for "Warning: ".
  EXPECT_EQ(console.size(), 1999u);
  // The "Error: " is part of the message the buffer holds.
  console.clear();
  log.Error("%s", std::string(5000, 'x').c_str());
  EXPECT_EQ(console, "Error: " + std::string(1992, 'x'));
  // So is a line worded already.
  console.clear();
  log.Report(brindle::Severity::Warning, brindle::LineKind::Message, "Warning: " + std::string(5000, 'x'));
  EXPECT_EQ(console, "Warning: " + std::string(1990, 'x'));
  // A character the cut would split is left out whole, so that the log stays UTF-8.
  console.clear();
  // The last character takes three bytes in UTF-8, which would make 2000, one too many. Two of
  // them would still fit, but the log stops at 1997 so as not to keep part of a character.
  log.Printf("%s\u65e5", std::string(1997, 'x').c_str());
  EXPECT_EQ(console, std::string(1997, 'x'));
}

// Each log counts the errors and warnings reported through it by their severity, console-only
// and worded lines included, and nothing another log reported; a quiet log neither shows nor
// counts anything.
TEST(Log, EachLogCountsItsOwnErrorsAndWarningsBySeverity) {
  brindle::CollectingSink lines;
  // Two logs share one sink, so their separate counts can only come from the logs themselves and
  // not from the lines collected.
  Log first(lines), second(lines), quiet(Log::Quiet::Yes);
  first.Error("one\n");
  first.Report(brindle::Severity::Error, brindle::LineKind::ConsoleOnly, "Error: two\n");
  // The severity follows from the method called, not from the wording: this counts as a warning
  // although its text begins with "Error:".
  first.Warning("Error: not at the start\n");
  second.Printf("Fine.\n");
  quiet.Error("unseen\n");
  EXPECT_EQ(first.ErrorLines(), 2);
  EXPECT_EQ(first.WarningLines(), 1);
  EXPECT_EQ(second.ErrorLines(), 0);
  EXPECT_EQ(quiet.ErrorLines(), 0);
  second.Error("three\n");
  second.ResultPrintf("Done.\n");
  EXPECT_EQ(second.ErrorLines(), 1);
  EXPECT_EQ(second.WarningLines(), 0);
  EXPECT_EQ(lines.Text(), "Error: one\nError: two\nWarning: Error: not at the start\nFine.\nError: three\nDone.\n");
  using brindle::LineKind;
  using brindle::Severity;
  // One pair for each line that reached the sink, in the order of the calls above; the quiet log's
  // line has none. The kind is kept apart from the severity, so a console-only error still counts
  // as an error.
  const std::vector<std::pair<Severity, LineKind>> expected = {
      {Severity::Error, LineKind::Message},   {Severity::Error, LineKind::ConsoleOnly},
      {Severity::Warning, LineKind::Message}, {Severity::Info, LineKind::Message},
      {Severity::Error, LineKind::Message},   {Severity::Info, LineKind::Result}};
  // An ASSERT, because the loop below indexes the collected lines by the size of the expected
  // ones.
  ASSERT_EQ(lines.Lines().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(lines.Lines()[i].severity, expected[i].first) << lines.Lines()[i].text;
    EXPECT_EQ(lines.Lines()[i].kind, expected[i].second) << lines.Lines()[i].text;
  }
}

// A converter's lines keep the severity they were given, and the writer passes them on with it.
TEST(Diagnostics, LinesKeepTheirSeverityThroughTheLog) {
  Diagnostics diagnostics;
  // Add gives a line the severity Info and no prefix, while Warning and Error put theirs in front
  // of the text.
  diagnostics.Add("Wrote %s\n", "a.txt");
  diagnostics.Warning("%s is odd.\n", "b.tex");
  diagnostics.Error("Couldn't open %s for reading.\n", "c.dds");
  using brindle::Severity;
  const std::vector<std::pair<Severity, std::string>> expected = {
      {Severity::Info, "Wrote a.txt\n"},
      {Severity::Warning, "Warning: b.tex is odd.\n"},
      {Severity::Error, "Error: Couldn't open c.dds for reading.\n"}};
  ASSERT_EQ(diagnostics.Lines().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(diagnostics.Lines()[i].severity, expected[i].first) << i;
    EXPECT_EQ(diagnostics.Lines()[i].text, expected[i].second) << i;
  }
  brindle::CollectingSink lines;
  Log log(lines);
  // The lines gathered so far go to the log with their severities, which is what raises its
  // counts. Their texts must arrive unchanged, so a prefix they already carry is not put on a
  // second time.
  diagnostics.Print(log);
  EXPECT_EQ(log.ErrorLines(), 1);
  EXPECT_EQ(log.WarningLines(), 1);
  ASSERT_EQ(lines.Lines().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(lines.Lines()[i].severity, expected[i].first) << i;
    EXPECT_EQ(lines.Lines()[i].text, expected[i].second) << i;
  }
}

TEST(Files, NamesThatAreNotUtf8AreReadInTheCodePageOnWindows) {
  ScratchFolder scratch;
#ifdef _WIN32
  const std::string name = "caf\u00e9.bin";  // E9 in code page 1252, Wine's for an English locale
#else
  const std::string name = "caf\xE9.bin";  // file names are bytes
#endif
  // A lone E9 byte is not valid UTF-8. On Windows the name is then read in the code page and the
  // file must turn up under the UTF-8 name; elsewhere the byte is used as it stands, and both
  // names are the same.
  ASSERT_TRUE(ReplaceFileContents("caf\xE9.bin", "x", 1));
  EXPECT_EQ(ReadText(Utf8Path(name)), "x");
  EXPECT_TRUE(IsRegularFile(name));
}

TEST(Files, ReplaceWritesCompletelyOrLeavesTheOldFile) {
  ScratchFolder scratch;
  WriteText("old.bin", "old");
  ASSERT_TRUE(ReplaceFileContents("old.bin", std::vector<uint8_t>{'n', 'e', 'w'}));
  EXPECT_EQ(ReadText("old.bin"), "new");
  // The temporary file must not remain beside the new one once the replacement has succeeded.
  EXPECT_FALSE(std::filesystem::exists(TemporaryNameFor("old.bin")));
  // Missing folders are not created on the way, so writing into a new folder needs
  // MakeParentFolders first.
  EXPECT_FALSE(ReplaceFileContents("missing\\folder\\x.bin", std::vector<uint8_t>{1}));
}

TEST(Files, MakeParentFoldersAndSortedListing) {
  ScratchFolder scratch;
  MakeParentFolders("a\\b/c\\file.txt");
  EXPECT_TRUE(std::filesystem::is_directory("a/b/c"));
  EXPECT_FALSE(std::filesystem::exists("a/b/c/file.txt"));
  WriteText("a/Zeta.txt", "1");
  WriteText("a/alpha.txt", "22");
  std::vector<FolderItem> items;
  int error = -1;
  ASSERT_TRUE(ListFolder("a", items, error));
  ASSERT_EQ(items.size(), 3u);
  // The order ignores case: by plain byte values "Zeta.txt" (Z is 5A) would come before
  // "alpha.txt" (a is 61). The folder b is sorted among the files, not ahead of them.
  EXPECT_EQ(items[0].name, "alpha.txt");
  EXPECT_EQ(items[0].size, 2u);
  EXPECT_EQ(items[1].name, "b");
  EXPECT_TRUE(items[1].isFolder);
  EXPECT_EQ(items[2].name, "Zeta.txt");
  EXPECT_FALSE(ListFolder("nowhere", items, error));
  EXPECT_NE(error, 0);
}

#ifndef _WIN32
TEST(Files, ListingTellsLinksAndSpecialFilesAndReadingTakesOnlyPlainFiles) {
  ScratchFolder scratch;
  WriteText("a/file.bin", "12345");
  MakeParentFolders("a\\sub\\x");
  ASSERT_EQ(RunShell("cd a && ln -s file.bin to_file && ln -s sub to_sub && ln -s missing dangling && mkfifo pipe"), 0);
  std::vector<FolderItem> items;
  // Starts at a value other than 0, so the check after the call shows that a successful listing
  // sets it to 0.
  int error = -1;
  ASSERT_TRUE(ListFolder("a", items, error));
  EXPECT_EQ(error, 0);
  struct Expected {
    const char* name;
    bool isFolder, isLink, isRegular;
    uint64_t size;
  };
  // The rows stand in listing order. For a link, isFolder, isRegular and size describe what it
  // leads to, and isLink tells of the link itself: to_file is a regular file of 5 bytes and a link
  // at once. A dangling link has no target to describe, so only isLink is set, and a FIFO has no
  // flag set at all.
  const Expected expected[] = {{"dangling", false, true, false, 0}, {"file.bin", false, false, true, 5},
                               {"pipe", false, false, false, 0},    {"sub", true, false, false, 0},
                               {"to_file", false, true, true, 5},   {"to_sub", true, true, false, 0}};
  ASSERT_EQ(items.size(), std::size(expected));
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].name, expected[i].name);
    EXPECT_EQ(items[i].isFolder, expected[i].isFolder) << expected[i].name;
    EXPECT_EQ(items[i].isLink, expected[i].isLink) << expected[i].name;
    EXPECT_EQ(items[i].isRegular, expected[i].isRegular) << expected[i].name;
    EXPECT_EQ(items[i].size, expected[i].size) << expected[i].name;
  }

  std::vector<uint8_t> contents;
  EXPECT_TRUE(ReadWholeFile("a\\to_file", contents));
  EXPECT_EQ(contents, (std::vector<uint8_t>{'1', '2', '3', '4', '5'}));
  // A FIFO without a writer would block whoever opens it for reading.
  for (const char* refused : {"a\\pipe", "a\\sub", "a\\dangling", "a\\missing"}) {
    EXPECT_FALSE(ReadWholeFile(refused, contents)) << refused;
    EXPECT_EQ(OpenFileToRead(refused), nullptr) << refused;
  }
}
#endif

TEST(Files, ListedNamesBeyondAsciiCanBeOpened) {
  ScratchFolder scratch;
  const std::string folder = "\u00dcbung\u65e5\u672c";
  const std::vector<std::string> names = {"caf\u00e9.mod", "\u00c4rger \u00df.bin", "\u65e5\u672c\u8a9e.gmd"};
  MakeParentFolders(folder + "\\sub\\file");
  EXPECT_TRUE(std::filesystem::is_directory(Utf8Path(folder + "/sub")));
  for (const std::string& name : names) ASSERT_TRUE(ReplaceFileContents(folder + "\\" + name, "data", 4)) << name;
  std::vector<FolderItem> items;
  int error = -1;
  ASSERT_TRUE(ListFolder(folder, items, error));
  std::vector<std::string> listed;
  for (const FolderItem& item : items) listed.push_back(item.name);
  // The letters beyond ASCII begin with the bytes C3 and E6, which are larger than the 's' (73) of
  // "sub", so the folder comes second, after the name that starts with a plain 'c'.
  EXPECT_EQ(listed, (std::vector<std::string>{names[0], "sub", names[1], names[2]})) << "UTF-8, sorted bytewise";
  for (const FolderItem& item : items) {
    if (item.isFolder) continue;
    const std::string path = folder + "\\" + item.name;
    EXPECT_TRUE(std::filesystem::exists(Utf8Path(folder + "/" + item.name))) << path;
    std::vector<uint8_t> contents;
    EXPECT_TRUE(IsRegularFile(path)) << path;
    EXPECT_TRUE(ReadWholeFile(path, contents) && contents.size() == 4) << path;
    // Stops the test on failure, as the removal and the final check rely on the renamed file. The
    // listing was taken beforehand, so the new names don't show up in this loop.
    ASSERT_TRUE(RenameReplacing(path, path + ".old")) << path;
    EXPECT_TRUE(RemoveFile(path + ".old")) << path;
  }
  // The loop has removed the files, so the first entry found has to be the remaining folder.
  EXPECT_EQ(std::filesystem::directory_iterator(Utf8Path(folder))->path().filename(), "sub");
}

TEST(Files, KindOfPathDoesNotFollowLinks) {
  ScratchFolder scratch;
  WriteText("file", "x");
  std::filesystem::create_directory("folder");
  // Links can't be made everywhere. If one of the three fails, the link rows are skipped below and
  // the other rows are still checked.
  const bool links = MakeLink("file", "to-file") && MakeLink("folder", "to-folder") && MakeLink("gone", "dangling");
  struct Case {
    const char* path;
    PathKind kind;
    bool isLink;
  };
  // A path that runs through a plain file, as "file\\below" does, counts as missing. Links are
  // reported as Link whether they lead to a file, to a folder or nowhere.
  const Case cases[] = {
      {"file", PathKind::File, false},           {"folder", PathKind::Folder, false},
      {"missing", PathKind::Missing, false},     {"missing\\below", PathKind::Missing, false},
      {"file\\below", PathKind::Missing, false}, {"to-file", PathKind::Link, true},
      {"to-folder", PathKind::Link, true},       {"dangling", PathKind::Link, true},
  };
  for (const Case& c : cases)
    if (links || !c.isLink) {
      EXPECT_EQ(KindOfPath(c.path), c.kind) << c.path;
    }
#ifndef _WIN32
  ASSERT_EQ(RunShell("mkfifo fifo"), 0);
  EXPECT_EQ(KindOfPath("fifo"), PathKind::Other);
#endif
}

TEST(Files, NewFilesAreCreatedOnlyWhereNothingHasTheName) {
  ScratchFolder scratch;
  WriteText("old", "keep");
  WriteText("victim", "keep too");
  const bool links = MakeLink("victim", "link") && MakeLink("never-made", "dangling");
  struct Case {
    const char* path;
    bool created, taken, isLink;
  };
  // The flag taken separates two ways to fail: something already has the name, which includes a
  // dangling link, or the file can't be made for another reason, such as a folder that isn't
  // there.
  const Case cases[] = {
      {"new", true, false, false},     {"old", false, true, false},         {"link", false, true, true},
      {"dangling", false, true, true}, {"no\\folder", false, false, false},
  };
  for (const Case& c : cases) {
    if (c.isLink && !links) continue;
    // Starts as the opposite of what is expected, so CreateNewFile has to set it in each case,
    // whether it succeeds or fails.
    bool taken = !c.taken;
    std::FILE* file = CreateNewFile(c.path, taken);
    EXPECT_EQ(file != nullptr, c.created) << c.path;
    EXPECT_EQ(taken, c.taken) << c.path;
    if (file) {
      EXPECT_TRUE(WriteAndClose(file, "made", 4)) << c.path;
    }
  }
  EXPECT_EQ(ReadText("new"), "made");
  EXPECT_EQ(ReadText("old"), "keep");
  // Had the link been followed, the target would have been overwritten here, and the dangling one
  // would have created "never-made".
  EXPECT_EQ(ReadText("victim"), "keep too");
  EXPECT_FALSE(std::filesystem::exists("never-made"));
}

TEST(Files, ThreadsReadOneStreamAtTheirOwnPositions) {
  ScratchFolder scratch;
  const std::vector<uint8_t> bytes = Pattern(1 << 20);
  WriteBytes("data", bytes);
  std::FILE* stream = OpenFileToRead("data");
  ASSERT_NE(stream, nullptr);
  // The threads only count their mismatches here; the total is checked once they have all been
  // joined.
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      std::vector<uint8_t> chunk(4099);
      // The threads start 977 bytes apart and advance by 48056, so their 4099-byte chunks overlap
      // without being equal. If ReadAt relied on a position shared through the stream, one thread
      // could move it under another and the compared bytes would differ.
      for (std::size_t position = t * 977; position + chunk.size() <= bytes.size(); position += 8 * 6007)
        if (!ReadAt(stream, position, chunk.data(), chunk.size()) ||
            !std::equal(chunk.begin(), chunk.end(), bytes.begin() + position))
          ++wrong;
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  uint8_t last[2] = {};
  EXPECT_TRUE(ReadAt(stream, bytes.size() - 1, last, 1));
  EXPECT_EQ(last[0], bytes.back());
  EXPECT_FALSE(ReadAt(stream, bytes.size() - 1, last, 2)) << "the end comes before every byte";
  EXPECT_FALSE(ReadAt(stream, bytes.size() + 10, last, 1));
  // Closed only after the joins above, since the threads use this same stream.
  std::fclose(stream);
}

namespace {

// Three items of 50 bytes each in a budget of 100, on three workers: the first waits until
// the third is produced or the wait runs out. Whether the third can start while the first
// is still being produced depends on what the second's result is charged once produced.
struct HeldBytesRun {
  bool thirdProducedWhileFirstWaited = false;
  std::vector<std::size_t> finished;
};

HeldBytesRun RunWithHeldBytes(uint64_t heldBySecond, std::chrono::milliseconds firstWaits) {
  HeldBytesRun run;
  std::mutex mutex;
  std::condition_variable changed;
  bool thirdProduced = false;
  OrderedWork<std::size_t> work;
  work.bytesOf = [](std::size_t) { return uint64_t(50); };
  // The first two items are charged 50 each and fill the budget of 100, so the third can't start.
  // Once the second is produced, its charge changes to heldBySecond: 0 frees the 50 bytes the
  // third needs, while 50 frees none until results are finished.
  work.bytesHeld = [&](const std::size_t& index) { return index == 1 ? heldBySecond : uint64_t(50); };
  work.produce = [&](std::size_t index, int, bool) {
    std::unique_lock<std::mutex> lock(mutex);
    if (index == 0) {
      // Waiting gives up the mutex, without which the other items could not get through produce.
      // The stored result is that of the condition, so it is false if the time runs out first.
      run.thirdProducedWhileFirstWaited = changed.wait_for(lock, firstWaits, [&] { return thirdProduced; });
    } else if (index == 2) {
      thirdProduced = true;
      changed.notify_all();
    }
    return index;
  };
  work.finish = [&](std::size_t index, std::size_t& result) {
    EXPECT_EQ(result, index);
    run.finished.push_back(index);
    return true;
  };
  RunInOrder(3, 3, 100, work);
  return run;
}

}  // namespace

TEST(OrderedWork, AProducedResultIsChargedWhatItHoldsAndTheBudgetStillBounds) {
  using std::chrono::milliseconds;
  const std::vector<std::size_t> inOrder = {0, 1, 2};
  // The second result holds nothing: the third starts beside the first, which then goes on.
  const HeldBytesRun small = RunWithHeldBytes(0, milliseconds(20000));
  EXPECT_TRUE(small.thirdProducedWhileFirstWaited);
  EXPECT_EQ(small.finished, inOrder);
  // It holds as much as it was estimated at: the third waits until the first is finished.
  const HeldBytesRun large = RunWithHeldBytes(50, milliseconds(300));
  EXPECT_FALSE(large.thirdProducedWhileFirstWaited);
  EXPECT_EQ(large.finished, inOrder);
}

namespace {

// The order in which two workers start items of the given sizes when each item's production
// is let go of one at a time: after the first two, which start together, every start is the
// choice of the one worker that has just come free (or of both, once the budget has room). A produced result holds
// nothing, so that only the items being produced are charged to the budget.
std::vector<std::size_t> StartOrder(const std::vector<uint64_t>& sizes, uint64_t budget, uint64_t lookahead) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::size_t> starts, finished;
  std::size_t letGo = 0;
  OrderedWork<std::size_t> work;
  work.bytesOf = [&](std::size_t index) { return sizes[index]; };
  work.bytesHeld = [](const std::size_t&) { return uint64_t(0); };
  work.lookahead = lookahead;
  work.produce = [&](std::size_t index, int, bool) {
    std::unique_lock<std::mutex> lock(mutex);
    starts.push_back(index);
    changed.notify_all();
    // letGo counts permits. A producer that wakes takes one away again, so one increment lets a
    // single item through, whichever worker gets there first.
    changed.wait(lock, [&] { return letGo > 0; });
    --letGo;
    return index;
  };
  work.finish = [&](std::size_t index, std::size_t& result) {
    EXPECT_EQ(result, index);
    finished.push_back(index);
    return true;
  };
  // RunInOrder doesn't return before the work is done, so it runs on a thread of its own while
  // this one hands out the permits.
  std::thread running([&] { RunInOrder(sizes.size(), 2, budget, work); });
  for (std::size_t released = 0; released < sizes.size(); ++released) {
    std::unique_lock<std::mutex> lock(mutex);
    // Both workers busy, or one waiting for room that only the next result makes.
    const std::size_t busy = std::min(sizes.size(), released + 2);
    // Running out of time is no failure here: if the budget keeps the second worker from starting,
    // the permit must be given anyway, because only a finished item makes room.
    changed.wait_for(lock, std::chrono::seconds(1), [&] { return starts.size() >= busy; });
    ++letGo;
    changed.notify_all();
  }
  running.join();
  std::vector<std::size_t> inOrder(sizes.size());
  for (std::size_t i = 0; i < inOrder.size(); ++i) inOrder[i] = i;
  EXPECT_EQ(finished, inOrder);
  // The first two start together, in either order.
  if (starts.size() >= 2 && starts[0] > starts[1]) std::swap(starts[0], starts[1]);
  return starts;
}

}  // namespace

// Within the lookahead the largest items start first (the lower index first among equals);
// an item larger than the budget starts alone, and the first unfinished one beside it.
TEST(OrderedWork, TheLargestItemsWithinTheLookaheadStartFirst) {
  struct Case {
    const char* what;
    std::vector<uint64_t> sizes;
    uint64_t budget, lookahead;
    std::vector<std::size_t> starts;
  };
  // Without a lookahead the sizes don't matter and the order is that of the indices. In the second
  // row the 9 and the 8 start first, then the ones by index. With a lookahead of 11, the first
  // three items (1 + 1 + 9) just fit and the fourth would make 20, so it starts last although it
  // is as large as item 2.
  const Case cases[] = {
      {"no lookahead", {1, 9, 1, 8}, 100, 0, {0, 1, 2, 3}},
      {"all within the lookahead", {1, 1, 1, 1, 9, 1, 1, 8}, 100, 100, {4, 7, 0, 1, 2, 3, 5, 6}},
      {"the last beyond the lookahead", {1, 1, 9, 9}, 100, 11, {0, 2, 1, 3}},
      {"larger than the budget", {1, 1, 30, 1}, 20, 100, {0, 2, 1, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(StartOrder(c.sizes, c.budget, c.lookahead), c.starts) << c.what;
}

// Items are produced far faster than the first is finished, so that the calling thread takes
// many at once; whichever item finishing stops the work, each result made is finished or
// abandoned, once.
TEST(OrderedWork, StoppingFinishesThoseBeforeAndAbandonsEveryOtherResultOnce) {
  struct Case {
    std::size_t count, stopAt;
    int workers;
  };
  // Stops at the first item, in the middle and at the last one, where no later result is left to
  // abandon. The final case has more workers than items.
  for (const Case& c : {Case{200, 0, 4}, Case{200, 57, 8}, Case{200, 199, 3}, Case{1, 0, 2}}) {
    SCOPED_TRACE(testing::Message() << "stop at " << c.stopAt << " of " << c.count << ", workers " << c.workers);
    std::mutex mutex;
    std::vector<int> produced(c.count, 0), finished(c.count, 0), abandoned(c.count, 0);
    OrderedWork<std::size_t> work;
    work.bytesOf = [](std::size_t) { return uint64_t(1); };
    work.produce = [&](std::size_t index, int, bool) {
      std::lock_guard<std::mutex> lock(mutex);
      ++produced[index];
      return index;
    };
    work.finish = [&](std::size_t index, std::size_t& result) {
      EXPECT_EQ(result, index);
      if (index == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ++finished[index];
      // Returning false ends the work, but the item that does so still counts as finished, hence
      // the <= in the check below.
      return index != c.stopAt;
    };
    work.abandon = [&](std::size_t& result) { ++abandoned[result]; };
    // At one byte an item, even 200 items stay below the budget of 1000, so it never holds the
    // workers back from running ahead.
    RunInOrder(c.count, c.workers, 1000, work);
    for (std::size_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(finished[i], i <= c.stopAt ? 1 : 0) << i;
      // Whether an item after the stop was produced at all depends on timing, so the count is
      // compared with produced and not with 1: an item never made must not be abandoned either.
      EXPECT_EQ(abandoned[i], i > c.stopAt ? produced[i] : 0) << i;
      EXPECT_LE(produced[i], 1) << i;
    }
  }
}

// An item that fails beside other workers (as one short of memory does) is made again alone,
// with the first worker's resources: by then every result made beside it has been let go of
// and goingAlone has run, once; every item is finished once, in order.
TEST(OrderedWork, AnItemFailingBesideOthersIsMadeAgainAloneOnceTheirResultsAreGone) {
  struct Case {
    std::size_t count, failing;
    int workers;
  };
  // The failing item is the first, one in the middle and the last, so that the results made ahead
  // of it and those already finished vary in number.
  for (const Case& c : {Case{60, 0, 4}, Case{60, 25, 8}, Case{60, 59, 3}}) {
    SCOPED_TRACE(testing::Message() << "failing " << c.failing << " of " << c.count << ", workers " << c.workers);
    // Every result holds a copy, so the count of its owners tells how many results exist.
    const auto token = std::make_shared<int>(0);
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<std::size_t> finished;
    OrderedWork<std::pair<std::size_t, std::shared_ptr<int>>> work;
    work.bytesOf = [](std::size_t) { return uint64_t(1); };
    work.produce = [&](std::size_t index, int worker, bool alone) {
      // Fails only while other workers are running, so the second attempt, made with alone set,
      // goes through.
      if (!alone && index == c.failing) {
        // Long enough for the other workers to make results ahead of it.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        throw std::bad_alloc();
      }
      if (alone) {
        std::lock_guard<std::mutex> lock(mutex);
        // Several items may be made alone after the failure. Recording a run of them as one event
        // keeps the expected list at two entries, and its order shows that goingAlone ran before
        // the first of them.
        if (events.empty() || events.back() != "alone") events.push_back("alone");
        EXPECT_EQ(worker, 0);
        // A count of 1 leaves only the local token: this call has not made its own copy yet, and
        // the result of the item before must be gone too.
        EXPECT_EQ(token.use_count(), 1) << "results left from the workers at item " << index;
      }
      return std::make_pair(index, token);
    };
    work.finish = [&](std::size_t index, std::pair<std::size_t, std::shared_ptr<int>>& result) {
      EXPECT_EQ(result.first, index);
      finished.push_back(index);
      return true;
    };
    work.goingAlone = [&] {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back("going alone");
    };
    RunInOrder(c.count, c.workers, 1000, work);
    std::vector<std::size_t> inOrder(c.count);
    for (std::size_t i = 0; i < c.count; ++i) inOrder[i] = i;
    EXPECT_EQ(finished, inOrder);
    EXPECT_EQ(events, (std::vector<std::string>{"going alone", "alone"}));
  }
}

TEST(Wildcard, StarsStayInOneNameDoubleStarsCrossFoldersCaseAndSeparatorsAreOne) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"chr\\pl0000.tex", "chr\\pl0000.tex", true},
      {"chr\\pl0000.tex", "chr/pl0000.tex", true},
      {"chr/pl0000.tex", "chr\\pl0000.tex", true},
      {"CHR\\PL0000.TEX", "chr\\pl0000.tex", true},
      {"chr\\pl0000.tex", "chr\\pl0000.tex2", false},
      {"chr\\pl0000.tex", "ui\\chr\\pl0000.tex", false},
      {"*.tex", "a.tex", true},
      {"*.tex", "ui\\a.tex", false},
      {"ui\\*.tex", "ui\\a.tex", true},
      {"ui\\*.tex", "ui\\deep\\a.tex", false},
      {"ui\\*", "ui\\", true},
      {"**.gmd", "a.gmd", true},
      {"**.gmd", "ui\\deep\\a.gmd", true},
      {"**.gmd", "ui\\deep\\a.gmd.txt", false},
      {"ui\\**", "ui\\deep\\a.gmd", true},
      {"ui\\**", "uiX\\a.gmd", false},
      {"***.gmd", "a\\b.gmd", true},
      {"**\\*.tex", "a\\b\\c.tex", true},
      {"**\\*.tex", "c.tex", false},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"?", "", false},
      {"pl000?.tex", "pl0003.tex", true},
      {"pl000?.tex", "pl00033.tex", false},
      {"pl000?.tex", "pl000.tex", false},
      {"a?b", "a\\b", false},
      {"?.txt", "\xC3\xA9.txt", true},
      {"??.txt", "\xC3\xA9.txt", false},
      {"*a*b*c", "xxaxxbxxc", true},
      {"*a*b*c", "xxaxxcxxb", false},
      {"s?0*\\*_lot.*", "s401\\s401_lot.lot", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
  // One star or question mark is enough to make a pattern; a separator alone, as in the list
  // below, is not.
  for (const char* text : {"*.arc", "a?.arc"}) EXPECT_TRUE(HasWildcard(text)) << text;
  for (const char* text : {"a.arc", "", "dir\\a.arc"}) EXPECT_FALSE(HasWildcard(text)) << text;
}
