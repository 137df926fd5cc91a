/*
 * Writes and reads the text that fixes the order of files. On the way out, the constructor opens a
 * temporary file, and either Finish fills it and puts it in place or Discard removes it. On the
 * way in, each line is read whole, checked, normalised and looked up on disk before it becomes a
 * row and an index in the order.
 */
#include "engine/file_order.h"

#include <unordered_set>

#include "arc/entry_paths.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/settings.h"
#include "common/text.h"
#include "engine/extract.h"
#include "engine/file_list.h"

void AppendFileOrderLine(std::string& lines, const std::string& path, const std::string& namePart) {
  lines += path + "." + namePart + "\r\n";
}

FileOrderOutput::FileOrderOutput(std::string path) : path_(std::move(path)) {
  const PathKind kind = KindOfPath(path_);
  // When the path is something else, a folder say, file_ stays null and IsOpen gives false.
  if (kind == PathKind::Missing || kind == PathKind::File) file_ = CreateTemporaryFor(path_);
}

bool FileOrderOutput::Finish(const std::string& lines) {
  std::FILE* file = file_;
  // Cleared before the write, so that the destructor's Discard finds nothing to close a second
  // time or to remove.
  file_ = nullptr;
  return WriteInPlace(file, path_, lines.data(), lines.size());
}

void FileOrderOutput::Discard() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  RemoveFile(TemporaryNameFor(path_));
}

namespace {

// A whole line, however long, so that an overlong path is refused rather than read
// as several lines; without its LF or CR LF end.
bool ReadOrderLine(std::FILE* stream, std::string& line) {
  line.clear();
  char buffer[1060];
  bool readAny = false;
  while (std::fgets(buffer, sizeof buffer, stream)) {
    readAny = true;
    line += buffer;
    // A piece without LF means the buffer was full or the stream ended: a line of 2000 characters
    // arrives as 1059 and then the rest, joined here.
    if (!line.empty() && line.back() == '\n') break;
  }
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // An empty line gives true with an empty text, so the caller's loop goes on; false means that
  // nothing was left to read.
  return readAny;
}

// A line is a path inside the pack folder, as an extracted entry's is; the error (after
// "Error: ") when it is not.
std::string OrderLineRefusal(const std::string& line) {
  if (HasControlCharacter(line))
    return FormatText("Skipping %s from the file order: it holds control characters.\n",
                      EscapeControlCharacters(line).c_str());
  if (!IsContainedEntryPath(line))
    return FormatText("Skipping %s from the file order: it leaves the pack folder.\n",
                      EscapeControlCharacters(line).c_str());
  if (NormalisedEntryPath(line).empty())
    return FormatText("Skipping %s from the file order: it names no file.\n", line.c_str());
  if (IsTemporaryName(line))
    return FormatText("Skipping %s from the file order: it is a file being written, or left by a stopped run.\n",
                      EscapeControlCharacters(line).c_str());
  return {};
}

}  // namespace

FileList ReadFileOrderList(std::FILE* stream, const std::string& packFolder, Log& log) {
  FileList list;
  std::unordered_set<std::string> taken;
  int duplicates = 0;
  std::string line;
  while (ReadOrderLine(stream, line)) {
    if (line.empty()) continue;
    const std::string refusal = OrderLineRefusal(line);
    if (!refusal.empty()) {
      log.Error("%s", refusal.c_str());
      continue;
    }
    // Every spelling of one file ("/" or "\\", "." names, doubled separators) is one line.
    const std::string path = NormalisedEntryPath(line);
    if (taken.count(path)) {
      ++duplicates;
      continue;
    }
    const std::string fullPath = packFolder + "\\" + path;
    if (fullPath.size() > kMaxPathLength) {
      log.Error("The path %s is longer than %i characters. Skipping file.\n", fullPath.c_str(), int(kMaxPathLength));
      continue;
    }
    if (LinkOnTheWay(packFolder, path)) {
      WarnLinkNotPacked(fullPath, log);
      continue;
    }
    // A missing path is let through, as the failed open below reports it.
    if (PathExists(fullPath) && !IsRegularFile(fullPath) && !IsFolder(fullPath)) {
      WarnSpecialFileNotPacked(fullPath, log);
      continue;
    }
    std::FILE* file = OpenFileToRead(fullPath, Links::Refuse);
    if (!file) {
      log.Error("Couldn't open %s for reading during text processing. Skipping file.\n", fullPath.c_str());
      continue;
    }
    const uint64_t length = FileLength(file);
    std::fclose(file);
    FileRow row;
    row.relativePath = path;
    row.valid = true;
    row.size = length;
    // Noted only once the file has been opened, so a path that was skipped is reported again when
    // it is repeated, not counted as a duplicate.
    taken.insert(path);
    list.rows.push_back(std::move(row));
    // tooManyFiles is set by now, and the closing messages below are left out.
    if (!list.AddToOrder(list.rows.size() - 1)) return list;  // an archive can't hold them all
  }
  log.Printf("Text file loaded.\n");
  if (duplicates) log.Printf("Found and skipped %i duplicate file entries in text file.\n", duplicates);
  return list;
}
