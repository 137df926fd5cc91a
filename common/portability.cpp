/*
 * Wraps the system's calls for files, folders, the console, processes and memory, with a Windows
 * or a POSIX body chosen at compile time. Names are UTF-8 on Windows and plain bytes elsewhere;
 * FileSystemPath and NativePath turn them into what the system takes, and ProgramName turns them
 * back. Reading starts at OpenPlainFileToRead, which judges the opened file rather than its path;
 * PlainFileReader adds the size, and the functions that load or compare whole files build on that.
 * ReadStreamAt and CopyStreamRange work at given offsets instead of a stream's read position.
 */
#include "common/portability.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/ascii.h"
#include "common/wildcard.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <dirent.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

#ifdef _WIN32
namespace {

// Strict for UTF-8, so that a text which is not UTF-8 can be read another way.
bool WideFromCodePage(UINT codePage, DWORD flags, std::string_view text, std::wstring& wide) {
  wide.clear();
  // MultiByteToWideChar fails on a length of 0, so an empty text is answered here as converted.
  if (text.empty()) return true;
  const int length = static_cast<int>(text.size());
  // The first call only measures, the second fills a string of that size. As the length is passed,
  // no terminator is needed or counted.
  const int size = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  if (size <= 0) return false;
  wide.resize(static_cast<std::size_t>(size));
  MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(), size);
  return true;
}

// Bytes that are not valid UTF-8, such as a lone E9 at the end of a name, fail the strict first
// try and are read in the ANSI code page.
std::wstring WideFromName(std::string_view name) {
  std::wstring wide;
  if (!WideFromCodePage(CP_UTF8, MB_ERR_INVALID_CHARS, name, wide)) WideFromCodePage(CP_ACP, 0, name, wide);
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
  std::string text;
  if (wide.empty()) return text;
  const int length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  // A failed conversion gives the same empty text as an empty name.
  if (size <= 0) return text;
  text.resize(static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), size, nullptr, nullptr);
  return text;
}

// argv holds the arguments in the ANSI code page, which lacks most of a user's names.
bool WideArguments(std::vector<std::string>& arguments) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // Nothing has been appended yet, so ProgramArguments can still fill the list from argv.
  if (!wide) return false;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return true;
}

}  // namespace
#endif

// The program's own name, item 0, is left out in both ways of filling the list.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
#ifdef _WIN32
  if (WideArguments(arguments)) return arguments;
#endif
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

std::string ProgramFolder() {
#ifdef _WIN32
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (length == 0) return {};
    // A length equal to the buffer's size means the name was cut off, so the buffer is doubled and
    // the call repeated. A smaller one counts the whole name without its terminator.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::string name = Utf8FromWide(path);
#else
  std::error_code error;
  const std::string name = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error) return {};
#endif
  const std::size_t separator = name.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : name.substr(0, separator);
}

const char* ProgramCommand() {
#ifdef _WIN32
  return "brindle.exe";
#else
  return "brindle";
#endif
}

// Outside Windows "data\a.txt" becomes "data/a.txt"; on Windows the text stays as it is.
std::string NativePath(std::string_view path) {
  std::string native(path);
#ifndef _WIN32
  for (char& c : native)
    if (c == '\\') c = '/';
#endif
  return native;
}

// On Windows the name goes through UTF-16, as a path built from narrow characters would be read in
// the ANSI code page.
std::filesystem::path FileSystemPath(std::string_view path) {
#ifdef _WIN32
  return std::filesystem::path(WideFromName(path));
#else
  return std::filesystem::path(NativePath(path));
#endif
}

std::string ProgramName(const std::filesystem::path& name) {
#ifdef _WIN32
  return Utf8FromWide(name.native());
#else
  return name.string();
#endif
}

// On Windows valid UTF-8 passes through unchanged and other bytes are taken as ANSI text, so the
// result is UTF-8 either way.
std::string ProgramNameFromBytes(std::string_view bytes) {
#ifdef _WIN32
  return Utf8FromWide(WideFromName(bytes));
#else
  return std::string(bytes);
#endif
}

