// Files a library call makes for its own use and takes away again: none of them is the
// user's.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// A stream holding the bytes, read like an archive file; it goes when it is closed.
// nullptr when no such file can be made.
std::FILE* StreamOfBytes(const uint8_t* data, std::size_t size);

// A new empty folder of this process's own under the system's temporary folder, as a
// backslash path; empty when none could be made.
std::string MakeScratchFolder();
// Removes the folder and everything in it.
void RemoveScratchFolder(const std::string& folder);
