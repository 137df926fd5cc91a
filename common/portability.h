// The one place that knows which system and compiler it is built for.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__MINGW32__)
// mingw-w64 formats with its C99 printf (%zu, %lld), not the system runtime's.
#define BRINDLE_PRINTF_FORMAT(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__) || defined(__clang__)
#define BRINDLE_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define BRINDLE_PRINTF_FORMAT(fmt, args)
#endif

// Set when building for x86-64, whose SSE2 every such processor has; the block encoders
// then use their vector kernels.
#if defined(__x86_64__) || defined(_M_X64)
#define BRINDLE_X86_64 1
#endif

// Whether the processor and the system run AVX2 instructions.
bool ProcessorRunsAvx2();

// Names inside the program are UTF-8 with backslashes; on Windows they meet the system as
// UTF-16 through the wide API only here, so that every name a user has works.

// The program's arguments (without its own path) in UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);
// The folder that holds the running program's file; empty when the system can't tell.
std::string ProgramFolder();
// The program as a user types it at this system's prompt: brindle.exe on Windows.
const char* ProgramCommand();

// The path in the system's form: slashes for backslashes where the system wants them.
std::string NativePath(std::string_view path);
// The same file as NativePath names, for the std::filesystem calls. On Windows a text that
// is not valid UTF-8 (a name from an old file-order text) is read in the system's code page.
std::filesystem::path FileSystemPath(std::string_view path);
// A name given by std::filesystem in the program's form.
std::string ProgramName(const std::filesystem::path& name);
// A name stored as bytes in an archive, in the program's form: valid UTF-8 is kept as it is;
// other bytes are read in the system's code page on Windows, as the games' own tools see
// them, and kept as they are elsewhere, where file names are bytes.
std::string ProgramNameFromBytes(std::string_view bytes);

// Whether opening a file to read goes where a link at its name leads, or refuses the link.
// Inside a folder being packed nothing is read through a link.
enum class Links { Follow, Refuse };
// Opens a plain file for reading in binary. The open never waits (a FIFO has no writer to
// wait for), and what was opened is asked of the handle itself, so a name swapped for a
// FIFO (or, refused, a link) after any earlier look is not read.
std::FILE* OpenPlainFileToRead(std::string_view path, Links links);
// Creates the file for writing in binary only if nothing has its name, a link, reparse point
// or FIFO included, in one step; else nullptr, with taken set when something had the name.
std::FILE* CreateNewNativeFile(std::string_view path, bool& taken);

// This process's id, and whether the process of an id is still running (a process this one
// may not look at counts as running).
unsigned long CurrentProcessId();
bool ProcessIsRunning(unsigned long id);
// Reads size bytes at position of a stream opened for reading, which several threads may
// do at once. The stream's own position is left unspecified; false unless every byte came.
bool ReadStreamAt(std::FILE* stream, unsigned long long position, void* buffer, std::size_t size);

// Writes size bytes at position of one stream (opened for reading) to another at its
// position, within the system where it can copy between the two files. False unless every
// byte was copied.
bool CopyStreamRange(std::FILE* from, unsigned long long position, unsigned long long size, std::FILE* to);

// Cuts a stream opened for writing to its first size bytes; false on failure.
bool TruncateStream(std::FILE* stream, unsigned long long size);

// Asks the system to start writing to disk the bytes from position on, size of them, that
// were written to the stream; returns without waiting. Does nothing where there is no such
// call.
void StartWritingOut(std::FILE* stream, unsigned long long position, unsigned long long size);

// Whether this process is the only one attached to its console window, which then closes
// when it ends (a program started by a drop or a double click); false where there is no
// such window, under Wine, and on systems without console windows.
bool OwnsItsConsoleWindow();
// Whether standard input is a console someone can type into.
bool StandardInputIsConsole();

// Text in UTF-8 to standard output or standard error: on a Windows console as characters,
// else as the bytes.
enum class StandardStream { Output, Error };
void WriteStandardStream(StandardStream stream, const char* text, std::size_t length);
// Whether standard output is a terminal (a console window on Windows), where a line can be
// redrawn in place.
bool StandardOutputIsTerminal();

