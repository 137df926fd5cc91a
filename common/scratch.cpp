#include "common/scratch.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "common/fs.h"
#include "common/portability.h"

namespace stdfs = std::filesystem;

std::string MakeScratchFolder() {
  static std::atomic<unsigned> made{0};
  std::error_code error;
  const stdfs::path temporary = stdfs::temp_directory_path(error);
  if (error) return {};
  // A name of this process's, and a number of the call's, so that calls never share one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const stdfs::path folder =
        temporary / ("brindle-" + std::to_string(CurrentProcessId()) + "-" + std::to_string(made.fetch_add(1)));
    if (!stdfs::create_directory(folder, error)) continue;
    std::string name = ProgramName(folder);
    for (char& c : name)
      if (c == '/') c = '\\';
    return name;
  }
  return {};
}

void RemoveScratchFolder(const std::string& folder) {
  std::error_code error;
  stdfs::remove_all(FileSystemPath(folder), error);
}

bool ScratchStream::Open(const uint8_t* data, std::size_t size) {
  Close();
  folder_ = MakeScratchFolder();
  if (folder_.empty()) return false;
  // Windows removes no file that is open: the folder goes once the stream is closed.
  const std::string path = folder_ + "\\bytes";
  if (ReplaceFileContents(path, data, size)) stream_ = OpenFileToRead(path);
  if (!stream_) Close();
  return stream_ != nullptr;
}

void ScratchStream::Close() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!folder_.empty()) RemoveScratchFolder(folder_);
  folder_.clear();
}
