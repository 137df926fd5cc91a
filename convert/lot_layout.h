// The LOT layout shared by the export and the import: a 12-byte header (magic, version,
// entry count), then packed entries. After an entry's number and type come type-specific
// bytes, then the fields below in file order.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

constexpr uint8_t kLotMagic[4] = {'l', 'o', 't', 0};
constexpr std::size_t kLotHeaderSize = 12;
constexpr int kMaxLotExtraBytes = 30;

// The number of type-specific bytes of an entry type; -1 for a type the layout does not describe.
int LotExtraByteCount(uint32_t entryType);

enum class LotFieldKind { Int, Byte, Float, String1, TypeName };

struct LotField {
  const char* key;
  LotFieldKind kind;
};

constexpr std::size_t kLotFieldCount = 42;

inline constexpr std::array<LotField, kLotFieldCount> kLotFields = {{
    {"int2", LotFieldKind::Int},        {"byte11", LotFieldKind::Byte},     {"byte12", LotFieldKind::Byte},
    {"byte13", LotFieldKind::Byte},     {"byte14", LotFieldKind::Byte},     {"byte1", LotFieldKind::Byte},
    {"byte2", LotFieldKind::Byte},      {"byte3", LotFieldKind::Byte},      {"int4", LotFieldKind::Int},
    {"int5", LotFieldKind::Int},        {"int6", LotFieldKind::Int},        {"byte4", LotFieldKind::Byte},
    {"byte5", LotFieldKind::Byte},      {"byte7", LotFieldKind::Byte},      {"int7", LotFieldKind::Int},
    {"string1", LotFieldKind::String1}, {"byte8", LotFieldKind::Byte},      {"int8", LotFieldKind::Int},
    {"int9", LotFieldKind::Int},        {"int10", LotFieldKind::Int},       {"int11", LotFieldKind::Int},
    {"int12", LotFieldKind::Int},       {"int13", LotFieldKind::Int},       {"int14", LotFieldKind::Int},
    {"int15", LotFieldKind::Int},       {"int16", LotFieldKind::Int},       {"int17", LotFieldKind::Int},
    {"int18", LotFieldKind::Int},       {"int19", LotFieldKind::Int},       {"Type", LotFieldKind::TypeName},
    {"int20", LotFieldKind::Int},       {"PositionX", LotFieldKind::Float}, {"PositionY", LotFieldKind::Float},
    {"PositionZ", LotFieldKind::Float}, {"float1", LotFieldKind::Float},    {"float2", LotFieldKind::Float},
    {"int21", LotFieldKind::Int},       {"ScaleX", LotFieldKind::Float},    {"ScaleY", LotFieldKind::Float},
    {"ScaleZ", LotFieldKind::Float},    {"float3", LotFieldKind::Float},    {"byte10", LotFieldKind::Byte},
}};
