/*
 * Lists a folder tree on worker threads while one walk takes the results in its own order. Work
 * takes a path from queue_, lists it without holding the lock, queues the folders below it that
 * searched_ picks and marks its slot done; Take waits for that slot and then erases it. One mutex
 * guards the queue, the slots and the stop flag.
 */
#include "engine/folder_listings.h"

#include <system_error>
#include <utility>

#include "common/fs.h"

FolderListings::FolderListings(std::string root, int workers, Searched searched)
    : root_(std::move(root)), searched_(std::move(searched)) {
  if (workers <= 1) return;
  // A system that can't start a thread (a memory limit, say) gets the listings from fewer.
  try {
    for (int i = 0; i < workers; ++i) threads_.emplace_back(&FolderListings::Work, this);
  } catch (const std::system_error&) {
  }
  if (threads_.empty()) return;
  // The workers are already running and may be waiting on the empty queue, so even the first entry
  // needs the lock.
  std::lock_guard<std::mutex> lock(mutex_);
  slots_[""];
  queue_.push_back("");
  queued_.notify_one();
}

FolderListings::~FolderListings() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    queued_.notify_all();
  }
  for (std::thread& thread : threads_) thread.join();
}

FolderListing FolderListings::List(const std::string& relativePath) const {
  FolderListing listing;
  listing.listed =
      ListFolder(relativePath.empty() ? root_ : root_ + "\\" + relativePath, listing.items, listing.errorCode);
  return listing;
}

void FolderListings::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return stopped_ || !queue_.empty(); });
    // Stopping comes before queued work, so the destructor waits only for listings already under
    // way.
    if (stopped_) return;
    const std::string relativePath = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    FolderListing listing = List(relativePath);
    std::vector<std::string> below;
    for (const FolderItem& item : listing.items) {
      std::string path = relativePath.empty() ? item.name : relativePath + "\\" + item.name;
      if (searched_(path, item)) below.push_back(std::move(path));
    }
    lock.lock();
    // One waiting thread woken for each folder queued, and the walk (the one taker) for this
    // listing, rather than every thread for every listing.
    for (std::string& path : below) {
      // The slots below are made before this folder's own is marked done, so a walk that learns of
      // a folder from its parent's listing finds the slot there.
      slots_[path];
      queue_.push_back(std::move(path));
      queued_.notify_one();
    }
    Slot& slot = slots_[relativePath];
    slot.listing = std::move(listing);
    slot.done = true;
    listed_.notify_one();
  }
}

FolderListing FolderListings::Take(const std::string& relativePath) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto found = slots_.find(relativePath);
  if (found == slots_.end()) {
    lock.unlock();
    return List(relativePath);
  }
  // The wait lets go of the lock while workers add slots; inserting into a map leaves the iterator
  // valid.
  listed_.wait(lock, [&] { return found->second.done; });
  FolderListing listing = std::move(found->second.listing);
  slots_.erase(found);
  return listing;
}
