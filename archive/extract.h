// Extracting and listing archives.
#pragma once
#include <string>

#include "archive/container.h"

// Opens archiveName, reads its table and extracts it or writes its listing.
void ReadArchive();
void ExtractEntries(ArcFile& archive);
void WriteVerboseListing();

// The folder an archive is extracted into.
std::string OutputFolderFor(const std::string& archiveName, bool intoArchiveFolder);
// False for paths that would leave the output folder: absolute, with a drive, or with "..".
bool IsContainedEntryPath(const std::string& path);
