// The XFS structured-data format: header layouts, struct and member definitions, the
// variable type table and how each supported type is stored and written as attributes.
// Shared by the export to XML and text and the import back.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An XFS file starts with "XFS" and a NUL.
constexpr uint8_t kXfsMagic[4] = {'X', 'F', 'S', 0};

// The dump and the XML are named after the XFS file's name followed by these.
constexpr const char* kXfsDumpSuffix = ".txt";
constexpr const char* kXfsXmlSuffix = ".xml";

constexpr int kXfsTypeCount = 73;

// The member type whose values are nested structures.
constexpr uint8_t kXfsClass = 1;

// The type's name, or nullptr for a code above the table.
const char* XfsTypeName(unsigned code);
// The code whose name equals the text ignoring case, or -1.
int FindXfsTypeByName(std::string_view name);

struct XfsMemberDef {
  std::string name;
  uint8_t type = 0;
  uint8_t unknown = 0;
  uint32_t size = 0;
  uint32_t int1 = 0;
  uint32_t int2 = 0;
  uint32_t int3 = 0;
  uint16_t short1 = 0;
};
constexpr uint32_t kXfsMemberDefSize = 24;

struct XfsStructDef {
  uint32_t hash = 0;
  uint32_t int1 = 0;
  std::vector<XfsMemberDef> members;
};

struct XfsHeader {
  uint16_t version = 0;
  uint16_t type = 0;
  uint32_t int1 = 0;
  uint32_t int2 = 0;
  uint32_t structCount = 0;
  uint32_t dataStart = 0;
};

// Versions whose struct definitions carry an int1 after the hash.
inline bool XfsStructHasInt1(uint16_t version) { return version == 265 || version == 9; }

// Index word of a null reference; any index word with the top bit set reads as null.
constexpr uint16_t kXfsNullReference = 0xFFFE;

// Instances nest by recursion; deeper nesting than this is refused rather than risking the stack.
constexpr int kMaxXfsNesting = 256;

// How one element of a supported type is stored and which attributes carry it.
enum class XfsValueKind { Reference, Bool, Unsigned, Signed, Float, String };
struct XfsElementLayout {
  XfsValueKind kind;
  uint8_t width;                      // bytes per value in the file
  uint8_t valueCount;                 // values written; the last one may be optional (vector3's extra)
  bool lastIsOptional;                // written only when not 0.0, read only when present
  bool parsedSigned;                  // the import reads the text as a signed number
  const char* const* attributeNames;  // nullptr: numbered "f1", "f2", ...
};

// The layout of a supported type, or nullptr when elements of that type cannot be carried.
const XfsElementLayout* FindXfsElementLayout(unsigned code);
