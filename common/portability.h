// The one place that knows which system and compiler it is built for.
#pragma once
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#if defined(__MINGW32__)
// mingw-w64 formats with its C99 printf (%zu, %lld), not the system runtime's.
#define BRINDLE_PRINTF_FORMAT(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__) || defined(__clang__)
#define BRINDLE_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define BRINDLE_PRINTF_FORMAT(fmt, args)
#endif

// Paths inside the program use backslashes; this maps one to the system's form, the one
// std::fopen takes (on Windows in the system's ANSI code page, as its command line is).
std::string NativePath(std::string_view path);
// The same file as NativePath names, for the std::filesystem calls.
std::filesystem::path FileSystemPath(std::string_view path);
// A name given by std::filesystem in the program's form (characters the ANSI code page
// lacks become '?').
std::string ProgramName(const std::filesystem::path& name);

// Seeks and tells with 64-bit positions.
int SeekStream64(std::FILE* stream, long long offset, int origin);
long long TellStream64(std::FILE* stream);

// Ordinal comparison ignoring ASCII letter case; <0, 0 or >0 like strcmp.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Diagnostics for developers: never the console or the log.
void DebugOutput(const char* text);

// 16-byte-aligned work buffers for the codecs.
void* AllocateAligned(std::size_t size);
void FreeAligned(void* block);
