#include "common/scratch.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "common/portability.h"

namespace stdfs = std::filesystem;

std::FILE* StreamOfBytes(const uint8_t* data, std::size_t size) {
  std::FILE* stream = std::tmpfile();
  if (!stream) return nullptr;
  if ((size != 0 && std::fwrite(data, 1, size, stream) != size) || std::fflush(stream) != 0) {
    std::fclose(stream);
    return nullptr;
  }
  std::rewind(stream);
  return stream;
}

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
