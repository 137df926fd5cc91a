// Extracting and listing archives.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "archive/container.h"
#include "archive/entry_selection.h"
#include "archive/recorded_entries.h"
#include "common/kept_edits.h"

// Opens archiveName, reads its table and extracts it, writes its listing or tests it: every
// entry, or those the selection chooses. An archive extracted into a folder of its own gets
// the folder's record (.brindle).
void ReadArchive(const RunContext& run, EntrySelection& selection);
void ReadArchive(const RunContext& run);

// An archive opened for reading: its header checked and its table read, with the options
// it turned out to need.
struct OpenedArchive {
  ArcFile file;
  RunOptions options;
  std::vector<ArcEntry> table;
};
// Reads the header and table of the archive open on stream; false when it is no archive.
bool OpenArchive(std::FILE* stream, const RunContext& run, OpenedArchive& opened);
// The folder an extraction under these options writes into, stage renaming included.
std::string ExtractionFolderFor(const RunOptions& options);
// Extracts every entry of the table on the run's workers; each file written (or kept) gets
// its line in orderLines when given, and its sizes and hashes as the archive holds it in
// recorded, in table order. False when nothing was extracted.
bool ExtractEntries(const ArcFile& archive, const std::vector<ArcEntry>& table, std::string* orderLines,
                    KeptEdits& kept, std::vector<RecordedEntry>& recorded, const RunContext& run);
void WriteVerboseListing(const std::vector<ArcEntry>& table, const RunContext& run);

// The folder an archive is extracted into.
std::string OutputFolderFor(const std::string& archiveName, bool intoArchiveFolder);
// False for paths that would leave the output folder: absolute, with a drive, or with "..".
bool IsContainedEntryPath(const std::string& path);
// The path with "\" for "/" and without "." or empty names: the file it names.
std::string NormalisedEntryPath(const std::string& path);
// One text for every spelling of a path that names one file on Windows or macOS, where
// letter case is ignored.
std::string SameFileKey(const std::string& path);
// False for paths with a name Windows can't hold: a device name (CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, CLOCK$, COM0-9, LPT0-9) with or without an extension, a name ending in a dot or a
// blank, or one of <>:"|?*. Such entries are skipped on every system, so that an archive
// extracts to the same files.
bool WindowsCanHoldEntryPath(const std::string& path);
// Characters a console would act on can't be shown or stored in a name: bytes below 0x20,
// 0x7F, the C1 controls U+0080-U+009F, and the bidirectional overrides and isolates
// U+202A-U+202E and U+2066-U+2069.
bool HasControlCharacter(const std::string& path);
// The text with the bytes of every such character, and every byte that is not UTF-8,
// shown as \xNN.
std::string EscapeControlCharacters(const std::string& text);
// Why a file or folder of this name found in a pack folder can't be packed (a name the
// system allows that is not one name of an entry path), or nullptr.
const char* FolderItemNameProblem(const std::string& name);
// Why an entry path can't be extracted (the three guards above), or nullptr.
const char* EntryPathProblem(const std::string& path);
