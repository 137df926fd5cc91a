// Regressions found while fuzzing and benchmarking extraction.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "arc/container.h"
#include "common/fs.h"
#include "tests/archive_builder.h"
#include "tests/run_command.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

TEST(ExtractionFolders, OnlyMissingFoldersAreCreatedBelowExistingOnes) {
  ScratchFolder scratch;
  fs::create_directories("out/a");
  MakeParentFolders("out\\a\\b\\c\\file.bin");
  EXPECT_TRUE(fs::is_directory("out/a/b/c"));
  EXPECT_FALSE(fs::exists("out/a/b/c/file.bin"));

  // The parent exists already: the next file of the same folder changes nothing.
  MakeParentFolders("out\\a\\b\\c\\other.bin");
  EXPECT_TRUE(fs::is_empty("out/a/b/c"));
  MakeParentFolders("out\\a\\d/e\\file.bin");
  EXPECT_TRUE(fs::is_directory("out/a/d/e"));

  // A file where a folder belongs stays as it is; opening the output then fails.
  WriteText("out/blocked", "x");
  MakeParentFolders("out\\blocked\\deeper\\file.bin");
  EXPECT_TRUE(fs::is_regular_file("out/blocked"));
  EXPECT_FALSE(ReplaceFileContents("out\\blocked\\deeper\\file.bin", "x", 1));
}

TEST(ExtractionWrites, AFailedWriteIsAnErrorAndEndsTheExtraction) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a file size limit the shell can set";
#else
  ScratchFolder scratch;
  WriteBytes(
      "a.arc",
      BuildArchive({{"full", 0x241F5DEB, Pattern(65536), false}, {"later", 0x241F5DEB, Bytes("later"), false}}, false));
  // Writes past 2 blocks fail instead of raising a signal, as on a full disk.
  const std::string command =
      "trap '' XFSZ; ulimit -f 2; " + std::string(BRINDLE_EXE) + " -x -pc -re6 a.arc > console.txt";
  RunShell(command);
  const std::string console = ReadText("console.txt");

  EXPECT_NE(console.find("Error: Couldn't write a\\full.tex.\n"), std::string::npos) << console;
  EXPECT_EQ(console.find("Wrote a\\full.tex"), std::string::npos) << console;
  EXPECT_FALSE(fs::exists("a/later.tex"));
  EXPECT_NE(console.find("Extracted 0 files. 0 were compressed and 1 uncompressed.\n"), std::string::npos) << console;
#endif
}

TEST(ExtractionWrites, AFileOfSomeSizeFromNoStoredBytesIsNotWritten) {
  ScratchFolder scratch;
  std::vector<uint8_t> archive = BuildArchive({{"nothing", 0x241F5DEB, Bytes("abc"), true}}, false);
  PutU32(archive, 8 + 68, 0, false);  // no stored bytes for a real size of 3
  WriteBytes("a.arc", archive);
  const CommandResult result = RunCommand({"-x", "-pc", "-re6", "a.arc"});

  EXPECT_NE(result.console.find("Error: Failed to uncompress a\\nothing.tex."), std::string::npos) << result.console;
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(fs::exists("a/nothing.tex"));
}
