/*
 * Decides what a run does with a file that already exists. A caller looks at the disk first,
 * passes the finding to FateOf, calls Keep for a file that is to be kept, and ends with
 * PrintSummary, which reports the count.
 */
#include "common/kept_edits.h"

#include "common/fs.h"

OnDisk LookAtDisk(const std::string& path, const uint8_t* data, std::size_t size) {
  const PathKind kind = KindOfPath(path);
  if (kind == PathKind::Missing) return OnDisk::Missing;
  if (kind != PathKind::File) return OnDisk::NotLookedAt;
  return FileHolds(path, data, size, Links::Refuse) ? OnDisk::Same : OnDisk::Different;
}

OnDisk LookAtDiskForRemoval(const std::string& path) {
  const PathKind kind = KindOfPath(path);
  if (kind == PathKind::Missing) return OnDisk::Missing;
  return kind == PathKind::File ? OnDisk::Different : OnDisk::NotLookedAt;
}

FileFate KeptEdits::FateOf(OnDisk found) const {
  // Comes before the overwrite test, so even a run told to overwrite leaves identical files alone.
  if (found == OnDisk::Same) return FileFate::LeaveAsIs;
  if (found == OnDisk::Different && !overwrite_) return FileFate::Keep;
  return FileFate::Write;
}

void KeptEdits::Keep(const std::string& path, Log& log) {
  // kept_ has no lock, so Keep, unlike FateOf, must not run on two threads at once.
  ++kept_;
  log.Printf("Kept %s: it differs from %s.\n", path.c_str(), source_.c_str());
}

void KeptEdits::PrintSummary(Log& log) const {
  if (kept_ == 1)
    log.Warning("1 file differs from %s and was kept; -y overwrites it.\n", source_.c_str());
  else if (kept_ > 1)
    log.Warning("%i files differ from %s and were kept; -y overwrites them.\n", kept_, source_.c_str());
}
