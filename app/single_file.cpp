#include "app/single_file.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/fs.h"
#include "common/log.h"
#include "common/settings.h"
#include "convert/gmd.h"
#include "convert/xfs_export.h"
#include "texture/dds_export.h"
#include "texture/dds_import.h"
#include "texture/tga_export.h"
#include "texture/tga_import.h"

namespace {

// Base names are formed in 1600-byte buffers.
constexpr std::size_t kMaxBaseNameLength = 1599;

struct DroppedFile {
  std::string extension;  // after the first ".", at most four characters, lower-cased
  std::string baseName;   // before the first "."; empty when there is none or it comes first
  uint8_t magic[4] = {};
  std::vector<uint8_t> contents;  // only for the types that need them
};

bool MagicIs(const DroppedFile& file, const char (&magic)[5]) { return std::memcmp(file.magic, magic, 4) == 0; }

constexpr char kLittleEndianTex[5] = {'T', 'E', 'X', '\0', '\0'};
constexpr char kBigEndianTex[5] = {'\0', 'X', 'E', 'T', '\0'};
constexpr char kXfs[5] = {'X', 'F', 'S', '\0', '\0'};
constexpr char kGmdText[5] = {'G', 'M', 'D', '\r', '\0'};
constexpr char kPla[5] = {'P', 'L', 'A', '\0', '\0'};

void SplitName(const std::string& name, DroppedFile& file) {
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) return;
  file.extension = name.substr(dot + 1, 4);
  for (char& c : file.extension)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  file.baseName = name.substr(0, dot);
}

bool NeedsContents(const DroppedFile& file) {
  for (const char* extension : {"gmd", "tex", "pla", "xfs", "spkg"})
    if (file.extension == extension) return true;
  return MagicIs(file, kXfs);
}

void PlatformDefaultsToPc() {
  if (RunSettings.platform == Platform::Unset) RunSettings.platform = Platform::Pc;
}

void ConvertTex(const DroppedFile& file) {
  PlatformDefaultsToPc();
  const uint8_t* data = file.contents.data();
  const std::size_t size = file.contents.size();
  Platform& platform = RunSettings.platform;
  if (MagicIs(file, kLittleEndianTex)) {
    if (platform == Platform::Xbox || platform == Platform::Ps3) platform = Platform::Pc;
    ExportTexToDds(data, size, "", file.baseName, false);
  } else if (MagicIs(file, kBigEndianTex) && platform == Platform::Ps3) {
    ExportTexToDds(data, size, "", file.baseName, true);
  } else if (MagicIs(file, kBigEndianTex)) {
    platform = Platform::Xbox;
    ExportTexToTga(data, size, file.baseName, "");
  } else {
    LogPrintf("Error: This is not a valid TEX file.\n");
  }
}

void ConvertDroppedFile(const DroppedFile& file) {
  const std::string& extension = file.extension;
  const std::string& base = file.baseName;
  Platform& platform = RunSettings.platform;
  if (extension == "tga") {
    platform = Platform::Xbox;
    ImportTgaToTex(base, base + ".tex");
  } else if (extension == "dds") {
    if (platform == Platform::Unset || platform == Platform::Xbox || platform == Platform::ThreeDs)
      platform = Platform::Pc;
    ImportDdsToTex(base + ".tex", base, platform == Platform::Ps3);
  } else if (extension == "gmd") {
    PlatformDefaultsToPc();
    ConvertGmdToText(base, "", file.contents.data(), file.contents.size());
  } else if (extension == "txt" && MagicIs(file, kGmdText)) {
    PlatformDefaultsToPc();
    RecreateGmdFromText(base, base + ".gmd");
  } else if (extension == "tex") {
    ConvertTex(file);
  } else if (extension == "pla") {
    PlatformDefaultsToPc();
    if (!MagicIs(file, kPla)) LogPrintf("Error: This is not a valid PLA file.\n");
  } else if (extension == "xfs" || MagicIs(file, kXfs)) {
    platform = Platform::Pc;
    ExportXfs(base, extension, ".", file.contents.data(), file.contents.size());
  } else if (extension == "spkg") {
    platform = Platform::Pc;
  } else {
    LogPrintf("Error: Could not determine compatible file type.\n");
  }
}

}  // namespace

bool RunSingleFile() {
  const std::string& name = RunSettings.archiveName;
  std::FILE* stream = OpenFile(name, "rb");
  if (!stream) {
    RunSettings.action = Action::Create;
    return false;
  }
  DroppedFile file;
  const std::size_t magicSize = std::fread(file.magic, 1, sizeof file.magic, stream);
  std::fclose(stream);
  if (magicSize < sizeof file.magic) std::memset(file.magic, 0, sizeof file.magic);
  SplitName(name, file);

  if (file.extension == "arc") {
    RunSettings.action = Action::Extract;
    return false;
  }
  LogPrintf("Single-file mode.\n");
  if (file.baseName.size() > kMaxBaseNameLength) {
    LogPrintf("Error: The name %.60s... is longer than %i characters before its first \".\".\n", name.c_str(),
              int(kMaxBaseNameLength));
    return true;
  }
  if (NeedsContents(file) && !ReadWholeFile(name, file.contents)) {
    LogPrintf("Error: Couldn't read %s.\n", name.c_str());
    return true;
  }
  try {
    ConvertDroppedFile(file);
  } catch (const std::bad_alloc&) {
    LogPrintf("Error: Not enough memory to convert %s.\n", name.c_str());
  }
  return true;
}
