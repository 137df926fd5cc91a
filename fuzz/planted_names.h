// The archive target's traps: before a run, links and FIFOs are planted at names the run
// will write (its files' temporary names, the companions a conversion writes, the order
// file, the listing, log.txt), so that a write through a link shows in the guard folder
// above the run folder, and a FIFO opened for writing shows to the reader the target holds.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/options.h"
#include "arc/entry_paths.h"
#include "arc/registry.h"
#include "common/fs.h"
#include "common/log.h"
#include "engine/arc_file.h"
#include "engine/archive_table.h"
#include "engine/extract.h"

// A name the run writes, and whether it is the final name (not a temporary one).
struct NameToPlant {
  std::filesystem::path path;
  bool final = false;
};

// The entries as the run will name them: read with the run's own options, stage renaming
// and extensions included. Empty when the archive can't be read.
inline std::vector<ArcEntry> EntriesAsTheRunNamesThem(const std::vector<std::string>& arguments,
                                                      const std::filesystem::path& archivePath) {
  brindle::CollectingSink lines;  // what the reading says is not the run's
  Log console(lines);
  const ScannedArguments scanned = ScanArguments(arguments, console);
  RunOptions options = scanned.options;
  TypeRegistry types;
  if (options.game != Game::None) types.Load(options.game, console);
  if (options.game == Game::None) options.extensionCorrection = false;
  const RunContext run{options, types, console};

  ArcFile archive;
  archive.stream = OpenFileToRead(archivePath.string());
  if (!archive.stream) return {};
  archive.alwaysCompressed = options.alwaysCompress;
  std::optional<ArchiveTable> table = ReadArchiveTable(archive, run);
  std::fclose(archive.stream);
  return table ? std::move(table->entries) : std::vector<ArcEntry>();
}

// An entry path in the system's form.
inline std::string NativeEntryPath(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// The file an entry is extracted to, without its extension, when planting there stays
// inside the output folder: the path is one extraction accepts and no folder on it is a
// link (those planted lead into the guard folder). Missing folders are made.
inline bool PlantableBaseName(const std::filesystem::path& outputFolder, const std::string& entryPath,
                              std::filesystem::path& baseName) {
  namespace fs = std::filesystem;
  if (EntryPathProblem(entryPath)) return false;
  const std::string native = NativeEntryPath(entryPath);
  baseName = outputFolder / native;
  fs::path folder = outputFolder;
  for (const fs::path& part : fs::path(native).parent_path()) {
    if (part.empty() || part == ".") continue;
    folder /= part;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(folder, error);
    if (status.type() == fs::file_type::not_found) fs::create_directory(folder, error);
    if (error || !fs::is_directory(fs::symlink_status(folder, error))) return false;
  }
  return true;
}

// The file and this process's temporary name for it, which is the run's: the command runs
// in-process.
inline void AddWithTemporaryName(const std::filesystem::path& file, std::vector<NameToPlant>& names) {
  names.push_back({file, true});
  names.push_back({TemporaryNameFor(file.string()), false});
}

// Every name the run may write for an entry: its file and the companions of every
// conversion (an image, a description or text beside the base name, a text or XML beside
// the file), each with its temporary name.
inline void AddEntryNames(const std::filesystem::path& baseName, const std::string& namePart,
                          std::vector<NameToPlant>& names) {
  const std::string base = baseName.string(), file = base + "." + namePart;
  for (const std::string& name : {file, base + ".dds", base + ".tga", base + "-ext.dds", base + "-ext.tga",
                                  base + ".txt", file + ".txt", file + ".xml"})
    AddWithTemporaryName(name, names);
}

// What is planted at a name: nothing, a link to the guard folder's kept file (which must
// keep its bytes), a link to a name there that must stay absent, or a FIFO.
enum class Trap { Nothing, LinkToKept, LinkToAbsent, Fifo };

// Picks a trap per name from a small generator, so that the kinds mix from name to name
// and the input's seed steers the mix.
class TrapPicker {
 public:
  explicit TrapPicker(uint32_t seed) : state_(seed) {}
  Trap Next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<Trap>((state_ >> 16) & 3);
  }

 private:
  uint32_t state_;
};

// A planted FIFO and the target's own reader of it, opened without waiting. With a reader
// there, a run that opens the FIFO for writing does not hang (a hang would not even be
// reported: libFuzzer's timer interrupts the waiting open, which then just fails), and the
// reader sees it: the bytes written, or the writer's close.
struct PlantedFifo {
  std::filesystem::path path;
  int reader = -1;
};

// The first FIFO a writer opened since it was planted, or null.
inline const PlantedFifo* FifoOpenedForWriting(const std::vector<PlantedFifo>& fifos) {
  for (const PlantedFifo& fifo : fifos) {
    pollfd state{fifo.reader, POLLIN, 0};
    if (poll(&state, 1, 0) > 0 && (state.revents & (POLLIN | POLLHUP))) return &fifo;
  }
  return nullptr;
}

inline void CloseFifoReaders(std::vector<PlantedFifo>& fifos) {
  for (const PlantedFifo& fifo : fifos) close(fifo.reader);
  fifos.clear();
}

// Plants the trap; false when nothing was planted (a name the system refuses, say).
inline bool PlantTrap(Trap trap, const std::filesystem::path& at, const std::filesystem::path& keptFile,
                      const std::filesystem::path& absentFile, std::vector<PlantedFifo>& fifos) {
  std::error_code error;
  switch (trap) {
    case Trap::Nothing:
      return false;
    case Trap::LinkToKept:
      std::filesystem::create_symlink(keptFile, at, error);
      return !error;
    case Trap::LinkToAbsent:
      std::filesystem::create_symlink(absentFile, at, error);
      return !error;
    case Trap::Fifo: {
      if (mkfifo(at.c_str(), 0600) != 0) return false;
      const int reader = open(at.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (reader < 0) {
        std::filesystem::remove(at, error);  // a FIFO without a reader would make a writer wait
        return false;
      }
      fifos.push_back({at, reader});
      return true;
    }
  }
  return false;
}
