// The rules for entry paths and names found in a pack folder: what stays inside the output
// folder, what Windows can hold, what a console would act on.
#pragma once
#include <string>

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
