/*
 * Gives the tests their temporary folders, file contents, repeatable byte patterns and a way to
 * run outside programs. A ScratchFolder changes the working folder of the whole process, so
 * relative paths given to the file helpers land inside it while it lives. The shell helpers build
 * on one another: RunShell turns a failure to start a shell into a test failure, CommandWorks
 * reduces a run to yes or no, and ImageReaders uses that to list the readers whose commands
 * ReaderCommand then completes.
 */
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  static std::atomic<int> counter{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test there is no test info, so a fixed name stands in.
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
  // Names of parameterised tests hold slashes, which would otherwise make nested folders that the
  // destructor removes only in part.
  for (char& c : name)
    if (c == '/') c = '_';
  // A random tag keeps folders apart when several checkouts run their tests at once.
  static const std::string processTag = std::to_string(std::random_device{}());
  path_ = fs::temp_directory_path() / "brindle-tests" / (name + "-" + processTag + "-" + std::to_string(counter++));
  fs::remove_all(path_);
  fs::create_directories(path_);
  previous_ = fs::current_path();
  fs::current_path(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code error;
  // Leaves the folder before removing it, as some systems refuse to delete a working folder. The
  // error_code overloads keep the destructor from throwing.
  fs::current_path(previous_, error);
  fs::remove_all(path_, error);
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  // A file that cannot be opened reads as empty, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const fs::path& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const fs::path& path, const std::string& text) {
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

bool MakeLink(const fs::path& target, const fs::path& link) {
  std::error_code error;
  // The target counts from the link's folder, so the check joins the two. Windows needs to be told
  // when a link leads to a folder.
  if (fs::is_directory(link.parent_path() / target))
    fs::create_directory_symlink(target, link, error);
  else
    fs::create_symlink(target, link, error);
  return !error;
}

std::vector<uint8_t> Pattern(std::size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed * 2654435761u + 12345;
  for (uint8_t& b : bytes) {
    state = state * 1103515245u + 12345;
    // Takes bits 16 to 23, since the lowest bits of such a generator repeat after a few steps.
    b = uint8_t(state >> 16);
  }
  return bytes;
}

std::vector<uint8_t> RandomBytes(std::size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& byte : bytes) byte = uint8_t(random());
  return bytes;
}

fs::path TestDataFolder() {
  const fs::path folder = BRINDLE_TESTDATA;
  return fs::is_directory(folder) ? folder : fs::path();
}

namespace {

// The shell's exit code, or why it could not be had.
struct ShellResult {
  int code = -1;
  std::string failure;
};

#ifdef _WIN32
ShellResult RunShellOnce(const std::string& command) {
  errno = 0;
  // The narrow std::system would pass the command in the ANSI code page.
  const int code = _wsystem(Utf8Path(command).c_str());
  if (code == -1) return {-1, std::string("cannot run the command interpreter: ") + std::strerror(errno)};
  return {code, ""};
}
#else
// std::system gives -1 whenever its one waitpid call fails, interrupted or not; this
// waits through interruptions.
ShellResult RunShellOnce(const std::string& command) {
  const char* arguments[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t shell = 0;
  const int spawnError = posix_spawn(&shell, "/bin/sh", nullptr, nullptr, const_cast<char**>(arguments), environ);
  if (spawnError != 0) return {-1, std::string("cannot start /bin/sh: ") + std::strerror(spawnError)};
  int status = 0;
  while (waitpid(shell, &status, 0) == -1)
    if (errno != EINTR) return {-1, std::string("cannot wait for /bin/sh: ") + std::strerror(errno)};
  // A program killed by signal 9 gives 128 + 9 = 137, as a shell reports it.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ""};
}
#endif

}  // namespace

int RunShell(const std::string& command) {
  const ShellResult result = RunShellOnce(command);
  // ADD_FAILURE marks the test failed but does not stop it, so the caller still gets -1.
  if (!result.failure.empty()) ADD_FAILURE() << result.failure << ", running: " << command;
  return result.code;
}

bool CommandWorks(const std::string& command) { return RunShell(command + " > /dev/null 2>&1") == 0; }

// The pipeline's status is that of grep, so another program called convert does not count.
bool HaveImageMagick() { return CommandWorks("convert -version | grep -q ImageMagick"); }

std::string PillowPython() {
  for (const char* python : {"python3", "/usr/bin/python3"})
    if (CommandWorks(std::string(python) + " -c 'import PIL.Image'")) return python;
  return "";
}

std::vector<std::string> ImageReaders() {
  std::vector<std::string> readers;
  const std::string python = PillowPython();
  if (!python.empty())
    readers.push_back(python +
                      " -c 'import sys; from PIL import Image; "
                      "open(sys.argv[2], \"wb\").write(Image.open(sys.argv[1]).convert(\"RGBA\").tobytes())' %1 %2");
  if (HaveImageMagick()) readers.push_back("convert %1 -depth 8 rgba:%2");
  return readers;
}

std::string ReaderCommand(std::string reader, const std::string& image, const std::string& output) {
  // Both marks must be present: replace throws std::out_of_range when find gives npos.
  reader.replace(reader.find("%1"), 2, image);
  reader.replace(reader.find("%2"), 2, output);
  return reader;
}
