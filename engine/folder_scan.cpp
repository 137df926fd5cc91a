#include "engine/folder_scan.h"

#include <functional>
#include <queue>
#include <set>

#include "arc/entry_paths.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/settings.h"
#include "engine/extract.h"
#include "engine/folder_listings.h"

namespace {

// Rows are handed out lowest free index first, and a searched folder's row is freed for
// later items, so that the walk visits folders in the order it always has.
class RowAllocator {
 public:
  explicit RowAllocator(std::vector<FileRow>& rows) : rows_(rows) {}
  std::size_t Take() {
    if (freed_.empty()) {
      rows_.emplace_back();
      return rows_.size() - 1;
    }
    const std::size_t index = freed_.top();
    freed_.pop();
    return index;
  }
  void Free(std::size_t index) {
    rows_[index] = FileRow{};
    freed_.push(index);
  }

 private:
  std::vector<FileRow>& rows_;
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> freed_;
};

bool Hidden(const FolderItem& item) { return item.name.empty() || item.name[0] == '.'; }

// A file being written by a run, or left by one that was stopped, is never an archive's.
bool Passed(const FolderItem& item) { return Hidden(item) || (!item.isFolder && IsTemporaryName(item.name)); }

bool TooLong(const std::string& packFolder, const std::string& relativePath) {
  return packFolder.size() + 1 + relativePath.size() > kMaxPathLength;
}

}  // namespace

FileList ScanFolder(const std::string& packFolder, int workers, Log& log) {
  // The walk below decides the order alone; it only takes the folders' listings from here.
  FolderListings listings(packFolder, workers, [&](const std::string& relativePath, const FolderItem& item) {
    return item.isFolder && !item.isLink && !Hidden(item) && !FolderItemNameProblem(item.name) &&
           !TooLong(packFolder, relativePath);
  });
  FileList list;
  RowAllocator rows(list.rows);
  std::set<std::size_t> foldersToSearch;
  const std::size_t root = rows.Take();
  list.rows[root] = FileRow{"", true, 0, true};
  foldersToSearch.insert(root);

  bool isRoot = true;
  while (!foldersToSearch.empty()) {
    const std::size_t folderRow = *foldersToSearch.begin();
    foldersToSearch.erase(foldersToSearch.begin());
    const std::string folderPath = list.rows[folderRow].relativePath;
    const FolderListing listing = listings.Take(folderPath);
    if (!listing.listed) {
      log.Error("FindFirstFile failed (%d)\n", listing.errorCode);
      return list;
    }
    for (const FolderItem& item : listing.items) {
      const std::string relativePath = isRoot ? item.name : folderPath + "\\" + item.name;
      // Before anything else: such a name, joined to the folder's path, could name a file
      // elsewhere.
      if (const char* problem = FolderItemNameProblem(item.name)) {
        log.Error("The name of %s %s; it is not packed.\n",
                  EscapeControlCharacters(packFolder + "\\" + relativePath).c_str(), problem);
        continue;
      }
      if (Passed(item)) continue;
      if (TooLong(packFolder, relativePath)) {
        log.Error("The path %s\\%s is longer than %i characters; it is not packed.\n", packFolder.c_str(),
                  relativePath.c_str(), int(kMaxPathLength));
        continue;
      }
      if (item.isLink) {
        WarnLinkNotPacked(packFolder + "\\" + relativePath, log);
        continue;
      }
      if (!item.isFolder && !item.isRegular) {
        WarnSpecialFileNotPacked(packFolder + "\\" + relativePath, log);
        continue;
      }
      const std::size_t index = rows.Take();
      list.rows[index] = FileRow{relativePath, true, item.isFolder ? 0 : item.size, item.isFolder};
      if (item.isFolder)
        foldersToSearch.insert(index);
      else if (!list.AddToOrder(index))
        return list;  // an archive can't hold them all; packing refuses the folder
    }
    rows.Free(folderRow);
    isRoot = false;
  }
  return list;
}
