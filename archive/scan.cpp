/*
 * Walks the pack folder without recursion and fills FileRows and FileOrder, starting from a
 * cleared list. ScanFolder searches the pending folder with the lowest row index, gives each
 * accepted item a row from RowAllocator, queues folders and appends files to FileOrder. A folder's
 * row is freed once its items are done, so row reuse decides which folder comes next and thereby
 * the packing order.
 */
#include <functional>
#include <queue>
#include <set>

#include "archive/create.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/settings.h"

namespace {

// Rows are handed out lowest free index first, and a searched folder's row is freed for
// later items, so that the walk visits folders in the order it always has.
class RowAllocator {
 public:
  bool Take(std::size_t& index) {
    if (!freed_.empty()) {
      index = freed_.top();
      freed_.pop();
      return true;
    }
    if (FileRows.size() == kMaxFileRows) return false;
    index = FileRows.size();
    FileRows.emplace_back();
    return true;
  }
  void Free(std::size_t index) {
    FileRows[index] = FileRow{};
    freed_.push(index);
  }

 private:
  // std::greater puts the smallest index on top.
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> freed_;
};

}  // namespace

void ScanFolder() {
  ClearFileList();
  RowAllocator rows;
  std::set<std::size_t> foldersToSearch;
  std::size_t root = 0;
  rows.Take(root);
  FileRows[root] = FileRow{"", true, 0, true};
  foldersToSearch.insert(root);

  std::vector<FolderItem> items;
  bool isRoot = true;
  while (!foldersToSearch.empty()) {
    const std::size_t folderRow = *foldersToSearch.begin();
    foldersToSearch.erase(foldersToSearch.begin());
    // Copied, because Take can grow FileRows and move its rows while the items are handled.
    const std::string folderPath = FileRows[folderRow].relativePath;
    const std::string searchFolder = isRoot ? RunSettings.packFolderName : RunSettings.packFolderName + "\\" + folderPath;
    int errorCode = 0;
    if (!ListFolder(searchFolder, items, errorCode)) {
      LogPrintf("FindFirstFile failed (%d)\n", errorCode);
      return;
    }
    for (const FolderItem& item : items) {
      if (item.name.empty() || item.name[0] == '.') continue;
      const std::string relativePath = isRoot ? item.name : folderPath + "\\" + item.name;
      if (RunSettings.packFolderName.size() + 1 + relativePath.size() > kMaxPathLength) {
        LogPrintf("Error: The path %s\\%s is longer than %i characters; it is not packed.\n",
                  RunSettings.packFolderName.c_str(), relativePath.c_str(), int(kMaxPathLength));
        continue;
      }
      const std::string fullPath = RunSettings.packFolderName + "\\" + relativePath;
      if (item.isLink) {
        WarnLinkNotPacked(fullPath);
        continue;
      }
      if (!item.isFolder && !item.isRegular) {
        WarnSpecialFileNotPacked(fullPath);
        continue;
      }
      std::size_t index = 0;
      if (!rows.Take(index)) {
        LogPrintf("Error: The file list is full (%i rows); %s is not packed.\n", int(kMaxFileRows),
                  relativePath.c_str());
        continue;
      }
      FileRows[index] = FileRow{relativePath, true, item.isFolder ? 0 : item.size, item.isFolder};
      // Freed rows belong to folders, which never enter FileOrder, so its indices stay good when
      // rows are reused.
      if (item.isFolder)
        foldersToSearch.insert(index);
      else
        FileOrder.push_back(index);
    }
    // With the root in row 0 and its folders A and B in rows 1 and 2, A's first item takes row 0;
    // if that is a folder, it is searched before B.
    rows.Free(folderRow);
    isRoot = false;
  }
}
