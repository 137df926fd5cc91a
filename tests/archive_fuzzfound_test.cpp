// Regressions found while fuzzing and benchmarking extraction.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/container.h"
#include "common/fs.h"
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
  EXPECT_EQ(OpenFile("out\\blocked\\deeper\\file.bin", "wb"), nullptr);
}

namespace {

// A PC archive of raw entries, each holding its own path as content.
std::vector<uint8_t> RawPcArchive(const std::vector<std::string>& paths, uint32_t typeHash) {
  const uint32_t dataStart = uint32_t(kArcHeaderSize + kArcRecordSize * paths.size());
  std::vector<uint8_t> archive(dataStart);
  EncodeArcHeader(archive.data(), Platform::Pc, 17, uint16_t(paths.size()));
  uint32_t offset = dataStart;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const uint32_t size = uint32_t(paths[i].size());
    EncodeArcRecord(archive.data() + kArcHeaderSize + kArcRecordSize * i, paths[i], typeHash, size, size, offset,
                    Platform::Pc);
    archive.insert(archive.end(), paths[i].begin(), paths[i].end());
    offset += size;
  }
  return archive;
}

}  // namespace

TEST(ExtractionWrites, AFailedWriteIsAnErrorAndEndsTheExtraction) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "needs a device that is always full";
  ScratchFolder scratch;
  WriteBytes("a.arc", RawPcArchive({"full", "later"}, 0x241F5DEB));
  fs::create_directory("a");
  std::error_code error;
  fs::create_symlink("/dev/full", "a/full.tex", error);
  if (error) GTEST_SKIP() << "cannot create a symbolic link here";

  const std::string console = RunCommand({"-x", "-pc", "-re6", "a.arc"}).console;

  EXPECT_NE(console.find("Error: Couldn't write a\\full.tex.\n"), std::string::npos) << console;
  EXPECT_EQ(console.find("Wrote a\\full.tex"), std::string::npos) << console;
  EXPECT_FALSE(fs::exists("a/later.tex"));
  EXPECT_NE(console.find("Extracted 0 files. 0 were compressed and 1 uncompressed.\n"), std::string::npos) << console;
}
