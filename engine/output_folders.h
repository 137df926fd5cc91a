// The folders an extraction writes its files into, shared by its workers: each folder is
// looked at once and made once, by whichever worker needs it first, rather than once per
// file or per worker.
#pragma once
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "arc/container.h"

class OutputFolders {
 public:
  // The folders on the paths of the table's entries below outputFolder.
  OutputFolders(const std::string& outputFolder, const std::vector<ArcEntry>& table);

  // Whether a link is the folder of the table's entry `entry` or one above it, below the
  // output folder (which is the user's choice). Extraction makes folders, never links, so
  // what it finds stays true for the run.
  bool LinkOnTheWay(std::size_t entry);
  // Creates that folder and those missing above it, ignoring failures: opening the file
  // then fails and says so.
  void Make(std::size_t entry);

 private:
  struct Folder {
    std::string path;  // the whole path, the output folder's first
    std::size_t parent = 0;
    std::once_flag looked, made;
    bool link = false;     // a link is this folder or one above it
    bool missing = false;  // not there when looked at
  };
  void LookAt(std::size_t folder);
  void MakeOnce(std::size_t folder);

  // Its number among folders_, adding it and those above it when new.
  std::size_t Number(const std::string& relativePath, std::unordered_map<std::string, std::size_t>& numbers);

  std::deque<Folder> folders_;  // the output folder first; a deque, as a once_flag can't move
  std::vector<std::size_t> folderOfEntry_;
};
