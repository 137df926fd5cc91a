#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "tests/archive_builder.h"
#include "tests/run_command.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kTex = 0x241F5DEB, kGmd = 0x242BB29A;

// A GMD file, made by packing its text form as a dropped file would be.
std::vector<uint8_t> GmdBytes() {
  WriteText("msg.txt", "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\nTEXT0000=hello");
  RunCommand({"msg.txt"});
  std::vector<uint8_t> gmd = ReadBytes("msg.gmd");
  fs::remove("msg.txt");
  fs::remove("msg.gmd");
  return gmd;
}

// Textures and messages in folders at three depths, raw and compressed.
std::vector<uint8_t> StageArchive(const std::vector<uint8_t>& gmd) {
  return BuildArchive({{"chr\\pl0000", kTex, Bytes("pl0000"), false},
                       {"ui\\icon", kTex, Bytes(std::string(400, 'i')), true},
                       {"ui\\deep\\logo", kTex, Bytes("logo"), false},
                       {"msg\\talk", kGmd, gmd, false},
                       {"ui\\deep\\words", kGmd, gmd, true}},
                      false);
}

// The files below a folder, as relative paths with "\", its record left out; sorted.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file() || item.path().filename() == ".brindle") continue;
    std::string path = fs::relative(item.path(), folder).generic_string();
    std::replace(path.begin(), path.end(), '/', '\\');
    files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The "Path=" lines of a verbose listing, without their line ends.
std::vector<std::string> ListedPaths(const std::string& listing) {
  std::vector<std::string> paths;
  for (std::size_t at = listing.find("Path="); at != std::string::npos; at = listing.find("Path=", at + 1))
    paths.push_back(listing.substr(at + 5, listing.find('\r', at) - at - 5));
  return paths;
}

std::string LastLine(const std::string& text) {
  const std::size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
  const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  const std::size_t from = start == std::string::npos ? 0 : start + 1;
  return text.substr(from, end - from);
}

}  // namespace

// Names after the archive choose the entries that are extracted (with their conversions),
// listed and tested; a pattern that matches none is an error.
TEST(Selection, PatternsChooseTheEntriesExtractedListedAndTested) {
  struct Case {
    std::vector<std::string> patterns;
    std::vector<std::string> paths;  // the entries chosen, in table order
    std::vector<std::string> unmatched;
  };
  const std::vector<Case> cases = {
      {{"ui\\*.tex"}, {"ui\\icon"}, {}},
      {{"**.gmd"}, {"msg\\talk", "ui\\deep\\words"}, {}},
      {{"CHR/PL0000.TEX"}, {"chr\\pl0000"}, {}},
      {{"ui\\**"}, {"ui\\icon", "ui\\deep\\logo", "ui\\deep\\words"}, {}},
      {{"msg\\*", "?hr\\*"}, {"chr\\pl0000", "msg\\talk"}, {}},
      {{"ui/deep/*", "nothing\\*"}, {"ui\\deep\\logo", "ui\\deep\\words"}, {"nothing\\*"}},
      {{"*.tex"}, {}, {"*.tex"}},
  };
  for (const Case& c : cases) {
    ScratchFolder scratch;
    const std::string what = c.patterns[0];
    WriteBytes("a.arc", StageArchive(GmdBytes()));
    const std::vector<std::string> tables[] = {{"-re6", "-gmd"}, {"-re6", "-gmd"}, {"-re6"}};
    const char* actions[] = {"-x", "-l", "-t"};
    for (int a = 0; a < 3; ++a) {
      std::vector<std::string> arguments = {actions[a]};
      arguments.insert(arguments.end(), tables[a].begin(), tables[a].end());
      arguments.push_back("a.arc");
      arguments.insert(arguments.end(), c.patterns.begin(), c.patterns.end());
      const CommandResult result = RunCommand(arguments);
      const std::string context = what + " " + actions[a] + ":\n" + result.console;
      EXPECT_EQ(result.status, c.unmatched.empty() ? 0 : 1) << context;
      for (const std::string& pattern : c.unmatched)
        EXPECT_TRUE(Contains(result.console, "Error: No entry of a.arc matches " + pattern + ".\n")) << context;
      if (c.paths.empty()) {
        EXPECT_FALSE(Contains(result.console, "Process complete.")) << context;
        EXPECT_FALSE(Contains(result.console, "Wrote")) << context;
      }
      if (a == 0) {
        // The files and, for a message, the text its conversion writes beside it.
        std::vector<std::string> expected;
        for (const std::string& path : c.paths) {
          const bool gmd = path.find("talk") != std::string::npos || path.find("words") != std::string::npos;
          expected.push_back(path + (gmd ? ".gmd" : ".tex"));
          if (gmd) expected.push_back(path + ".txt");
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FilesBelow("a"), expected) << context;
        if (c.paths.empty()) {
          EXPECT_FALSE(fs::exists("a")) << context;
        }
      } else if (a == 1) {
        if (c.paths.empty())
          EXPECT_FALSE(fs::exists("a.arc.verbose.txt")) << context;
        else
          EXPECT_EQ(ListedPaths(ReadText("a.arc.verbose.txt")), c.paths) << context;
      } else if (!c.paths.empty()) {
        const std::string count = std::to_string(c.paths.size()) + (c.paths.size() == 1 ? " entry" : " entries");
        EXPECT_TRUE(Contains(result.console, "a.arc: " + count + ", all sound.\n")) << context;
      }
    }
  }
}

