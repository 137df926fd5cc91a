// Files a run would write over that already hold something: one holding the very bytes is
// left as it is (its time stays), one holding others is the user's edit, kept unless the run
// was told to overwrite ("-y").
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "common/log.h"

// What a file about to be written meets at its name.
enum class OnDisk {
  NotLookedAt,  // written as ever; the writer refuses what is not a plain file
  Missing,
  Same,       // a plain file of exactly these bytes
  Different,  // a plain file of other bytes
};

// Looks at the name, never through a link; a plain file of the same size is compared a
// piece at a time, so that a large one is not held in memory.
OnDisk LookAtDisk(const std::string& path, const uint8_t* data, std::size_t size);
// The same for a file that would be removed: any plain file there differs.
OnDisk LookAtDiskForRemoval(const std::string& path);

enum class FileFate { Write, LeaveAsIs, Keep };

class KeptEdits {
 public:
  // source names what the files come from in messages: "the archive".
  KeptEdits(bool overwrite, std::string source) : overwrite_(overwrite), source_(std::move(source)) {}

  // Safe to ask from several threads.
  FileFate FateOf(OnDisk found) const;
  // Counts a file kept, and says so.
  void Keep(const std::string& path, Log& log);
  // The closing warning, when a file was kept.
  void PrintSummary(Log& log) const;

 private:
  bool overwrite_;
  std::string source_;
  int kept_ = 0;
};
