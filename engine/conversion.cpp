#include "engine/conversion.h"

#include <new>
#include <unordered_set>

#include "arc/entry_paths.h"
#include "common/fs.h"
#include "common/ordered_work.h"
#include "common/portability.h"
#include "engine/file_list.h"
#include "formats/conversion_writer.h"

namespace {

// Every file the conversion writes or removes.
std::vector<std::string> PathsOf(const ConversionResult& result) {
  std::vector<std::string> paths;
  for (const ConvertedFile& file : result.files) paths.push_back(result.PathOf(file));
  return paths;
}

}  // namespace

bool ExtractionCompanions::Claim(const std::vector<std::string>& paths, const std::string& entryName, Log& log) {
  for (const std::string& path : paths) {
    const auto writer = writers_.find(SameFileKey(path));
    if (writer != writers_.end() && writer->second != entryName) {
      log.Error("%s is not converted: %s was already written for %s in this run.\n", entryName.c_str(), path.c_str(),
                writer->second.c_str());
      return false;
    }
  }
  for (const std::string& path : paths) writers_.emplace(SameFileKey(path), entryName);
  return true;
}

ConversionResult ExportExtractedEntry(const ArcEntry& entry, const std::string& namePart, const std::string& folder,
                                      const uint8_t* content, uint32_t realSize, const ConvertOptions& options,
                                      const RunOptions& switches) {
  FormatUse use = FormatUse::None;
  const FormatRow* row =
      FindFormat({ConversionPass::Extraction, namePart, content, realSize, options.platform, &switches}, use);
  if (!row || use != FormatUse::Export) return {};
  return row->exportFiles({folder, entry.path, namePart, content, realSize, options});
}

void WriteExtractedConversion(const ConversionResult& result, const std::string& entryName,
                              ExtractionCompanions& companions, KeptEdits& kept, Log& log) {
  if (companions.Claim(PathsOf(result), entryName, log)) WriteConversion(result, log, &kept);
}

void SplitAtExtension(const std::string& relativePath, std::string& base, std::string& extension) {
  const std::size_t dot = relativePath.rfind('.');
  const std::size_t separator = relativePath.find_last_of("\\/");
  const bool inFileName = dot != std::string::npos && (separator == std::string::npos || dot > separator);
  base = inFileName ? relativePath.substr(0, dot) : relativePath;
  extension = inFileName ? relativePath.substr(dot + 1) : std::string();
}

