// Facts about the GMD layout shared by its export and import.
#pragma once
#include <cstdint>

#include "common/settings.h"

// "GMD" and a NUL, read in the file's own byte order.
constexpr uint32_t kGmdMagic = 0x00444D47;
constexpr uint32_t kGmdVersionLong = 66049;
constexpr uint32_t kGmdVersionLongLater = 66306;
constexpr uint32_t kGmdVersionShort = 66050;
constexpr std::size_t kGmdLongHeaderSize = 48;
constexpr uint32_t kGmdAbsentText = 0xFFFFFFFF;
// Longest part of one string that goes into the text form.
constexpr std::size_t kGmdPrintedStringLimit = 5000;

// Indexed by the stored language value.
constexpr const char* kGmdLanguageNames[] = {"Japanese", "English", "French", "Spanish", "German", "Italian"};
constexpr uint32_t kGmdLanguageCount = 6;
constexpr uint32_t kGmdEnglish = 1;

inline bool IsWritableGmdVersion(uint32_t version) {
  return version == kGmdVersionLong || version == kGmdVersionLongLater;
}

// Message files are little-endian only on PC.
inline bool GmdIsBigEndian(Platform platform) { return platform != Platform::Pc; }
