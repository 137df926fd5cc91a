// Helpers shared by the test programs: scratch folders and file bytes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "brindle/messages.h"
#include "common/log.h"
#include "common/settings.h"

// Creates a fresh empty folder, makes it the working folder, and restores the old
// working folder (removing the scratch one) on destruction.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// A path named by UTF-8 text, as the program's names are (on POSIX any bytes).
inline std::filesystem::path Utf8Path(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);
// Writes the file, creating its folders.
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);

// A symbolic link at link to target (relative to the link's folder); false where the
// system (or the user) may not make one.
bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link);

// Deterministic pseudo-random bytes, different for each seed.
std::vector<uint8_t> Pattern(std::size_t size, uint32_t seed = 1);
// Bytes from std::mt19937 seeded with seed: incompressible, the same on every system.
std::vector<uint8_t> RandomBytes(std::size_t count, uint32_t seed);

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs a command line (UTF-8) through the system's shell and gives its exit code (128 + the
// signal number for a program that was killed). A failure to start or wait for the
// shell fails the test, saying why, and gives -1.
int RunShell(const std::string& command);
// Whether a command runs and succeeds; what it prints is dropped. For finding the
// outside programs some tests compare with.
bool CommandWorks(const std::string& command);

// The outside image readers some tests compare with: whether ImageMagick's convert runs,
// a python3 that has Pillow (or an empty text), and the commands of those installed that
// turn an image file into raw 8-bit RGBA ("%1" the image, "%2" the output), which
// ReaderCommand fills in.
bool HaveImageMagick();
std::string PillowPython();
std::vector<std::string> ImageReaders();
std::string ReaderCommand(std::string reader, const std::string& image, const std::string& output);

// The shared test data folder, or an empty path when it is absent.
std::filesystem::path TestDataFolder();

// Collects the lines reported to it, each with its severity and kind, and appends their text
// to a text of the test's, as a console that is not quiet shows them.
class ConsoleTextSink : public brindle::CollectingSink {
 public:
  explicit ConsoleTextSink(std::string& text) : text_(text) {}
  void Report(brindle::Severity severity, brindle::LineKind kind, std::string_view text) override {
    CollectingSink::Report(severity, kind, text);
    text_ += text;
  }

 private:
  std::string& text_;
};

// A test that starts from the default settings and keeps what its steps report through log:
// console is the text of the lines, sink has them with their severities.
class CapturedConsoleTest : public ::testing::Test {
 protected:
  RunOptions settings;
  std::string console;
  ConsoleTextSink sink{console};
  Log log{sink};
};
