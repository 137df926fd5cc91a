#include "app/single_file.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/conversion_output.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/ordered_work.h"
#include "common/settings.h"
#include "convert/gmd.h"
#include "convert/xfs_model.h"
#include "formats/conversion_writer.h"
#include "formats/format_table.h"
#include "texlib/surface_io.h"
#include "texture/tex_header.h"
#include "texture/xbox_tex_header.h"

namespace {

// Base names are formed in 1600-byte buffers.
constexpr std::size_t kMaxBaseNameLength = 1599;

struct DroppedFile {
  std::string extension;  // after the "." SplitName finds, at most four characters, lower-cased
  std::string baseName;   // before that "."; empty when there is none or it comes first
  uint8_t magic[4] = {};
  std::vector<uint8_t> contents;  // only for the types that need them
};

bool MagicIs(const DroppedFile& file, const uint8_t (&magic)[4]) { return std::memcmp(file.magic, magic, 4) == 0; }

std::string_view ContentsText(const DroppedFile& file) {
  return {reinterpret_cast<const char*>(file.contents.data()), file.contents.size()};
}

constexpr uint8_t kPlaMagic[4] = {'P', 'L', 'A', 0};

// The extension follows the last "." of the name, as extraction names its files and their
// companions (greet.v2.gmd, greet.v2.txt); a name with a "." in a folder part has it after
// that first ".".
void SplitName(const std::string& name, DroppedFile& file) {
  const std::size_t first = name.find('.');
  if (first == std::string::npos) return;
  const bool dotInFolder = name.find_first_of("\\/", first) != std::string::npos;
  const std::size_t dot = dotInFolder ? first : name.rfind('.');
  file.extension = name.substr(dot + 1, 4);
  for (char& c : file.extension)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  file.baseName = name.substr(0, dot);
}

bool NeedsContents(const DroppedFile& file) {
  // A text is recognised by what its first line says.
  for (const char* extension : {"gmd", "tex", "pla", "xfs", "spkg", "txt"})
    if (file.extension == extension) return true;
  return MagicIs(file, kXfsMagic);
}

// The platform a dropped file is converted for: some kinds imply their own, some default
// to PC.
Platform PlatformFor(const DroppedFile& file, Platform platform) {
  const std::string& extension = file.extension;
  const Platform orPc = platform == Platform::Unset ? Platform::Pc : platform;
  if (extension == "tga") return Platform::Xbox;
  if (extension == "dds") return platform == Platform::Xbox || platform == Platform::ThreeDs ? Platform::Pc : orPc;
  if (extension == "tex") {
    const uint32_t magic = LoadU32(file.magic, false);
    if (magic == kTexMagic) return platform == Platform::Xbox || platform == Platform::Ps3 ? Platform::Pc : orPc;
    if (magic == kBigEndianTexMagic) return platform == Platform::Ps3 ? platform : Platform::Xbox;
    return orPc;
  }
  if (extension == "gmd" || extension == "pla" || (extension == "txt" && IsGmdText(ContentsText(file)))) return orPc;
  if (extension == "xfs" || MagicIs(file, kXfsMagic) || extension == "spkg") return Platform::Pc;
  return platform;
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
  settings.platform = PlatformFor(file, settings.platform);
  const ConvertOptions options = ConvertOptionsOf(settings);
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
  } else if (file.extension == "tex") {
    run.log.Error("This is not a valid TEX file.\n");
  } else if (file.extension == "pla") {
    if (!MagicIs(file, kPlaMagic)) run.log.Error("This is not a valid PLA file.\n");
  } else if (file.extension != "spkg") {
    run.log.Error("Could not determine compatible file type.\n");
  }
}

}  // namespace

Platform PlatformForDroppedFile(const std::string& name, const uint8_t (&magic)[4], Platform platform) {
  DroppedFile file;
  std::memcpy(file.magic, magic, sizeof file.magic);
  file.contents.assign(magic, magic + sizeof magic);
  SplitName(name, file);
  return PlatformFor(file, platform);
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
  if (NeedsContents(file) && !ReadWholeFile(name, file.contents)) {
    run.log.Error("Couldn't read %s.\n", name.c_str());
    return std::nullopt;
  }
  // The one file's pictures are converted on the run's workers; other conversions run on
  // workers of their own.
  SetConversionWorkers(WorkerCount(run.options.workers));
  try {
    ConvertDroppedFile(name, file, run);
  } catch (const std::bad_alloc&) {
    run.log.Error("Not enough memory to convert %s.\n", name.c_str());
  }
  SetConversionWorkers(1);
  return std::nullopt;
}
