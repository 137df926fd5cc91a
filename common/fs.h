// The only code that touches the file system. Paths are backslash paths; they are
// mapped to the system's form here.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/portability.h"

// A plain file for reading; never a folder, FIFO or device, nor a link when refused.
std::FILE* OpenFileToRead(const std::string& path, Links links = Links::Follow);
// A new file for writing, created only where nothing (not even a link) has the name; else
// nullptr, with taken set when something had it.
std::FILE* CreateNewFile(const std::string& path, bool& taken);
// A new file for writing at path, where a leftover of that name that is not a folder is
// removed first (never written through); nullptr when it can't be made.
std::FILE* CreateReplacingLeftover(const std::string& path);
// Reads size bytes at position; several threads may read one stream so at once. Seek
// before reading the stream on with fread.
bool ReadAt(std::FILE* stream, uint64_t position, void* buffer, std::size_t size);
// Writes size bytes at position of one stream to another at its position (within the
// system where it can); false unless every byte was copied.
bool CopyAt(std::FILE* from, uint64_t position, uint64_t size, std::FILE* to);
// Cuts the file open for writing to its first size bytes.
bool TruncateFile(std::FILE* stream, uint64_t size);
// Starts writing to disk what was written to the stream in that range, without waiting.
void StartWritingToDisk(std::FILE* stream, uint64_t position, uint64_t size);
// 64-bit positions, so that archives past 2 GB work on every system.
bool SeekFile(std::FILE* stream, uint64_t position);
// The stream's length; the position is left at the start.
uint64_t FileLength(std::FILE* stream);

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& contents, Links links = Links::Follow);
// Hands the plain file's bytes to take a piece at a time, and gives its length; false when
// it can't be read whole.
bool ReadInPieces(const std::string& path, Links links, const std::function<void(const uint8_t*, std::size_t)>& take,
                  uint64_t& size);
// Whether the plain file holds exactly these bytes.
bool FileHolds(const std::string& path, const uint8_t* data, std::size_t size, Links links = Links::Follow);
// Writes the bytes to an open file and closes it; true only when every byte was written
// and the close succeeded.
bool WriteAndClose(std::FILE* file, const void* data, std::size_t size);
// Writes the bytes to this run's temporary file for path (from CreateTemporaryFor), closes it
// and puts it in place; on any failure removes it and leaves path as it was.
bool WriteInPlace(std::FILE* temporaryFile, const std::string& path, const void* data, std::size_t size);
// Writes beside the file under a temporary name and renames it into place once complete,
// so that a failure leaves the old file as it was.
bool ReplaceFileContents(const std::string& path, const void* data, std::size_t size);
inline bool ReplaceFileContents(const std::string& path, const std::vector<uint8_t>& data) {
  return ReplaceFileContents(path, data.data(), data.size());
}

// Every file a run writes is made under a temporary name of its own beside its final name,
// which it replaces only when complete: "<name>.<process id>.brindle-tmp", so that two runs
// never share one, and a run can tell a leftover of a run that no longer runs.
std::string TemporaryNameFor(const std::string& path);
bool IsTemporaryName(const std::string& name);
// Creates this run's temporary file for path, exclusively. Leftovers of the name of runs that
// no longer run are removed first; those of runs still going are left alone.
std::FILE* CreateTemporaryFor(const std::string& path);
// Renames a complete temporary file over path, unless a link or something that is not a
// plain file has that name; else the temporary is removed, and false.
bool PutInPlace(const std::string& temporary, const std::string& path);
// Forgets what the folders held, at the start of a run, so that it sees its own leftovers.
void ForgetTemporaryLeftovers();
// Renames, replacing an existing destination.
bool RenameReplacing(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);
bool IsRegularFile(const std::string& path);
// 1 when a was changed after b, -1 when before, 0 when at the same time or when either
// time cannot be had.
int CompareChangeTimes(const std::string& a, const std::string& b);
// A file or a folder of that name exists.
bool PathExists(const std::string& path);
bool IsFolder(const std::string& path);
// Whether two paths name one existing file or folder.
bool IsSameFile(const std::string& a, const std::string& b);
// What has the name, a link not followed: a single question to the system.
PathKind KindOfPath(const std::string& path);
// Whether a symbolic link or reparse point is the relative path or any folder on it, below
// the folder (the folder itself is the user's choice).
bool LinkOnTheWay(const std::string& folder, const std::string& relativePath);
// The free bytes of the disk a path would be written to: that of its nearest existing folder.
bool FreeSpaceFor(const std::string& path, uint64_t& bytes);

// Creates every folder on a file path (not the last component), ignoring failures.
void MakeParentFolders(const std::string& path);
// "t\" and "t/" name the folder t.
std::string WithoutTrailingSeparators(std::string folder);
// Creates one folder whose parent exists; false when it was not made.
bool MakeFolder(const std::string& path);

// Lists a folder's items sorted by name ignoring case, so that every build and file system
// walks a folder in the same order. On failure gives a system error code.
bool ListFolder(const std::string& folder, std::vector<FolderItem>& items, int& errorCode);
