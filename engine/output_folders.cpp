/*
 * Works out the folder of each table entry up front, then checks and creates folders on demand,
 * each under its own once_flags so that workers can share the object without a common lock.
 * Folders are numbered, 0 being the output folder, and each knows its parent's number; looking and
 * making both go up to the parent first. The list doesn't grow after construction, so numbers and
 * references stay valid.
 */
#include "engine/output_folders.h"

#include "common/fs.h"

namespace {

// The folder part of an entry path, empty for an entry at the top.
std::string FolderPart(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

}  // namespace

OutputFolders::OutputFolders(const std::string& outputFolder, const std::vector<ArcEntry>& table) {
  folders_.emplace_back().path = outputFolder;
  std::unordered_map<std::string, std::size_t> numbers;
  folderOfEntry_.reserve(table.size());
  for (const ArcEntry& entry : table) folderOfEntry_.push_back(Number(FolderPart(entry.path), numbers));
}

std::size_t OutputFolders::Number(const std::string& relativePath,
                                  std::unordered_map<std::string, std::size_t>& numbers) {
  if (relativePath.empty()) return 0;
  if (const auto known = numbers.find(relativePath); known != numbers.end()) return known->second;
  // The parent is added before its child, and the recursion ends at 0. With nothing known yet,
  // "a\b" makes "a" number 1 and "a\b" number 2.
  const std::size_t parent = Number(FolderPart(relativePath), numbers);
  Folder& folder = folders_.emplace_back();
  folder.path = folders_[0].path + "\\" + relativePath;
  folder.parent = parent;
  return numbers[relativePath] = folders_.size() - 1;
}

void OutputFolders::LookAt(std::size_t number) {
  Folder& folder = folders_[number];
  // A second worker waits here until the first has finished, so link and missing can be read
  // without a lock afterwards.
  std::call_once(folder.looked, [&] {
    if (number == 0) {
      folder.missing = KindOfPath(folder.path) == PathKind::Missing;
      return;
    }
    LookAt(folder.parent);
    const Folder& parent = folders_[folder.parent];
    // Below a missing folder nothing is there, and nothing below a link is looked at.
    folder.link = parent.link;
    folder.missing = parent.missing;
    if (folder.link || folder.missing) return;
    const PathKind kind = KindOfPath(folder.path);
    folder.link = kind == PathKind::Link;
    folder.missing = kind == PathKind::Missing;
  });
}

bool OutputFolders::LinkOnTheWay(std::size_t entry) {
  const std::size_t number = folderOfEntry_[entry];
  LookAt(number);
  return folders_[number].link;
}

void OutputFolders::MakeOnce(std::size_t number) {
  Folder& folder = folders_[number];
  LookAt(number);
  std::call_once(folder.made, [&] {
    // This also returns at or below a link, where missing stays false, so no folder is created
    // through one.
    if (!folder.missing) return;
    if (number == 0) {
      // The output folder and any folder missing on the way to it.
      MakeParentFolders(folder.path + "\\");
      return;
    }
    MakeOnce(folder.parent);
    MakeFolder(folder.path);
  });
}

void OutputFolders::Make(std::size_t entry) { MakeOnce(folderOfEntry_[entry]); }
