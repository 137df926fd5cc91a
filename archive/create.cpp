#include "archive/create.h"

#include <cstring>
#include <map>

#include "archive/container.h"
#include "archive/conversion.h"
#include "archive/file_order.h"
#include "archive/payload.h"
#include "archive/registry.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/portability.h"

namespace {

bool IsCompanionExtension(const std::string& extension) {
  for (const char* companion : {"tga", "txt", "dds", "xml"})
    if (EqualsNoCase(extension, companion)) return true;
  return false;
}

void DropCompanionFiles() {
  std::vector<std::size_t> kept;
  for (std::size_t index : FileOrder)
    if (IsCompanionExtension(LastExtension(FileRows[index].relativePath)))
      FileRows[index].valid = false;
    else
      kept.push_back(index);
  FileOrder.swap(kept);
}

std::string HashTextFor(const std::string& relativePath) {
  const std::string extension = LastExtension(relativePath);
  return RunSettings.game != Game::None ? HashTextForExtension(extension) : extension;
}

uint32_t TypeHashFor(const std::string& relativePath) {
  const std::string hashText = HashTextFor(relativePath);
  if (!IsHashText(hashText))
    LogPrintf("Warning: No type hash is known for the extension of %s. It is stored with type hash %08X.\n",
              relativePath.c_str(), HashFromText(hashText));
  return HashFromText(hashText);
}

// Files a record can't describe are refused here, before the entry count is fixed,
// rather than stored under an empty name or with a wrapped size, or as a second entry
// that no reader could tell from the first.
void DropUnpackableFiles() {
  std::vector<std::size_t> kept;
  std::map<std::pair<std::string, uint32_t>, std::string> recordNames;
  for (std::size_t index : FileOrder) {
    const FileRow& row = FileRows[index];
    if (!row.valid || row.folder) continue;
    if (ArcPathField(row.relativePath).empty()) {
      LogPrintf("Error: %s has no extension within its first 64 characters, so it can't be named in an archive. "
                "Skipping file.\n",
                row.relativePath.c_str());
      continue;
    }
    if (row.size > kMaxRealSize) {
      LogPrintf("Error: %s is larger than %u bytes, the most an archive entry can hold. Skipping file.\n",
                row.relativePath.c_str(), kMaxRealSize);
      continue;
    }
    const auto [taken, added] = recordNames.try_emplace(
        {ArcPathField(row.relativePath), HashFromText(HashTextFor(row.relativePath))}, row.relativePath);
    if (!added) {
      LogPrintf("Error: %s would have the same name and type in the archive as %s. Skipping file.\n",
                row.relativePath.c_str(), taken->second.c_str());
      continue;
    }
    kept.push_back(index);
  }
  FileOrder.swap(kept);
}

// Stores the file raw or compressed by the packing rules; true when compressed.
bool StorePayload(ArcEntry& entry, std::vector<uint8_t>& contents, const std::string& fullPath) {
  if (RunSettings.compress) {
    const long long length = CompressPayload(contents.data(), contents.size());
    if (length < 0) {
      LogPrintf("Error: Couldn't compress %s. It is stored uncompressed.\n", fullPath.c_str());
    } else if (RunSettings.alwaysCompress || static_cast<std::size_t>(length) < contents.size()) {
      entry.data.assign(PackBuffer.begin(), PackBuffer.begin() + length);
      if (static_cast<std::size_t>(length) == contents.size()) {
        LogPrintf("Warning: Compressed size and real size is the same for %s.\n", fullPath.c_str());
        entry.data.insert(entry.data.end(), 4, 0);
      }
      return true;
    }
  }
  entry.data.swap(contents);
  return false;
}

void PrintClosingLines(const std::string& archiveName, int files, int compressed, int raw) {
  if (compressed == 0)
    LogPrintf("%s created with %i files. No files compressed.\n", archiveName.c_str(), files);
  else if (raw == 0)
    LogPrintf("%s created with %i files. All files compressed.\n", archiveName.c_str(), files);
  else
    LogPrintf("%s created with %i files. %i were compressed, and %i not compressed.\n", archiveName.c_str(), files,
              compressed, raw);
  if (RunSettings.useFileOrderText) LogPrintf("Used file order from text file.\n");

  PrintConversionCounts(ConversionCounts, RunSettings.platform);
}

bool BuildFileList() {
  if (!RunSettings.useFileOrderText) {
    ScanFolder();
    DropCompanionFiles();
    return true;
  }
  std::FILE* orderFile = OpenFile(RunSettings.fileOrderPath, "rb");
  if (!orderFile) {
    LogPrintf("Error: Couldn't open %s for reading.\n", RunSettings.fileOrderPath.c_str());
    return false;
  }
  ReadFileOrderList(orderFile);
  std::fclose(orderFile);
  return true;
}

bool WriteAll(std::FILE* stream, const void* data, std::size_t size) {
  return size == 0 || std::fwrite(data, 1, size, stream) == size;
}

}  // namespace

