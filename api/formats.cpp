/*
 * Finds conversion formats in the format table and runs them on bytes in memory. FindFormat picks
 * a row for a resource and gives out its name, by which Export and Import find the row again.
 * Export hands the resource to the row directly, whereas Import first writes its input into a
 * scratch folder, has it read from there and removes the folder afterwards. Messages go to the
 * caller's sink, and a failure carries the first error line or a text of its own.
 */
#include <brindle/formats.h>

#include <new>

#include "api/forwarding_sink.h"
#include "api/run_options.h"
#include "common/fs.h"
#include "common/scratch.h"
#include "common/text.h"
#include "formats/format_table.h"

namespace brindle {

namespace {

// The name has to match exactly, case included. An unknown one gives null, which Export and Import
// turn into a failure.
const FormatRow* RowNamed(const std::string& name) {
  for (const FormatRow& row : FormatTable())
    if (name == row.name) return &row;
  return nullptr;
}

// Passes lines on with the scratch folder's part of their paths left out, so that they name
// files as the caller named them.
class ScratchNamesSink : public MessageSink {
 public:
  // The separator belongs to the prefix, so with the folder C:\T\s1 the text C:\T\s1\a.tex is
  // shown as a.tex, not \a.tex.
  ScratchNamesSink(MessageSink& next, std::string folder) : next_(next), prefix_(std::move(folder) + "\\") {}
  void Report(Severity severity, LineKind kind, std::string_view text) override {
    std::string shown(text);
    // The search goes on at the same position, because erasing has moved the rest of the text
    // there.
    for (std::size_t at = shown.find(prefix_); at != std::string::npos; at = shown.find(prefix_, at))
      shown.erase(at, prefix_.size());
    next_.Report(severity, kind, shown);
  }

 private:
  MessageSink& next_;
  std::string prefix_;
};

// An empty result has two causes, and written tells them apart: false when the scratch files
// couldn't be written, true when nothing was read or converted.
ConversionResult RunImport(const FormatRow& row, const std::string& scratch, const std::string& baseName,
                           const std::vector<NamedFile>& files, std::optional<std::span<const uint8_t>> oldResource,
                           const ConvertOptions& options, Log& log, bool& written) {
  const std::string base = scratch + "\\" + baseName;
  const std::string resourcePath = base + row.resourceSuffix;
  // baseName may hold folders of its own, as in a\b, and these have to exist below the scratch
  // folder before the files are written.
  MakeParentFolders(base);
  // Starts true because &= can only lower it. A file that fails doesn't keep the others from being
  // tried.
  written = true;
  for (const NamedFile& file : files) written &= ReplaceFileContents(base + file.suffix, file.bytes);
  if (oldResource) written &= ReplaceFileContents(resourcePath, oldResource->data(), oldResource->size());
  if (!written) return {};
  PreparedImport prepared;
  PrepareImport(row, base, resourcePath, options, prepared);
  // Both sets of lines are printed even when nothing was read, since Import looks among them for
  // the error its failure carries.
  prepared.readLines.Print(log);
  prepared.result.diagnostics.Print(log);
  return prepared.read ? std::move(prepared.result) : ConversionResult();
}

}  // namespace

std::vector<std::string> FormatNames() {
  std::vector<std::string> names;
  for (const FormatRow& row : FormatTable()) names.emplace_back(row.name);
  return names;
}

std::optional<FormatChoice> FindFormat(FormatPass pass, const std::string& namePart,
                                       std::span<const uint8_t> firstBytes, const ConvertSettings& settings) {
  // The query only points at these options, so they need a variable that lives until the search is
  // over.
  const RunOptions switches = RunOptionsFor(settings.platform, settings.switches);
  // Indexed by the value of pass, so the order has to follow the enumerators of FormatPass.
  const ConversionPass passes[] = {ConversionPass::Extraction, ConversionPass::Packing, ConversionPass::SingleFile};
  const FormatQuery query{passes[int(pass)], namePart,          firstBytes.data(),
                          firstBytes.size(), settings.platform, &switches};
  ::FormatUse use = ::FormatUse::None;
  const FormatRow* row = ::FindFormat(query, use);
  if (!row) return std::nullopt;
  // Any use other than Import is given out as an export.
  return FormatChoice{row->name, use == ::FormatUse::Import ? FormatDirection::Import : FormatDirection::Export};
}

Result<std::vector<NamedFile>> Export(const std::string& format, const std::string& baseName,
                                      const std::string& namePart, std::span<const uint8_t> resource,
                                      const ConvertSettings& settings, MessageSink* sink) {
  using Files = Result<std::vector<NamedFile>>;
  const FormatRow* row = RowNamed(format);
  // A row may lack one of the directions, so a known name without an exporter is refused like an
  // unknown one.
  if (!row || !row->exportFiles) return Files::Failure(FormatText("Error: No export is named %s.\n", format.c_str()));
  ForwardingSink lines(sink);
  Log log(lines);
  try {
    const ConversionResult result = row->exportFiles({"", baseName, namePart, resource.data(), resource.size(),
                                                      ConvertOptionsFor(settings.platform, settings.switches)});
    result.diagnostics.Print(log);
    std::vector<NamedFile> files;
    // Stale files are left out. If no other remains, the call fails instead of returning an empty
    // list.
    for (const ConvertedFile& file : result.files)
      if (!file.stale) files.push_back({file.suffix, file.bytes});
    if (files.empty())
      return Files::Failure(lines.FirstError(FormatText("Error: %s gave no file.\n", baseName.c_str())));
    return files;
  } catch (const std::bad_alloc&) {
    return Files::Failure(FormatText("Error: Not enough memory to convert %s.\n", baseName.c_str()));
  }
}

Result<std::vector<uint8_t>> Import(const std::string& format, const std::string& baseName,
                                    const std::vector<NamedFile>& files,
                                    std::optional<std::span<const uint8_t>> oldResource,
                                    const ConvertSettings& settings, MessageSink* sink) {
  using Bytes = Result<std::vector<uint8_t>>;
  const FormatRow* row = RowNamed(format);
  if (!row || !row->importFiles) return Bytes::Failure(FormatText("Error: No import is named %s.\n", format.c_str()));
  // The row's reader decides what it reads by the files that are there: they are put in a
  // folder of the call's own, under the names an export gives them.
  const std::string scratch = MakeScratchFolder();
  if (scratch.empty()) return Bytes::Failure("Error: Couldn't make a temporary folder.\n");
  ForwardingSink lines(sink);
  // Lines pass through named before lines, so the error kept for the result has the scratch folder
  // removed as well.
  ScratchNamesSink named(lines, scratch);
  Log log(named);
  bool written = false;
  // Held outside the try so that success, failure and lack of memory all reach RemoveScratchFolder
  // instead of returning past it.
  Bytes made = Bytes::Failure({});
  try {
    const ConversionResult result = RunImport(*row, scratch, baseName, files, oldResource,
                                              ConvertOptionsFor(settings.platform, settings.switches), log, written);
    // Asked first, because unwritten scratch files give an empty result too. On success only the
    // first converted file is returned.
    if (!written)
      made = Bytes::Failure("Error: Couldn't write to a temporary folder.\n");
    else if (result.files.empty())
      made = Bytes::Failure(lines.FirstError(FormatText("Error: Nothing to import for %s.\n", baseName.c_str())));
    else
      made = result.files.front().bytes;
  } catch (const std::bad_alloc&) {
    made = Bytes::Failure(FormatText("Error: Not enough memory to convert %s.\n", baseName.c_str()));
  }
  RemoveScratchFolder(scratch);
  return made;
}

}  // namespace brindle