// The order file of a selective extraction lists what it extracted, and the folder's record
// then leaves it out of a pack, which packs every file of the folder.
TEST(Selection, ASelectiveOrderFileNeverNarrowsALaterPack) {
  ScratchFolder scratch;
  WriteBytes("a.arc", StageArchive(GmdBytes()));
  CommandResult result = RunCommand({"-x", "-txt", "-re6", "a.arc"});
  ASSERT_EQ(result.status, 0) << result.console;
  EXPECT_TRUE(Contains(ReadText("a/.brindle"), "orderfile=yes\r\n"));
  EXPECT_TRUE(Contains(result.console, "Wrote file order to a.arc.txt.\n"));

  result = RunCommand({"-x", "-txt", "-re6", "a.arc", "ui\\**"});
  ASSERT_EQ(result.status, 0) << result.console;
  EXPECT_EQ(ReadText("a.arc.txt"), "ui\\icon.tex\r\nui\\deep\\logo.tex\r\nui\\deep\\words.gmd\r\n");
  EXPECT_TRUE(Contains(result.console, "Wrote file order to a.arc.txt. It lists the selected files only.\n"))
      << result.console;
  EXPECT_TRUE(Contains(ReadText("a/.brindle"), "orderfile=no\r\n"));

  result = RunCommand({"-c", "a"});
  EXPECT_EQ(result.status, 0) << result.console;
  EXPECT_TRUE(Contains(result.console, "a.arc created with 5 files.")) << result.console;
  EXPECT_FALSE(Contains(result.console, "Used file order from text file.")) << result.console;

  // Asked for, the order file is still read as it is.
  result = RunCommand({"-c", "-txt", "a"});
  EXPECT_TRUE(Contains(result.console, "a.arc created with 3 files.")) << result.console;
}

// A folder extracted from some entries never replaces its archive with those alone: the
// pack is refused until the folder has every entry's file.
TEST(Selection, AFolderOfSomeEntriesNeverReplacesTheArchiveWithoutTheOthers) {
  ScratchFolder scratch;
  WriteBytes("a.arc", StageArchive(GmdBytes()));
  const std::vector<uint8_t> original = ReadBytes("a.arc");
  ASSERT_EQ(RunCommand({"-x", "-re6", "a.arc", "ui\\icon.tex"}).status, 0);
  EXPECT_TRUE(Contains(ReadText("a/.brindle"), "entries=some\r\n"));
  WriteText("a/ui/icon.tex", "edited icon");
  for (const char* fresh : {"-nocomp", "-fresh"}) {
    const CommandResult result = RunCommand({"-c", fresh, "a"});
    EXPECT_EQ(result.status, 1) << fresh << ":\n" << result.console;
    EXPECT_TRUE(Contains(result.console,
                         "Error: a was extracted from some of the entries of a.arc; packing it would leave out 4 "
                         "entries that have no file in it. Nothing was packed."))
        << fresh << ":\n"
        << result.console;
    EXPECT_TRUE(ReadBytes("a.arc") == original) << fresh;
  }

  // The whole archive extracted over it keeps the edit, and the folder packs.
  ASSERT_EQ(RunCommand({"-x", "-re6", "a.arc"}).status, 0);
  EXPECT_FALSE(Contains(ReadText("a/.brindle"), "entries="));
  const CommandResult result = RunCommand({"-c", "a"});
  EXPECT_EQ(result.status, 0) << result.console;
  EXPECT_TRUE(Contains(result.console, "a.arc created with 5 files.")) << result.console;
  ASSERT_EQ(RunCommand({"-x", "-re6", "-o", "check", "a.arc", "ui\\icon.tex"}).status, 0);
  EXPECT_EQ(ReadText("check/ui/icon.tex"), "edited icon");
}

