/*
 * Wraps file access in functions that take backslash paths and report failure through their
 * results. Stream work and whole-file reads go to the platform layer, while renaming, removing and
 * creating folders go through std::filesystem, each path first turned by FileSystemPath into the
 * system's form. Those calls use the error_code overloads, so a missing or forbidden path gives a
 * plain result rather than a filesystem exception.
 */
#include "common/fs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/portability.h"

namespace stdfs = std::filesystem;

std::FILE* OpenFileToRead(const std::string& path, Links links) { return OpenPlainFileToRead(path, links); }

std::FILE* CreateNewFile(const std::string& path, bool& taken) { return CreateNewNativeFile(path, taken); }

std::FILE* CreateReplacingLeftover(const std::string& path) {
  bool taken = false;
  std::FILE* file = CreateNewFile(path, taken);
  // Only a taken name is worth a second try, as removing something can't cure any other failure; a
  // folder is never removed.
  if (file || !taken || IsFolder(path)) return file;
  // Removing a link or a FIFO touches only the name, never what it leads to.
  RemoveFile(path);
  // Still exclusive: if something takes the name again after the removal, this gives nullptr
  // instead of opening it.
  return CreateNewFile(path, taken);
}

bool ReadAt(std::FILE* stream, uint64_t position, void* buffer, std::size_t size) {
  return ReadStreamAt(stream, position, buffer, size);
}

bool CopyAt(std::FILE* from, uint64_t position, uint64_t size, std::FILE* to) {
  return CopyStreamRange(from, position, size, to);
}

bool TruncateFile(std::FILE* stream, uint64_t size) { return TruncateStream(stream, size); }

void StartWritingToDisk(std::FILE* stream, uint64_t position, uint64_t size) {
  StartWritingOut(stream, position, size);
}

bool SeekFile(std::FILE* stream, uint64_t position) {
  return SeekStream64(stream, static_cast<long long>(position), SEEK_SET) == 0;
}

// 0 stands for an empty stream and for a failed seek or tell alike.
uint64_t FileLength(std::FILE* stream) {
  if (SeekStream64(stream, 0, SEEK_END) != 0) return 0;
  const long long length = TellStream64(stream);
  SeekStream64(stream, 0, SEEK_SET);
  return length > 0 ? static_cast<uint64_t>(length) : 0;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& contents, Links links) {
  return ReadRegularFile(path, contents, links);
}

bool ReadInPieces(const std::string& path, Links links, const std::function<void(const uint8_t*, std::size_t)>& take,
                  uint64_t& size) {
  unsigned long long length = 0;
  const bool read = ReadRegularFileInPieces(path, links, take, length);
  // Set even after a failed read, so a caller goes by the return value first.
  size = length;
  return read;
}

bool FileHolds(const std::string& path, const uint8_t* data, std::size_t size, Links links) {
  return RegularFileHolds(path, data, size, links);
}

bool WriteAndClose(std::FILE* file, const void* data, std::size_t size) {
  // An empty vector's data may be null, so fwrite is skipped when there is nothing to write.
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  // Closed even after a short write, or the stream would leak. Buffered bytes may fail to reach
  // the file only now, so the close counts too.
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  std::error_code error;
  stdfs::rename(FileSystemPath(from), FileSystemPath(to), error);
  return !error;
}

bool RemoveFile(const std::string& path) {
  std::error_code error;
  // Also false when nothing had the name.
  return stdfs::remove(FileSystemPath(path), error);
}

bool IsRegularFile(const std::string& path) { return PathIsRegularFile(path); }

int CompareChangeTimes(const std::string& a, const std::string& b) {
  std::error_code errorA, errorB;
  const auto timeA = stdfs::last_write_time(FileSystemPath(a), errorA);
  const auto timeB = stdfs::last_write_time(FileSystemPath(b), errorB);
  if (errorA || errorB || timeA == timeB) return 0;
  return timeA > timeB ? 1 : -1;
}

bool PathExists(const std::string& path) {
  std::error_code error;
  // exists follows links, so a link whose target is gone counts as absent.
  return stdfs::exists(FileSystemPath(path), error);
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  return stdfs::is_directory(FileSystemPath(path), error);
}

PathKind KindOfPath(const std::string& path) { return PathKindOf(path); }

bool LinkOnTheWay(const std::string& folder, const std::string& relativePath) {
  // For "a\b\c.txt" the loop asks about folder\a and folder\a\b; the return after it asks about
  // the whole path.
  for (std::size_t end = relativePath.find_first_of("\\/"); end != std::string::npos;
       end = relativePath.find_first_of("\\/", end + 1))
    if (PathIsLink(folder + "\\" + relativePath.substr(0, end))) return true;
  return PathIsLink(folder + "\\" + relativePath);
}

bool FreeSpaceFor(const std::string& path, uint64_t& bytes) {
  std::string folder = path;
  // For a missing "x\y\z.bin" this tries "x\y", then "x"; when no name is left, the current folder
  // stands in.
  while (!folder.empty() && !IsFolder(folder)) {
    const std::size_t separator = folder.find_last_of("\\/");
    folder = separator == std::string::npos ? "" : folder.substr(0, separator);
  }
  unsigned long long free = 0;
  if (!FreeSpaceOfDisk(folder.empty() ? "." : folder, free)) return false;
  bytes = free;
  return true;
}

// A single separator is kept, since it names the root: "\" stays, while "t\\" becomes "t".
std::string WithoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

void MakeParentFolders(const std::string& path) {
  std::error_code error;
  // Extraction calls this for every entry, and nearly always the folder is there
  // already: one check then saves a failing mkdir and a status query per component.
  const std::size_t lastSeparator = path.find_last_of("\\/");
  if (lastSeparator == std::string::npos || lastSeparator == 0) return;
  if (stdfs::is_directory(FileSystemPath(path.substr(0, lastSeparator)), error)) return;
  // Goes from the top down, as create_directory makes one level at a time: "a\b\c.txt" makes "a",
  // then "a\b". Starting at 1 skips a leading separator, which would give an empty path.
  for (std::size_t i = 1; i < path.size(); ++i)
    if (path[i] == '\\' || path[i] == '/') stdfs::create_directory(FileSystemPath(path.substr(0, i)), error);
}

bool MakeFolder(const std::string& path) {
  std::error_code error;
  // Also false, without an error, when the folder was there already.
  return stdfs::create_directory(FileSystemPath(path), error);
}

bool ListFolder(const std::string& folder, std::vector<FolderItem>& items, int& errorCode) {
  if (!ListNativeFolder(folder, items, errorCode)) return false;
  std::sort(items.begin(), items.end(),
            [](const FolderItem& a, const FolderItem& b) { return CompareNoCase(a.name, b.name) < 0; });
  return true;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return stdfs::equivalent(FileSystemPath(a), FileSystemPath(b), error) && !error;
}