namespace {

// The memory the packing pass may hold in resources rebuilt and not yet written.
constexpr uint64_t kConversionBytesInFlight = 256ull << 20;

// A listed file that some row may import, named as the pass names it.
struct ConversionCandidate {
  std::string baseName, fullPath, extension;
  uint64_t size = 0;
};

// What a worker leaves of a candidate for the calling thread, which writes it in list order.
struct CandidateImport {
  Diagnostics messages;            // said before the import's own lines
  const FormatRow* row = nullptr;  // null when no row imports the file
  PreparedImport prepared;
  bool outOfMemory = false;
};

// The listed files, in list order, whose extension some row may import under the run's
// options; no other file is opened.
std::vector<ConversionCandidate> ConversionCandidates(const FileList& list, const std::string& packFolder,
                                                      const RunOptions& settings) {
  std::vector<ConversionCandidate> candidates;
  for (std::size_t index : list.order) {
    const FileRow& row = list.rows[index];
    if (!row.valid || row.folder) continue;
    ConversionCandidate candidate;
    std::string base;
    SplitAtExtension(row.relativePath, base, candidate.extension);
    if (!MayImportWhenPacking(candidate.extension, settings.platform, settings)) continue;
    candidate.baseName = packFolder + "\\" + base;
    candidate.fullPath = packFolder + "\\" + row.relativePath;
    candidate.size = row.size;
    candidates.push_back(std::move(candidate));
  }
  return candidates;
}

// Chooses the candidate's row by its first bytes and reads and rebuilds it in memory.
CandidateImport ReadAndRebuild(const ConversionCandidate& candidate, const ConvertOptions& options,
                               const RunOptions& settings, bool alone) {
  CandidateImport out;
  std::FILE* file = OpenFileToRead(candidate.fullPath, Links::Refuse);
  if (!file) {
    out.messages.Warning("Could not open %s for reading during TryToConvertFiles()\n", candidate.fullPath.c_str());
    return out;
  }
  uint8_t magic[4] = {};
  const std::size_t magicSize = std::fread(magic, 1, sizeof magic, file);
  std::fclose(file);

  FormatUse use = FormatUse::None;
  const FormatRow* row =
      FindFormat({ConversionPass::Packing, candidate.extension, magic, magicSize, options.platform, &settings}, use);
  if (!row || use != FormatUse::Import) return out;
  out.row = row;
  try {
    PrepareImport(*row, candidate.baseName, candidate.fullPath, options, out.prepared);
  } catch (const std::bad_alloc&) {
    OutOfMemoryUnlessAlone(alone);
    out.outOfMemory = true;
  }
  return out;
}

// The files the pass has written or removed so far, folded. A candidate that looks at one
// of them (a listed name.new, which a GMD's rebuild is written under and renamed from; a TEX
// description that is a LOT file itself) may have been read on a worker before it was
// written, so it is made again on the calling thread.
class WrittenFiles {
 public:
  void Add(const ConversionResult& result) {
    for (const ConvertedFile& file : result.files) {
      folded_.insert(SameFileKey(result.PathOf(file)));
      if (!file.temporaryPath.empty()) folded_.insert(SameFileKey(file.temporaryPath));
    }
  }

  // Whether the candidate, as its row reads it, looks at one of the files.
  bool LookedAt(const ConversionCandidate& candidate, const CandidateImport& made,
                const ConvertOptions& options) const {
    if (folded_.empty()) return false;
    if (folded_.count(SameFileKey(candidate.fullPath))) return true;
    if (!made.row) return false;
    for (const std::string& path : made.row->import.paths(candidate.baseName, candidate.fullPath, options))
      if (folded_.count(SameFileKey(path))) return true;
    return false;
  }

 private:
  std::unordered_set<std::string> folded_;
};

}  // namespace

ConversionCounters TryToConvertFiles(const FileList& list, const std::string& packFolder, const RunContext& run) {
  const std::vector<FormatRow>& table = FormatTable();
  ConversionCounters counts(table.size(), 0);
  const RunOptions& settings = run.options;
  const ConvertOptions options = ConvertOptionsOf(settings);
  const std::vector<ConversionCandidate> candidates = ConversionCandidates(list, packFolder, settings);
  if (candidates.empty()) return counts;

  WrittenFiles written;
  OrderedWork<CandidateImport> work;
  work.bytesOf = [&](std::size_t i) { return candidates[i].size; };
  work.produce = [&](std::size_t i, int, bool alone) {
    return ReadAndRebuild(candidates[i], options, settings, alone);
  };
  work.finish = [&](std::size_t i, CandidateImport& made) {
    const ConversionCandidate& candidate = candidates[i];
    if (written.LookedAt(candidate, made, options)) made = ReadAndRebuild(candidate, options, settings, true);
    made.messages.Print(run.log);
    if (!made.row) return true;
    try {
      if (made.outOfMemory) {
        made.prepared.readLines.Print(run.log);
        throw std::bad_alloc();
      }
      if (WritePreparedImport(made.prepared, run.log)) ++counts[std::size_t(made.row - table.data())];
    } catch (const std::bad_alloc&) {
      run.log.Error("Not enough memory to convert %s.\n", candidate.fullPath.c_str());
    }
    written.Add(made.prepared.result);
    return true;
  };
  RunInOrder(candidates.size(), WorkerCount(settings.workers), kConversionBytesInFlight, work);
  return counts;
}