// "-o" names the folder an extraction writes, made with its parents, and the archive a pack
// writes, which is the one whose unchanged data it keeps.
TEST(Selection, OutputNamesTheFolderExtractedIntoAndTheArchivePacked) {
  ScratchFolder scratch;
  WriteBytes("a.arc", StageArchive(GmdBytes()));
  CommandResult result = RunCommand({"-x", "-re6", "-o", "out/deep\\dir/", "a.arc", "ui\\*"});
  ASSERT_EQ(result.status, 0) << result.console;
  EXPECT_EQ(FilesBelow("out/deep/dir"), (std::vector<std::string>{"ui\\icon.tex"}));
  EXPECT_TRUE(Contains(result.console, "Wrote out/deep\\dir\\ui\\icon.tex (uncompressed)\n")) << result.console;
  EXPECT_TRUE(fs::exists("out/deep/dir/.brindle"));
  EXPECT_FALSE(fs::exists("a"));

  result = RunCommand({"-x", "-re6", "-noextractdir", "-o", "all", "a.arc"});
  ASSERT_EQ(result.status, 0) << result.console;
  EXPECT_EQ(FilesBelow("all").size(), 5u) << "-o wins over -noextractdir";

  result = RunCommand({"-c", "-o", "packed.arc", "all"});
  ASSERT_EQ(result.status, 0) << result.console;
  EXPECT_TRUE(Contains(result.console, "packed.arc created with 5 files.")) << result.console;
  EXPECT_FALSE(fs::exists("all.arc"));
  ASSERT_EQ(RunCommand({"-c", "all"}).status, 0);
  EXPECT_TRUE(ReadBytes("all.arc") == ReadBytes("packed.arc")) << "the same archive under another name";

  result = RunCommand({"-c", "-fresh", "-o", "a.arc", "all"});
  ASSERT_EQ(result.status, 0) << result.console;
  result = RunCommand({"-c", "-o", "a.arc", "all"});
  EXPECT_TRUE(Contains(result.console, "5 unchanged files kept their stored data.\n")) << result.console;

  WriteText("taken", "a file");
  result = RunCommand({"-x", "-o", "taken", "a.arc"});
  EXPECT_EQ(result.status, 1) << result.console;
  EXPECT_TRUE(Contains(result.console, "Error: taken is not a folder. Nothing was extracted.\n")) << result.console;
  EXPECT_EQ(ReadText("taken"), "a file");

  result = RunCommand({"-x", "a.arc", "-o"});
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(Contains(result.console, "Error: -o needs a name after it.\n")) << result.console;
}

