/*
 * Holds two tables keyed by the numeric type code: one gives each code its name, the other
 * describes how elements of the supported codes are stored and which attributes carry them. The
 * lookup functions answer with a null pointer or -1 when there is no entry. A code can thus have a
 * name but no layout, and the import stops with an error at an element of such a type.
 */
#include "convert/xfs_model.h"

#include <array>

#include "common/portability.h"

namespace {

// A name's position is its code, so entries can't be reordered or dropped from the middle. There
// must be kXfsTypeCount of them, as a shortfall would leave null pointers for FindXfsTypeByName to
// compare. The import matches these spellings against XML tags, so altering one makes it reject
// text that uses the old name.
constexpr const char* kTypeNames[kXfsTypeCount] = {
    "undefined",    "class",       "classref",     "bool",
    "u8",           "u16",         "u32",          "u64",
    "s8",           "s16",         "s32",          "s64",
    "f32",          "f64",         "string",       "color",
    "point",        "size",        "rect",         "matrix44",
    "vector3",      "vector4",     "quaternion",   "property",
    "event",        "group",       "pagebegin",    "pageend",
    "event32",      "array",       "propertylist", "groupend",
    "cstring",      "time",        "float3",       "float4",
    "float3x3",     "float4x3",    "float4x4",     "easecurve",
    "line",         "linesegment", "ray",          "plane",
    "sphere",       "capsule",     "aabb",         "obb",
    "cylinder",     "triangle",    "cone",         "torus",
    "ellpsoid",     "range",       "rangef",       "rangeu16",
    "hermitecurve", "enumlist",    "float3x4",     "linesegment4",
    "aabb4",        "oscillator",  "variable",     "vector2",
    "matrix33",     "rect3d_xz",   "rect3d",       "rect3d_collision",
    "plane_xz",     "ray_y",       "pointf",       "sizef",
    "rectf",
};

constexpr const char* kValue[] = {"value"};
constexpr const char* kType[] = {"type"};
constexpr const char* kColor[] = {"r", "g", "b", "a"};
constexpr const char* kPoint[] = {"x", "y"};
constexpr const char* kSize[] = {"w", "h"};
constexpr const char* kRect[] = {"l", "t", "r", "b"};
// The fourth name goes with lastIsOptional in the vector3 entry: when just x, y and z are given,
// the import stores 0.0 for it.
constexpr const char* kVector3[] = {"x", "y", "z", "extra"};
constexpr const char* kVector4[] = {"x", "y", "z", "f4"};

using K = XfsValueKind;
struct CodeLayout {
  uint8_t code;
  XfsElementLayout layout;
};
// For the numeric kinds an element takes width times valueCount bytes: color 1 times 4, matrix44 4
// times 16, or 64. Width 0 marks references and strings, whose length depends on their content. A
// code here must be below kXfsTypeCount, since the lookup table built from these entries is
// indexed by it unchecked.
constexpr CodeLayout kLayouts[] = {
    {1, {K::Reference, 0, 1, false, false, kType}},   // class
    {2, {K::Reference, 0, 1, false, false, kType}},   // classref
    {3, {K::Bool, 1, 1, false, false, kValue}},       // bool
    {4, {K::Unsigned, 1, 1, false, false, kValue}},   // u8
    {5, {K::Unsigned, 2, 1, false, false, kValue}},   // u16
    {6, {K::Unsigned, 4, 1, false, false, kValue}},   // u32
    {7, {K::Unsigned, 8, 1, false, false, kValue}},   // u64
    {8, {K::Signed, 1, 1, false, true, kValue}},      // s8
    {9, {K::Signed, 2, 1, false, true, kValue}},      // s16
    {10, {K::Signed, 4, 1, false, true, kValue}},     // s32
    {11, {K::Signed, 8, 1, false, true, kValue}},     // s64
    {12, {K::Float, 4, 1, false, false, kValue}},     // f32
    {13, {K::Float, 8, 1, false, false, kValue}},     // f64
    {14, {K::String, 0, 1, false, false, kValue}},    // string
    {15, {K::Unsigned, 1, 4, false, false, kColor}},  // color
    {16, {K::Signed, 4, 2, false, true, kPoint}},     // point
    {17, {K::Unsigned, 2, 2, false, true, kSize}},    // size: written unsigned, read back as signed
    {18, {K::Signed, 4, 4, false, true, kRect}},      // rect
    {19, {K::Float, 4, 16, false, false, nullptr}},   // matrix44
    {20, {K::Float, 4, 4, true, false, kVector3}},    // vector3
    {21, {K::Float, 4, 4, false, false, kVector4}},   // vector4
    {34, {K::Float, 4, 3, false, false, nullptr}},    // float3
    {35, {K::Float, 4, 4, false, false, nullptr}},    // float4
    {47, {K::Float, 4, 8, false, false, nullptr}},    // obb
    {55, {K::Float, 4, 2, false, false, nullptr}},    // rangeu16
    {57, {K::Float, 4, 16, false, false, nullptr}},   // enumlist
    {64, {K::Float, 4, 2, false, false, nullptr}},    // matrix33
};

}  // namespace

const char* XfsTypeName(unsigned code) { return code < kXfsTypeCount ? kTypeNames[code] : nullptr; }

int FindXfsTypeByName(std::string_view name) {
  for (int code = 0; code < kXfsTypeCount; ++code)
    if (EqualsNoCase(name, kTypeNames[code])) return code;
  return -1;
}

const XfsElementLayout* FindXfsElementLayout(unsigned code) {
  // Looked up once per element, so indexed by code rather than searched.
  static const std::array<const XfsElementLayout*, kXfsTypeCount> byCode = [] {
    // Starts out all null, which is what codes absent from kLayouts keep.
    std::array<const XfsElementLayout*, kXfsTypeCount> table{};
    // The stored pointers stay valid because kLayouts has static storage duration.
    for (const CodeLayout& entry : kLayouts) table[entry.code] = &entry.layout;
    return table;
  }();
  return code < kXfsTypeCount ? byCode[code] : nullptr;
}
