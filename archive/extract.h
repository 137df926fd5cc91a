// Extracting and listing archives.
#pragma once
#include <string>

#include "archive/container.h"

// Opens archiveName, reads its table and extracts it, writes its listing or tests it.
void ReadArchive();
void ExtractEntries(ArcFile& archive);
void WriteVerboseListing();

// The folder an archive is extracted into.
std::string OutputFolderFor(const std::string& archiveName, bool intoArchiveFolder);
// False for paths that would leave the output folder: absolute, with a drive, or with "..".
bool IsContainedEntryPath(const std::string& path);
// False for paths with a name Windows can't hold: a device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9) with or without an extension, a name ending in a dot or a blank, or one of <>:"|?*.
// Such entries are skipped on every system, so that an archive extracts to the same files.
bool WindowsCanHoldEntryPath(const std::string& path);
