// The listings of a folder tree, fetched on several threads ahead of a walk that takes them
// one by one in an order of its own.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/portability.h"

struct FolderListing {
  bool listed = false;
  int errorCode = 0;              // when not listed
  std::vector<FolderItem> items;  // sorted as ListFolder sorts them
};

class FolderListings {
 public:
  // Whether the walk will search the item of this path (below the root) for more items.
  using Searched = std::function<bool(const std::string& relativePath, const FolderItem& item)>;

  // Starts listing the root and, as they turn up, the folders below it that `searched`
  // picks, on up to `workers` threads; with one (or none started) every listing is made when
  // it is taken.
  FolderListings(std::string root, int workers, Searched searched);
  FolderListings(const FolderListings&) = delete;
  FolderListings& operator=(const FolderListings&) = delete;
  ~FolderListings();

  // The listing of the folder at this path below the root ("" for the root itself), made
  // now when it was not fetched ahead; each path is taken once, by one thread (the walk).
  FolderListing Take(const std::string& relativePath);

 private:
  struct Slot {
    bool done = false;
    FolderListing listing;
  };
  FolderListing List(const std::string& relativePath) const;
  void Work();

  const std::string root_;
  const Searched searched_;
  std::mutex mutex_;
  std::condition_variable queued_, listed_;
  std::deque<std::string> queue_;
  std::map<std::string, Slot> slots_;  // every path queued and not yet taken
  bool stopped_ = false;
  std::vector<std::thread> threads_;
};
