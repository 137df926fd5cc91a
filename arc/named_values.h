// Values by the names the tool's files and listings give them.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "common/settings.h"

template <typename T>
struct Named {
  const char* name;
  T value;
};

inline constexpr Named<Platform> kPlatformNames[] = {
    {"pc", Platform::Pc}, {"xbox", Platform::Xbox}, {"ps3", Platform::Ps3}, {"3ds", Platform::ThreeDs}};
inline constexpr Named<CompressionKind> kCompressionKindNames[] = {{"zlib", CompressionKind::Zlib},
                                                                   {"xmem", CompressionKind::XMem}};

// The value's name; the first row's for a value the table lacks.
template <typename T, std::size_t N>
const char* NameOf(const Named<T> (&table)[N], T value) {
  for (const Named<T>& row : table)
    if (row.value == value) return row.name;
  return table[0].name;
}

template <typename T, std::size_t N>
const Named<T>* Find(const Named<T> (&table)[N], std::string_view name) {
  for (const Named<T>& row : table)
    if (name == row.name) return &row;
  return nullptr;
}

// "pc, xbox, ps3, 3ds"
template <typename T, std::size_t N>
std::string NamesOf(const Named<T> (&table)[N]) {
  std::string names;
  for (const Named<T>& row : table) names += std::string(names.empty() ? "" : ", ") + row.name;
  return names;
}