std::string ArcPathField(const std::string& relativePath) {
  const std::size_t dot = relativePath.substr(0, kArcPathSize).rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return relativePath.substr(0, dot);
}

bool ReadPackFile(FileRow& row, std::vector<uint8_t>& contents) {
  const std::string path = RunSettings.packFolderName + "\\" + row.relativePath;
  if (!ReadWholeFile(path, contents)) {
    LogPrintf("Error: Couldn't open %s for reading.\n", path.c_str());
    return false;
  }
  row.size = contents.size();
  return true;
}

void CreateArchive() {
  SettleCompressionKind();
  const Platform platform = RunSettings.platform;
  if (platform != Platform::Pc && platform != Platform::Xbox && platform != Platform::Ps3 &&
      platform != Platform::ThreeDs) {
    LogPrintf("Error: Invalid platform defined.\n");
    return;
  }
  // Checked first, so that an existing archive of the name is never replaced by an empty one.
  if (!IsFolder(RunSettings.packFolderName)) {
    LogPrintf(PathExists(RunSettings.packFolderName) ? "Error: %s is not a folder.\n" : "Error: %s does not exist.\n",
              RunSettings.packFolderName.c_str());
    return;
  }
  if (!BuildFileList()) return;
  TryToConvertFiles();
  DropUnpackableFiles();

  const std::size_t count = FileOrder.size();
  const uint32_t dataStart = DataStartFor(count, platform);
  const std::string archiveName = RunSettings.packFolderName + ".arc";
  if (archiveName.size() > kMaxPathLength) {
    LogPrintf("Error: The archive name %s is longer than %i characters.\n", archiveName.c_str(), int(kMaxPathLength));
    return;
  }
  // The new archive is written beside the old one and replaces it only when complete.
  const std::string temporaryName = TemporaryNameFor(archiveName);
  // One left by a run that was stopped; removed rather than written through, as it may be a link.
  if (!IsFolder(temporaryName)) RemoveFile(temporaryName);
  std::FILE* archive = OpenFile(temporaryName, "wb");
  if (!archive) {
    LogPrintf("Error: Couldn't open %s for writing.\n", archiveName.c_str());
    return;
  }
  auto abandon = [&] {
    std::fclose(archive);
    RemoveFile(temporaryName);
    ReleasePackBuffer();
    ArcEntries.clear();
  };

  std::vector<uint8_t> header(dataStart, 0);
  EncodeArcHeader(header.data(), platform, static_cast<uint16_t>(RunSettings.archiveVersion),
                  static_cast<uint16_t>(count));
  LogPrintf("Processing files for archive.\n");

  ArcEntries.assign(count, ArcEntry{});
  int compressedFiles = 0, rawFiles = 0;
  uint32_t offset = dataStart;
  std::vector<uint8_t> contents;
  for (std::size_t i = 0; i < count; ++i) {
    FileRow& row = FileRows[FileOrder[i]];
    const std::string fullPath = RunSettings.packFolderName + "\\" + row.relativePath;
    const uint32_t typeHash = TypeHashFor(row.relativePath);
    if (!ReadPackFile(row, contents)) return abandon();
    if (contents.size() > kMaxRealSize) {
      LogPrintf("Error: %s is larger than %u bytes, the most an archive entry can hold.\n", fullPath.c_str(),
                kMaxRealSize);
      return abandon();
    }

    ArcEntry& entry = ArcEntries[i];
    entry.realSize = static_cast<uint32_t>(contents.size());
    const bool compressed = StorePayload(entry, contents, fullPath);
    if (uint64_t(offset) + entry.data.size() > UINT32_MAX) {
      LogPrintf("Error: %s makes the archive larger than 4 GB, which its offsets can't address.\n", fullPath.c_str());
      return abandon();
    }
    entry.compressedSize = static_cast<uint32_t>(entry.data.size());
    if (compressed) {
      ++compressedFiles;
      LogPrintf("%s (compressed)\n", fullPath.c_str());
    } else {
      ++rawFiles;
      LogPrintf("%s (copied)\n", fullPath.c_str());
    }
    EncodeArcRecord(header.data() + kArcHeaderSize + kArcRecordSize * i, ArcPathField(row.relativePath), typeHash,
                    entry.compressedSize, entry.realSize, offset, platform);
    offset += entry.compressedSize;
  }
  ReleasePackBuffer();

  bool written = WriteAll(archive, header.data(), header.size());
  LogPrintf("Writing files to archive.\n");
  for (ArcEntry& entry : ArcEntries) {
    written = written && WriteAll(archive, entry.data.data(), entry.data.size());
    std::vector<uint8_t>().swap(entry.data);
  }
  written = std::fclose(archive) == 0 && written;
  ArcEntries.clear();
  if (!written || !RenameReplacing(temporaryName, archiveName)) {
    RemoveFile(temporaryName);
    LogPrintf("Error: Couldn't write %s.\n", archiveName.c_str());
    return;
  }
  PrintClosingLines(archiveName, int(count), compressedFiles, rawFiles);
}
