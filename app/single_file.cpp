#include "app/single_file.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/ascii.h"
#include "common/conversion_output.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/ordered_work.h"
#include "common/settings.h"
#include "formats/conversion_writer.h"
#include "formats/format_table.h"
#include "texlib/surface_io.h"

namespace {

// Base names are formed in 1600-byte buffers.
constexpr std::size_t kMaxBaseNameLength = 1599;

struct DroppedFile {
  std::string extension;  // after the "." SplitName finds, at most four characters, lower-cased
  std::string baseName;   // before that "."; empty when there is none or it comes first
  uint8_t magic[4] = {};
  std::vector<uint8_t> contents;  // only for the types that need them
};

DroppedFacts FactsOf(const DroppedFile& file) {
  return {file.extension, file.magic, {reinterpret_cast<const char*>(file.contents.data()), file.contents.size()}};
}

// The extension follows the last "." of the name, as extraction names its files and their
// companions (greet.v2.gmd, greet.v2.txt); a name with a "." in a folder part has it after
// that first ".".
void SplitName(const std::string& name, DroppedFile& file) {
  const std::size_t first = name.find('.');
  if (first == std::string::npos) return;
  const bool dotInFolder = name.find_first_of("\\/", first) != std::string::npos;
  const std::size_t dot = dotInFolder ? first : name.rfind('.');
  file.extension = AsciiLowerCase(name.substr(dot + 1, 4));
  file.baseName = name.substr(0, dot);
}

// The export's files beside the dropped file, keeping those that differ from what it gives.
void WriteDroppedExport(ConversionResult result, const std::string& name, const RunOptions& settings, Log& log) {
  LookAtDisk(result);
  KeptEdits kept(settings.overwriteEdits, "the conversion of " + name);
  WriteConversion(result, log, &kept);
  kept.PrintSummary(log);
}

void ConvertDroppedFile(const std::string& name, const DroppedFile& file, const RunContext& run) {
  RunOptions settings = run.options;
  settings.platform = DroppedFilePlatform(FactsOf(file), settings.platform);
  ConvertOptions options = ConvertOptionsOf(settings);
  // The one file's pictures are converted on the run's workers; the archive passes convert
  // on workers of their own, each picture on one.
  options.workers = WorkerCount(run.options.workers);
  FormatUse use = FormatUse::None;
  // A text is looked at whole, other files by their magic.
  const bool whole = file.extension == "txt";
  const uint8_t* firstBytes = whole ? file.contents.data() : file.magic;
  const std::size_t firstBytesSize = whole ? file.contents.size() : sizeof file.magic;
  const FormatRow* row = FindFormat(
      {ConversionPass::SingleFile, file.extension, firstBytes, firstBytesSize, options.platform, &settings}, use);
  const std::string& base = file.baseName;
  if (use == FormatUse::Import) {
    ImportWithRow(*row, base, base + row->resourceSuffix, options, run.log);
  } else if (use == FormatUse::Export) {
    WriteDroppedExport(row->exportFiles({row->singleFileFolder, base, file.extension, file.contents.data(),
                                         file.contents.size(), options}),
                       name, settings, run.log);
  } else if (const char* refusal = DroppedFileRefusal(FactsOf(file)); *refusal) {
    run.log.Error("%s", refusal);
  }
}

}  // namespace

Platform PlatformForDroppedFile(const std::string& name, const uint8_t (&magic)[4], Platform platform) {
  DroppedFile file;
  std::memcpy(file.magic, magic, sizeof file.magic);
  file.contents.assign(magic, magic + sizeof magic);
  SplitName(name, file);
  return DroppedFilePlatform(FactsOf(file), platform);
}

Action DroppedNameAction(const std::string& name) {
  std::FILE* stream = OpenFileToRead(name);
  if (!stream) return Action::Create;
  std::fclose(stream);
  DroppedFile file;
  SplitName(name, file);
  return file.extension == "arc" ? Action::Extract : Action::Auto;
}

std::optional<Action> RunSingleFile(const std::string& name, const RunContext& run) {
  if (const Action handOver = DroppedNameAction(name); handOver != Action::Auto) return handOver;
  std::FILE* stream = OpenFileToRead(name);
  if (!stream) return Action::Create;
  DroppedFile file;
  const std::size_t magicSize = std::fread(file.magic, 1, sizeof file.magic, stream);
  std::fclose(stream);
  if (magicSize < sizeof file.magic) std::memset(file.magic, 0, sizeof file.magic);
  SplitName(name, file);

  run.log.Printf("Single-file mode.\n");
  if (file.baseName.size() > kMaxBaseNameLength) {
    run.log.Error("The name %.60s... is longer than %i characters before its extension.\n", name.c_str(),
                  int(kMaxBaseNameLength));
    return std::nullopt;
  }
  if (ReadsDroppedFileWhole(FactsOf(file)) && !ReadWholeFile(name, file.contents)) {
    run.log.Error("Couldn't read %s.\n", name.c_str());
    return std::nullopt;
  }
  try {
    ConvertDroppedFile(name, file, run);
  } catch (const std::bad_alloc&) {
    run.log.Error("Not enough memory to convert %s.\n", name.c_str());
  }
  return std::nullopt;
}
