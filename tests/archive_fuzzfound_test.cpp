// Regressions found while fuzzing and benchmarking extraction.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/fs.h"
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
  EXPECT_EQ(OpenFile("out\\blocked\\deeper\\file.bin", "wb"), nullptr);
}
