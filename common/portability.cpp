#include "common/portability.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <malloc.h>
#include <windows.h>
#endif

std::string NativePath(std::string_view path) {
  std::string native(path);
#ifndef _WIN32
  for (char& c : native)
    if (c == '\\') c = '/';
#endif
  return native;
}

#ifdef _WIN32
// The conversions of the system's own narrow (ANSI) file functions; std::filesystem would
// read narrow names byte for byte and give UTF-8 back.
std::filesystem::path FileSystemPath(std::string_view path) {
  const std::string native = NativePath(path);
  std::wstring wide;
  const int length = static_cast<int>(native.size());
  if (length > 0) {
    wide.resize(MultiByteToWideChar(CP_ACP, 0, native.data(), length, nullptr, 0));
    MultiByteToWideChar(CP_ACP, 0, native.data(), length, wide.data(), static_cast<int>(wide.size()));
  }
  return std::filesystem::path(wide);
}

std::string ProgramName(const std::filesystem::path& name) {
  const std::wstring& wide = name.native();
  std::string narrow;
  const int length = static_cast<int>(wide.size());
  if (length > 0) {
    narrow.resize(WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr));
    WideCharToMultiByte(CP_ACP, 0, wide.data(), length, narrow.data(), static_cast<int>(narrow.size()), nullptr,
                        nullptr);
  }
  return narrow;
}
#else
std::filesystem::path FileSystemPath(std::string_view path) { return std::filesystem::path(NativePath(path)); }

std::string ProgramName(const std::filesystem::path& name) { return name.string(); }
#endif

int SeekStream64(std::FILE* stream, long long offset, int origin) {
#ifdef _WIN32
  return _fseeki64(stream, offset, origin);
#else
  return fseeko(stream, static_cast<off_t>(offset), origin);
#endif
}

long long TellStream64(std::FILE* stream) {
#ifdef _WIN32
  return _ftelli64(stream);
#else
  return static_cast<long long>(ftello(stream));
#endif
}

static char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

int CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = static_cast<unsigned char>(LowerAscii(a[i]));
    const unsigned char y = static_cast<unsigned char>(LowerAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

void DebugOutput(const char* text) {
#ifdef _WIN32
  OutputDebugStringA(text);
#else
  std::fputs(text, stderr);
#endif
}

void* AllocateAligned(std::size_t size) {
  if (size == 0) size = 16;
#ifdef _WIN32
  return _aligned_malloc(size, 16);
#else
  return std::aligned_alloc(16, (size + 15) / 16 * 16);
#endif
}

void FreeAligned(void* block) {
#ifdef _WIN32
  _aligned_free(block);
#else
  std::free(block);
#endif
}