// What the file system says of a path (a program path, mapped here). A link is a symbolic
// link or, on Windows, any reparse point; neither question follows it.
bool PathIsLink(std::string_view path);
// A plain file (following links): not a folder, FIFO, device or socket.
bool PathIsRegularFile(std::string_view path);
// What has the name, not following a link: one question to the system. Missing also when
// the system can't tell.
enum class PathKind { Missing, File, Folder, Link, Other };
PathKind PathKindOf(std::string_view path);
// Reads a plain file whole, as OpenPlainFileToRead opens it; false for anything else, or when
// it can't be read.
bool ReadRegularFile(std::string_view path, std::vector<uint8_t>& contents, Links links);
// Whether a plain file holds exactly these bytes, read as above.
bool RegularFileHolds(std::string_view path, const uint8_t* data, std::size_t size, Links links);
// Hands a plain file's bytes, opened as above, to take a piece at a time, and gives the
// length it had when opened; false when it can't be read whole.
bool ReadRegularFileInPieces(std::string_view path, Links links,
                             const std::function<void(const uint8_t*, std::size_t)>& take, unsigned long long& size);

// A plain file open for reading, as OpenPlainFileToRead opens it.
class PlainFileReader {
 public:
  PlainFileReader(std::string_view path, Links links);
  PlainFileReader(const PlainFileReader&) = delete;
  PlainFileReader& operator=(const PlainFileReader&) = delete;
  ~PlainFileReader();

  bool IsOpen() const { return file_ != kClosed; }
  // The length the file had when it was opened.
  unsigned long long Size() const { return size_; }
  // The next size bytes; false unless every one came.
  bool Read(void* buffer, std::size_t size);

 private:
  static constexpr std::FILE* kClosed = nullptr;
  std::FILE* file_ = kClosed;
  unsigned long long size_ = 0;
};

struct FolderItem {
  std::string name;
  bool isFolder = false;  // following a link
  bool isLink = false;
  bool isRegular = false;  // a plain file, following a link
  uint64_t size = 0;
};
// A folder's items in the system's order, without "." and ".."; on failure gives a system
// error code. On POSIX systems each item costs one status query, asked of the open folder
// rather than through the whole path (two for a link, which is followed too).
bool ListNativeFolder(std::string_view folder, std::vector<FolderItem>& items, int& errorCode);
// The files and folders a name with "*" or "?" in its last part matches (MatchesWildcard),
// in order of name, each with the name's folder part; the name itself when nothing matches or
// it has none. Only on Windows, whose shell leaves that to the program; elsewhere the shell
// has done it, and the name is kept as it is.
std::vector<std::string> FilesMatchingName(const std::string& name);
// The bytes free to this user on the disk that holds the folder; false when unknown.
bool FreeSpaceOfDisk(std::string_view folder, unsigned long long& bytes);

// Seeks and tells with 64-bit positions.
int SeekStream64(std::FILE* stream, long long offset, int origin);
long long TellStream64(std::FILE* stream);

// Ordinal comparison ignoring ASCII letter case; <0, 0 or >0 like strcmp.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Diagnostics for developers: never the console or the log.
void DebugOutput(const char* text);

// Sets the allocator up for many workers each allocating and freeing file-sized buffers:
// large freed blocks go back to the system at once (left to itself, glibc raises its
// threshold for that to the largest block freed so far, and every worker's arena then keeps
// several megabytes of freed buffers resident), and each arena grows and shrinks in steps of
// a few megabytes rather than a little at a time (every such change locks the process's
// memory map, and each thread touching fresh memory meanwhile waits).
void SetUpAllocatorForWorkers();

// Asks the system to back a large block not yet touched with large pages where it can: the
// first touch of each then costs one fault instead of hundreds, and giving the block back
// is as quick. Does nothing where there is no such request.
void PreferLargePages(void* block, std::size_t size);

// Makes bytes `size` zero bytes, its old contents gone, for a large buffer about to be
// filled: fresh memory is taken with PreferLargePages before it is first touched.
void ResizeFresh(std::vector<uint8_t>& bytes, std::size_t size);

// 16-byte-aligned work buffers for the codecs.
void* AllocateAligned(std::size_t size);
void FreeAligned(void* block);