#ifdef _WIN32
namespace {

// A C stream on a handle CreateFileW opened; the handle is closed when no stream is made.
std::FILE* StreamOnHandle(HANDLE handle, int flags, const char* mode) {
  // Ownership moves in steps: the descriptor takes over the handle, then the stream takes over the
  // descriptor. Each failure therefore closes only the latest owner.
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (descriptor < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(descriptor, mode);
  if (!file) _close(descriptor);
  return file;
}

}  // namespace

std::FILE* OpenPlainFileToRead(std::string_view path, Links links) {
  // Refused, the reparse point itself is opened, not what it leads to, so that it is seen.
  const DWORD reparse = links == Links::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
  // Sharing reads, writes and deletion lets the open succeed while another program has the file
  // open for those.
  const HANDLE handle =
      CreateFileW(FileSystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | reparse, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION information;
  // The test is made on the open handle, so the file tested is the file read, even if the path is
  // replaced meanwhile. Pipes and consoles fail on the type, and a link opened as itself fails on
  // its attributes.
  const bool plain = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
                     !(information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  if (!plain) {
    CloseHandle(handle);
    return nullptr;
  }
  return StreamOnHandle(handle, _O_RDONLY | _O_BINARY, "rb");
}

std::FILE* CreateNewNativeFile(std::string_view path, bool& taken) {
  // CREATE_NEW tests for the name and creates the file in one step, so two processes can't both
  // get it. An existing name sets taken, which tells that case from other failures.
  const HANDLE handle = CreateFileW(FileSystemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  const DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return StreamOnHandle(handle, _O_WRONLY | _O_BINARY, "wb");
}

unsigned long CurrentProcessId() { return GetCurrentProcessId(); }

bool ProcessIsRunning(unsigned long id) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  // Being denied access proves that the process exists; other errors count as not running.
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  // A process handle is signalled once its process ends, so a wait of 0 that times out means it
  // still runs.
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}
#else
std::FILE* OpenPlainFileToRead(std::string_view path, Links links) {
  const int noFollow = links == Links::Refuse ? O_NOFOLLOW : 0;
  // O_NONBLOCK keeps the open from waiting for a writer when the path names a pipe, and O_NOCTTY
  // keeps a terminal from becoming the controlling one. O_NOFOLLOW refuses a link only as the last
  // part of the path; links among the folders before it are still followed.
  const int descriptor = open(NativePath(path).c_str(), O_RDONLY | noFollow | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat status;
  // Reads of a plain file never wait anyway; the flag only kept the open from waiting.
  const bool plain = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                     fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) == 0;
  // fdopen takes over the descriptor only when it succeeds, so the next line closes it both for a
  // refused file and for a failed fdopen.
  std::FILE* file = plain ? fdopen(descriptor, "rb") : nullptr;
  if (!file) close(descriptor);
  return file;
}

std::FILE* CreateNewNativeFile(std::string_view path, bool& taken) {
  // O_CREAT with O_EXCL makes the test and the creation one step, and a link already at that name
  // counts as taken even if it leads nowhere. The process's umask narrows the 0666.
  const int descriptor =
      open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  taken = descriptor < 0 && errno == EEXIST;
  if (descriptor < 0) return nullptr;
  std::FILE* file = fdopen(descriptor, "wb");
  if (!file) close(descriptor);
  return file;
}

unsigned long CurrentProcessId() { return static_cast<unsigned long>(getpid()); }

// Signal 0 delivers nothing and only tests whether the process can be signalled; EPERM means it
// exists but belongs to someone else.
bool ProcessIsRunning(unsigned long id) { return kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM; }
#endif

namespace {

// One read at position of at most size bytes: how many came, 0 at the end, -1 on failure.
long long ReadSomeAt(std::FILE* stream, unsigned long long position, char* buffer, std::size_t size) {
#ifdef _WIN32
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  OVERLAPPED at = {};
  // The offset goes in as two 32-bit halves: 5 GiB is OffsetHigh 1 and Offset 1073741824.
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  DWORD read = 0;
  // ReadFile takes a 32-bit count, so one read stops at 1 GiB and ReadStreamAt asks for the rest.
  const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  if (!ReadFile(handle, buffer, chunk, &read, &at)) return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return read;
#else
  for (;;) {
    // pread neither uses nor moves the descriptor's position. A read that a signal interrupts
    // before any byte came is simply repeated.
    const ssize_t read = pread(fileno(stream), buffer, size, static_cast<off_t>(position));
    if (read >= 0 || errno != EINTR) return read;
  }
#endif
}

}  // namespace

// Fills the whole buffer or returns false: short reads go on where they stopped, and reaching the
// end of the file early is a failure. The stream's buffer is bypassed, so bytes written through
// the stream must be flushed before they can be read here.
bool ReadStreamAt(std::FILE* stream, unsigned long long position, void* buffer, std::size_t size) {
  char* bytes = static_cast<char*>(buffer);
  while (size > 0) {
    const long long read = ReadSomeAt(stream, position, bytes, size);
    if (read <= 0) return false;
    bytes += read;
    position += static_cast<unsigned long long>(read);
    size -= static_cast<std::size_t>(read);
  }
  return true;
}

bool CopyStreamRange(std::FILE* from, unsigned long long position, unsigned long long size, std::FILE* to) {
#ifdef __linux__
  // In the kernel, without a pass through our memory.
  if (std::fflush(to) != 0) return false;
  // After the flush the file holds everything written so far, so the kernel can append at the
  // position ftello gives.
  off_t in = static_cast<off_t>(position), out = ftello(to);
  if (out < 0) return false;
  while (size > 0) {
    // The call advances in and out by what it copied, so a short copy just loops. It leaves the
    // descriptors' own positions alone, which is why the stream is moved to out afterwards.
    const ssize_t copied = copy_file_range(fileno(from), &in, fileno(to), &out, static_cast<std::size_t>(size), 0);
    if (copied < 0 && errno == EINTR) continue;
    // Neither an error nor a count of 0 ends the whole copy: size still holds what is missing, and
    // the loop below tries it. If the source really is too short, ReadStreamAt fails there.
    if (copied <= 0) break;
    size -= static_cast<unsigned long long>(copied);
  }
  if (fseeko(to, out, SEEK_SET) != 0) return false;
  // What is left, should the system not copy between these two files, goes through memory.
  position = static_cast<unsigned long long>(in);
#endif
  constexpr std::size_t kPieceBytes = 1 << 20;
  // No larger than what is left, so it is empty when the kernel has copied everything.
  std::vector<char> piece(static_cast<std::size_t>(std::min<unsigned long long>(size, kPieceBytes)));
  while (size > 0) {
    // A rest of 2.5 MiB goes in pieces of 1, 1 and 0.5 MiB.
    const std::size_t length = static_cast<std::size_t>(std::min<unsigned long long>(size, kPieceBytes));
    if (!ReadStreamAt(from, position, piece.data(), length) || std::fwrite(piece.data(), 1, length, to) != length)
      return false;
    position += length;
    size -= length;
  }
  return true;
}

bool TruncateStream(std::FILE* stream, unsigned long long size) {
  // Buffered bytes must reach the file before the cut; written after it, they could make the file
  // longer again.
  if (std::fflush(stream) != 0) return false;
#ifdef _WIN32
  return _chsize_s(_fileno(stream), static_cast<long long>(size)) == 0;
#else
  return ftruncate(fileno(stream), static_cast<off_t>(size)) == 0;
#endif
}

void StartWritingOut(std::FILE* stream, unsigned long long position, unsigned long long size) {
#ifdef __linux__
  // Only starts the writing of pages already handed to the system; it doesn't wait and doesn't
  // promise that the data is on the disk. Bytes still in the stream's buffer are not covered. The
  // result is ignored, as a failure here loses nothing.
  sync_file_range(fileno(stream), static_cast<off_t>(position), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
#else
  (void)stream, (void)position, (void)size;
#endif
}

#ifdef _WIN32
namespace {

// Wine gives a program started from a terminal of the host system a console of its own,
// which looks like a window the program owns though it is that terminal.
bool RunsUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function and that of Windows does not, so finding it is the whole
  // test.
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

bool OwnsItsConsoleWindow() {
  DWORD processes[2];
  // The call returns how many processes share the console, even when they don't fit the array. 1
  // is this program alone; a shell that started it would make it 2, and 0 is a failure, such as
  // having no console.
  return GetConsoleProcessList(processes, 2) == 1 && !RunsUnderWine();
}

bool StandardInputIsConsole() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console, so input from a file or a pipe gives false.
  return input != INVALID_HANDLE_VALUE && input != nullptr && GetConsoleMode(input, &mode);
}
#else
bool OwnsItsConsoleWindow() { return false; }

bool StandardInputIsConsole() { return isatty(STDIN_FILENO) == 1; }
#endif

void WriteStandardStream(StandardStream stream, const char* text, std::size_t length) {
  std::FILE* file = stream == StandardStream::Output ? stdout : stderr;
#ifdef _WIN32
  const HANDLE output = GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD consoleMode = 0;
  // The mode can't be read for a file or a pipe, so redirected output skips this branch and goes
  // through the C stream.
  if (output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &consoleMode)) {
    // A console shows characters; bytes it would read in its own code page.
    std::fflush(file);
    // WriteConsoleW bypasses the C stream's buffer; without the flush just before, this text would
    // overtake what was written earlier.
    const std::wstring wide = WideFromName(std::string_view(text, length));
    DWORD written = 0;
    WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
#endif
  std::fwrite(text, 1, length, file);
}

bool StandardOutputIsTerminal() {
#ifdef _WIN32
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  return output != INVALID_HANDLE_VALUE && output != nullptr && GetConsoleMode(output, &mode);
#else
  return isatty(STDOUT_FILENO) == 1;
#endif
}

#ifdef _WIN32
bool PathIsLink(std::string_view path) {
  const DWORD attributes = GetFileAttributesW(FileSystemPath(path).c_str());
  // Junctions count as links too, being reparse points; a missing path does not.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool PathIsRegularFile(std::string_view path) {
  const DWORD attributes = GetFileAttributesW(FileSystemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

PathKind PathKindOf(std::string_view path) {
  const DWORD attributes = GetFileAttributesW(FileSystemPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  // Tested before the folder attribute, because a link to a folder carries both and would
  // otherwise be reported as a folder.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
  return attributes & FILE_ATTRIBUTE_DEVICE ? PathKind::Other : PathKind::File;
}

bool ListNativeFolder(std::string_view folder, std::vector<FolderItem>& items, int& errorCode) {
  items.clear();
  std::error_code error;
  // An empty folder name means the working folder.
  std::filesystem::directory_iterator it(FileSystemPath(folder.empty() ? "." : folder), error);
  if (error) {
    errorCode = error.value();
    return false;
  }
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    FolderItem item;
    item.name = ProgramName(it->path().filename());
    std::error_code statusError;
    // These two questions follow a link to what it leads to, so isLink can be true together with
    // either.
    item.isFolder = it->is_directory(statusError);
    item.isRegular = it->is_regular_file(statusError);
    // With no folder the name stands alone, as a leading backslash would point to the root of the
    // drive.
    item.isLink = PathIsLink(folder.empty() ? item.name : std::string(folder) + "\\" + item.name);
    item.size = item.isFolder ? 0 : it->file_size(statusError);
    // A failed file_size returns the largest number there is, which must not pass for a size.
    if (statusError) item.size = 0;
    items.push_back(std::move(item));
  }
  errorCode = 0;
  return true;
}
#else
bool PathIsLink(std::string_view path) {
  struct stat status;
  return lstat(NativePath(path).c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool PathIsRegularFile(std::string_view path) {
  struct stat status;
  // stat follows links, so a link to a plain file counts as one, while PathKindOf reports the same
  // path as a link.
  return stat(NativePath(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

PathKind PathKindOf(std::string_view path) {
  struct stat status;
  // lstat looks at the link itself, so one that leads nowhere is still a Link and not Missing.
  if (lstat(NativePath(path).c_str(), &status) != 0) return PathKind::Missing;
  if (S_ISLNK(status.st_mode)) return PathKind::Link;
  if (S_ISDIR(status.st_mode)) return PathKind::Folder;
  return S_ISREG(status.st_mode) ? PathKind::File : PathKind::Other;
}

bool ListNativeFolder(std::string_view folder, std::vector<FolderItem>& items, int& errorCode) {
  items.clear();
  DIR* listing = opendir(NativePath(folder.empty() ? "." : folder).c_str());
  if (!listing) {
    errorCode = errno;
    return false;
  }
  // Items are looked up from the open folder, which saves building a path for each. The descriptor
  // belongs to listing, and closedir closes it.
  const int listed = dirfd(listing);
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    FolderItem item;
    item.name = std::string(name);
    struct stat status;
    // An item whose status can't be read, say because it was deleted meanwhile, stays in the list
    // with its name and the defaults of FolderItem.
    if (fstatat(listed, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
      item.isLink = S_ISLNK(status.st_mode);
      // What a link leads to; nothing, when it leads nowhere.
      if (item.isLink && fstatat(listed, entry->d_name, &status, 0) != 0) status.st_mode = 0;
      item.isFolder = S_ISDIR(status.st_mode);
      item.isRegular = S_ISREG(status.st_mode);
      item.size = item.isRegular ? static_cast<uint64_t>(status.st_size) : 0;
    }
    items.push_back(std::move(item));
  }
  closedir(listing);
  errorCode = 0;
  return true;
}
#endif

PlainFileReader::PlainFileReader(std::string_view path, Links links) {
  std::FILE* file = OpenPlainFileToRead(path, links);
  if (!file) return;
  // The size comes from seeking to the end, and the stream is then put back at the start for the
  // first Read.
  const long long length = SeekStream64(file, 0, SEEK_END) == 0 ? TellStream64(file) : -1;
  if (length < 0 || SeekStream64(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return;
  }
  size_ = static_cast<unsigned long long>(length);
  // Set last, so that a failure on the way leaves the reader not open; the stream is closed above
  // in that case, since the destructor would not know of it.
  file_ = file;
}

PlainFileReader::~PlainFileReader() {
  if (file_ != kClosed) std::fclose(file_);
}

bool PlainFileReader::Read(void* buffer, std::size_t size) {
  // A size of 0 succeeds without a call, as the data of an empty vector may be null.
  return size == 0 || std::fread(buffer, 1, size, file_) == size;
}

bool ReadRegularFile(std::string_view path, std::vector<uint8_t>& contents, Links links) {
  PlainFileReader file(path, links);
  if (!file.IsOpen()) return false;
  // The size is the one found on opening: a file that has shrunk since fails the read. After
  // false, contents may be partly filled and must not be used.
  ResizeFresh(contents, static_cast<std::size_t>(file.Size()));
  return file.Read(contents.data(), contents.size());
}

bool RegularFileHolds(std::string_view path, const uint8_t* data, std::size_t size, Links links) {
  PlainFileReader file(path, links);
  // A different length settles the answer without reading a byte.
  if (!file.IsOpen() || file.Size() != size) return false;
  // A piece at a time, so that a large file needs no copy of itself in memory; on the stack,
  // as a block allocated and freed for each file makes the allocator grow and shrink its heap.
  constexpr std::size_t kPieceBytes = 1 << 16;
  uint8_t piece[kPieceBytes];
  for (std::size_t done = 0; done < size;) {
    // 150000 bytes are compared as 65536, 65536 and 18928, stopping at the first piece that
    // differs.
    const std::size_t length = std::min(kPieceBytes, size - done);
    if (!file.Read(piece, length) || std::memcmp(piece, data + done, length) != 0) return false;
    done += length;
  }
  return true;
}

// Hands the contents to take in order, at most 64 KiB at a time. Pieces may have been handed over
// before a failure shows, so what take has gathered counts only once this returns true.
bool ReadRegularFileInPieces(std::string_view path, Links links,
                             const std::function<void(const uint8_t*, std::size_t)>& take, unsigned long long& size) {
  // On the stack, as a block allocated and freed for each file makes the allocator grow and
  // shrink its heap.
  constexpr std::size_t kPieceBytes = 1 << 16;
  uint8_t piece[kPieceBytes];
#ifdef _WIN32
  PlainFileReader file(path, links);
  if (!file.IsOpen()) return false;
  size = file.Size();
  for (unsigned long long done = 0; done < size;) {
    const std::size_t length = static_cast<std::size_t>(std::min<unsigned long long>(kPieceBytes, size - done));
    if (!file.Read(piece, length)) return false;
    take(piece, length);
    done += length;
  }
  return true;
#else
  // Read on the descriptor itself: a pack that only hashes its files spends most of its time
  // opening and reading them, and a stream would cost as many calls to the system again.
  const int noFollow = links == Links::Refuse ? O_NOFOLLOW : 0;
  const int descriptor = open(NativePath(path).c_str(), O_RDONLY | noFollow | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat status;
  bool read = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  // When the status can't be had or the file is not a plain one, the loop is skipped and the
  // descriptor still closed.
  size = read ? static_cast<unsigned long long>(status.st_size) : 0;
  for (unsigned long long done = 0; read && done < size;) {
    const std::size_t length = static_cast<std::size_t>(std::min<unsigned long long>(kPieceBytes, size - done));
    const ssize_t got = ::read(descriptor, piece, length);
    if (got < 0 && errno == EINTR) continue;
    // 0 bytes before size is reached means the file shrank while being read, which is a failure.
    // Bytes added meanwhile are not read, as the loop ends at the first size.
    read = got > 0;
    if (read) take(piece, static_cast<std::size_t>(got));
    done += read ? static_cast<unsigned long long>(got) : 0;
  }
  close(descriptor);
  return read;
#endif
}

bool FreeSpaceOfDisk(std::string_view folder, unsigned long long& bytes) {
#ifdef _WIN32
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(FileSystemPath(folder).c_str(), &available, nullptr, nullptr)) return false;
  bytes = available.QuadPart;
#else
  struct statvfs disk;
  if (statvfs(NativePath(folder).c_str(), &disk) != 0) return false;
  // f_bavail counts the blocks an ordinary user may fill, in units of f_frsize: 1000 blocks of
  // 4096 bytes are 4096000. Widening first keeps the product from overflowing 32 bits.
  bytes = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
#endif
  return true;
}

// std::fseek takes a long, which has 32 bits on Windows and can't reach past 2 GiB. The result is
// 0 on success.
int SeekStream64(std::FILE* stream, long long offset, int origin) {
#ifdef _WIN32
  return _fseeki64(stream, offset, origin);
#else
  return fseeko(stream, static_cast<off_t>(offset), origin);
#endif
}

long long TellStream64(std::FILE* stream) {
#ifdef _WIN32
  return _ftelli64(stream);
#else
  return static_cast<long long>(ftello(stream));
#endif
}

int CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
    const unsigned char x = static_cast<unsigned char>(AsciiLower(a[i]));
    const unsigned char y = static_cast<unsigned char>(AsciiLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // Both are equal up to the shorter length, so the shorter comes first: "data" before "data1".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

void DebugOutput(const char* text) {
#ifdef _WIN32
  OutputDebugStringA(text);
#else
  std::fputs(text, stderr);
#endif
}

void SetUpAllocatorForWorkers() {
#ifdef __GLIBC__
  // Blocks from this size up are mapped on their own and unmapped when freed; setting the
  // threshold also keeps glibc from raising it. Smaller ones stay in the arenas, where they
  // are reused without the page faults of fresh memory.
  constexpr int kLargeBlockBytes = 4 << 20;
  mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
  // What an arena takes beyond a request when it grows, and keeps when it shrinks.
  constexpr int kArenaStepBytes = 4 << 20;
  mallopt(M_TOP_PAD, kArenaStepBytes);
#endif
}

bool ProcessorRunsAvx2() {
#if defined(BRINDLE_X86_64) && (defined(__GNUC__) || defined(__clang__))
  // Asks the processor and whether the system saves the wide registers.
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

void PreferLargePages(void* block, std::size_t size) {
#ifdef MADV_HUGEPAGE
  // Only the whole large pages inside the block: the advice holds for every byte of them.
  constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
  // The start is rounded up and the end down to 2 MiB. A block from 3 to 9 MiB gets the advice
  // from 4 to 8 MiB.
  const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (start + size) & ~(kLargePage - 1);
  // A block without a whole large page has end at or below first, and their difference would be 0
  // or wrap around.
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}

void ResizeFresh(std::vector<uint8_t>& bytes, std::size_t size) {
  if (bytes.capacity() < size) {
    // The old block is freed before the new one is reserved, so the two are never held together
    // and no old bytes are copied.
    std::vector<uint8_t>().swap(bytes);
    bytes.reserve(size);
    // Given before assign first touches the memory, as that is when the system chooses the pages.
    PreferLargePages(bytes.data(), size);
  }
  // Every byte becomes 0, also when the old block was large enough and is used again.
  bytes.assign(size, 0);
}

void* AllocateAligned(std::size_t size) {
  // An empty request still gets a block, so null means only that memory ran out.
  if (size == 0) size = 16;
#ifdef _WIN32
  return _aligned_malloc(size, 16);
#else
  // The size is rounded up to a multiple of the alignment: 20 becomes 32.
  return std::aligned_alloc(16, (size + 15) / 16 * 16);
#endif
}

// The counterpart of AllocateAligned: on Windows a block from _aligned_malloc must not go to free.
void FreeAligned(void* block) {
#ifdef _WIN32
  _aligned_free(block);
#else
  std::free(block);
#endif
}

std::vector<std::string> FilesMatchingName(const std::string& name) {
#ifdef _WIN32
  const std::size_t separator = name.find_last_of("\\/");
  // The separator stays with the folder, so that adding an item's name gives a path: "maps\*.txt"
  // splits into "maps\" and "*.txt".
  const std::string folder = separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
  const std::string pattern = name.substr(folder.size());
  std::vector<FolderItem> items;
  int errorCode = 0;
  // Without a wildcard in the last part, with one in the folder, or when the folder can't be
  // listed, the name comes back as it was given.
  if (!HasWildcard(pattern) || HasWildcard(folder) || !ListNativeFolder(folder, items, errorCode)) return {name};
  std::vector<std::string> matches;
  for (const FolderItem& item : items)
    if (MatchesWildcard(pattern, item.name)) matches.push_back(folder + item.name);
  // The result is never empty: a pattern that matches nothing stands for itself.
  if (matches.empty()) return {name};
  // The order of a folder listing depends on the file system, so the matches are sorted.
  std::sort(matches.begin(), matches.end(),
            [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
  return matches;
#else
  // Outside Windows the shell expands wildcards before the program starts, so the name is taken
  // literally.
  return {name};
#endif
}