// Every name that is an archive file is handled in turn with the patterns among the names;
// one bad archive fails alone, and one summary closes the run.
TEST(Selection, SeveralArchivesEachWithTheirOwnLinesAndOneSummary) {
  ScratchFolder scratch;
  WriteBytes("a.arc", StageArchive(GmdBytes()));
  WriteBytes("b.arc",
             BuildArchive({{"ui\\icon", kTex, Bytes("b icon"), false}, {"x\\y", kGmd, Bytes("y"), false}}, false));
  WriteText("bad.arc", "not an archive at all");

  CommandResult result = RunCommand({"-x", "-re6", "a.arc", "bad.arc", "b.arc"});
  EXPECT_EQ(result.status, 1) << result.console;
  EXPECT_EQ(FilesBelow("a").size(), 5u) << result.console;
  EXPECT_EQ(FilesBelow("b"), (std::vector<std::string>{"ui\\icon.tex", "x\\y.gmd"}));
  EXPECT_TRUE(Contains(result.console, "Extracted 5 files. 2 were compressed and 3 uncompressed.\n"));
  EXPECT_TRUE(Contains(result.console, "Extracted 2 files. 0 were compressed and 2 uncompressed.\n"));
  const std::size_t second = result.console.find("Archive 2 of 3: bad.arc\n");
  EXPECT_LT(second, result.console.find("Error: Couldn't detect this as valid ARC file.\n")) << result.console;
  EXPECT_LT(result.console.find("Archive 1 of 3: a.arc\n"), second);
  EXPECT_LT(second, result.console.find("Archive 3 of 3: b.arc\n"));
  EXPECT_EQ(LastLine(result.console), "1 error; see log.txt") << result.console;

  result = RunCommand({"-t", "-re6", "a.arc", "ui\\icon.tex", "b.arc", "x\\*"});
  EXPECT_EQ(result.status, 0) << result.console;
  EXPECT_TRUE(Contains(result.console, "a.arc: 1 entry, all sound.\n")) << result.console;
  EXPECT_TRUE(Contains(result.console, "b.arc: 2 entries, all sound.\n")) << result.console;

  // A pattern is a mistake when it matches in none of the archives; one that matches in
  // some leaves the others alone.
  result = RunCommand({"-l", "-re6", "a.arc", "b.arc", "x\\*", "zzz"});
  EXPECT_EQ(result.status, 1) << result.console;
  EXPECT_TRUE(Contains(result.console, "No entry of a.arc matches the names given; nothing was done with it.\n"))
      << result.console;
  EXPECT_TRUE(Contains(result.console, "Error: No entry of a.arc or b.arc matches zzz.\n")) << result.console;
  EXPECT_FALSE(Contains(result.console, "matches x\\*")) << result.console;
  EXPECT_EQ(LastLine(result.console), "1 error; see log.txt") << result.console;
  EXPECT_FALSE(fs::exists("a.arc.verbose.txt"));
  EXPECT_EQ(ListedPaths(ReadText("b.arc.verbose.txt")), (std::vector<std::string>{"x\\y"}));
}

// Windows passes "*" and "?" as typed: the program expands them in the first name (in every
// name of a drop); later names stay patterns. Elsewhere the shell has done it.
TEST(Selection, WildcardsInTheFirstNameAreExpandedOnWindowsOnly) {
  ScratchFolder scratch;
  WriteBytes("a.arc", StageArchive(GmdBytes()));
  WriteBytes("b.arc", BuildArchive({{"ui\\icon", kTex, Bytes("b icon"), false}}, false));
  WriteText("c.txt", "not an archive");

  CommandResult result = RunCommand({"-x", "-re6", "?.ARC", "ui\\icon.tex"});
#ifdef _WIN32
  EXPECT_EQ(result.status, 0) << result.console;
  EXPECT_EQ(FilesBelow("a"), (std::vector<std::string>{"ui\\icon.tex"}));
  EXPECT_EQ(FilesBelow("b"), (std::vector<std::string>{"ui\\icon.tex"}));
  EXPECT_LT(result.console.find("Wrote a\\ui\\icon.tex"), result.console.find("Wrote b\\ui\\icon.tex"));
#else
  EXPECT_EQ(result.status, 1) << result.console;
  EXPECT_TRUE(Contains(result.console, "Error: ?.ARC does not exist.\n")) << result.console;
  EXPECT_FALSE(fs::exists("a"));
#endif
  fs::remove_all("a");
  fs::remove_all("b");

  result = RunCommand({"-x", "-re6", "a.arc", "*.arc"});
  EXPECT_EQ(result.status, 1) << "a later name is a pattern on every system:\n" << result.console;
  EXPECT_TRUE(Contains(result.console, "Error: No entry of a.arc matches *.arc.\n")) << result.console;
  EXPECT_FALSE(fs::exists("b"));

  result = RunCommand({"-re6", "*.arc"});
#ifdef _WIN32
  EXPECT_EQ(result.status, 0) << result.console;
  EXPECT_EQ(FilesBelow("a").size(), 5u) << result.console;
  EXPECT_EQ(FilesBelow("b"), (std::vector<std::string>{"ui\\icon.tex"}));
#else
  EXPECT_TRUE(Contains(result.console, "Error: *.arc does not exist.\n")) << result.console;
#endif
}
