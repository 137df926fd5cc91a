// The temporary names files are written under, and the leftovers of runs that were stopped.
#include <mutex>
#include <unordered_map>

#include "common/fs.h"

namespace {

constexpr std::string_view kTemporarySuffix = ".brindle-tmp";

struct NameInFolder {
  std::string folder, name;
};

NameInFolder SplitPath(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator == std::string::npos) return {".", path};
  return {path.substr(0, separator), path.substr(separator + 1)};
}

// The process id of a temporary name "<name>.<id>.brindle-tmp", and its name; false for any
// other name.
bool ParseTemporaryName(const std::string& temporary, std::string& name, unsigned long& id) {
  if (!IsTemporaryName(temporary)) return false;
  const std::string stem = temporary.substr(0, temporary.size() - kTemporarySuffix.size());
  const std::size_t dot = stem.rfind('.');
  if (dot == std::string::npos || dot + 1 == stem.size() || stem.size() - dot > 11) return false;
  id = 0;
  for (std::size_t i = dot + 1; i < stem.size(); ++i) {
    if (stem[i] < '0' || stem[i] > '9') return false;
    id = id * 10 + static_cast<unsigned long>(stem[i] - '0');
  }
  name = stem.substr(0, dot);
  return true;
}

// The temporary files found in each folder this run writes to, by the name they stand for:
// each folder is listed once, however many files go there.
class Leftovers {
 public:
  // Removes the temporary files for the path of runs that no longer run.
  void RemoveStale(const std::string& path) {
    const NameInFolder place = SplitPath(path);
    std::lock_guard<std::mutex> lock(mutex_);
    auto folder = folders_.find(place.folder);
    if (folder == folders_.end()) folder = folders_.emplace(place.folder, List(place.folder)).first;
    const auto found = folder->second.find(place.name);
    if (found == folder->second.end()) return;
    for (const unsigned long id : found->second)
      if (id != CurrentProcessId() && !ProcessIsRunning(id))
        RemoveFile(place.folder + "\\" + place.name + "." + std::to_string(id) + std::string(kTemporarySuffix));
    folder->second.erase(found);
  }

  void Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    folders_.clear();
  }

 private:
  using ByName = std::unordered_map<std::string, std::vector<unsigned long>>;

  static ByName List(const std::string& folder) {
    ByName found;
    std::vector<FolderItem> items;
    int errorCode = 0;
    if (!ListNativeFolder(folder, items, errorCode)) return found;
    std::string name;
    unsigned long id = 0;
    for (const FolderItem& item : items)
      if (!item.isFolder && ParseTemporaryName(item.name, name, id)) found[name].push_back(id);
    return found;
  }

  std::mutex mutex_;
  std::unordered_map<std::string, ByName> folders_;
};

Leftovers& RunLeftovers() {
  static Leftovers leftovers;
  return leftovers;
}

}  // namespace

std::string TemporaryNameFor(const std::string& path) {
  return path + "." + std::to_string(CurrentProcessId()) + std::string(kTemporarySuffix);
}

bool IsTemporaryName(const std::string& name) {
  return name.size() > kTemporarySuffix.size() &&
         EqualsNoCase(std::string_view(name).substr(name.size() - kTemporarySuffix.size()), kTemporarySuffix);
}

std::FILE* CreateTemporaryFor(const std::string& path) {
  RunLeftovers().RemoveStale(path);
  // One of this process's own id is a leftover of an earlier process that had the id.
  return CreateReplacingLeftover(TemporaryNameFor(path));
}

bool PutInPlace(const std::string& temporary, const std::string& path) {
  const PathKind kind = KindOfPath(path);
  // One rename replaces the old file, so it is never gone before the new one is in place.
  if ((kind == PathKind::Missing || kind == PathKind::File) && RenameReplacing(temporary, path)) return true;
  RemoveFile(temporary);
  return false;
}

void ForgetTemporaryLeftovers() { RunLeftovers().Forget(); }

bool WriteInPlace(std::FILE* temporaryFile, const std::string& path, const void* data, std::size_t size) {
  const std::string temporary = TemporaryNameFor(path);
  if (WriteAndClose(temporaryFile, data, size)) return PutInPlace(temporary, path);
  RemoveFile(temporary);
  return false;
}

bool ReplaceFileContents(const std::string& path, const void* data, std::size_t size) {
  std::FILE* file = CreateTemporaryFor(path);
  return file && WriteInPlace(file, path, data, size);
}
