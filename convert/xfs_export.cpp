/*
 * Decodes an XFS file held in memory and turns it into two texts: a dump of its definitions and an
 * XML of its values. ReadXfsDefinitions has to succeed first, because it fills the struct table
 * and headerSize that the other steps index and seek with. WriteXfsMembers then walks the data by
 * those definitions, handing elements to WriteElement, which returns to WriteXfsMembers through
 * WriteReference for nested structs. They share one reader, whose position is the only record of
 * how far the data has been consumed. A failure is reported where it is found and passed up as
 * false.
 */
#include "convert/xfs_export.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "common/fs.h"
#include "common/settings.h"
#include "common/text.h"
#include "convert/xml_text.h"

namespace {

// Longer member names cannot come back through the dump, and bounding them keeps a
// damaged name offset from multiplying the output.
constexpr std::size_t kMaxMemberNameLength = 1024;
// Elements per member; more is taken for damage.
constexpr uint32_t kMaxElementCount = 1000;

// The result is false on every call, so a caller can report and fail in one return statement.
bool ReportOutOfRange(const XfsDocument& document) {
  document.diagnostics->Error("Offset or count out of range in XFS file %s\n", document.name.c_str());
  return false;
}

// A type's name, or its code in decimal for codes past the table.
const std::string& TypeText(uint8_t code) {
  // Built once, on the first call, and kept for the program's life. WriteXfsMembers relies on
  // that: it holds the returned reference while nested calls ask for other types.
  static const std::array<std::string, 256> texts = [] {
    std::array<std::string, 256> table;
    for (unsigned i = 0; i < table.size(); ++i) table[i] = XfsTypeName(i) ? XfsTypeName(i) : std::to_string(i);
    return table;
  }();
  return texts[code];
}

// The largest 64-bit value has 20 digits, so to_chars cannot run out of the 24 characters and its
// error code needs no check.
void AppendUnsigned(std::string& out, uint64_t value) {
  char buffer[24];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// The longest result is 20 characters, a minus sign and 19 digits, which the buffer holds.
void AppendSigned(std::string& out, int64_t value) {
  char buffer[24];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// Fixed point with ten decimals, as "%.10f" writes it.
void AppendFixed10(std::string& out, double value) {
  // The largest double has 309 digits before the point; with a sign, the point and ten decimals
  // that makes 321 characters, so 400 is enough for any value.
  char buffer[400];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 10).ptr);
}

// Moves to an absolute position; a position past the end fails the reader.
void SeekAbsolute(ByteReader& reader, uint64_t position) {
  // The comparison is made in 64 bits before narrowing, so a large sum cannot wrap into a valid
  // position where size_t has 32 bits. A position equal to the size is accepted here.
  reader.Seek(position <= reader.Size() ? std::size_t(position) : SIZE_MAX);
}

// A member name labels its element only (the dump carries it back), so one that XML cannot
// carry is written with its faulty bytes replaced, keeping the XML well-formed.
void AppendMemberName(std::string& out, const std::string& name) {
  AppendXmlEscaped(out, IsXmlText(name) ? name : ReplaceNonXmlText(name));
}

// A negative level gives no tabs; converted directly to size_t it would ask for a huge string.
void AppendTabs(std::string& out, int level) { out.append(std::size_t(level > 0 ? level : 0), '\t'); }

// A width other than 1, 2 or 4 is read as eight bytes.
uint64_t ReadUnsignedValue(ByteReader& reader, int width) {
  switch (width) {
    case 1:
      return reader.U8();
    case 2:
      return reader.U16();
    case 4:
      return reader.U32();
    default:
      return reader.U64();
  }
}

// The cast to the signed type of the same width comes before widening, which extends the sign: a
// byte 0xFF gives -1, not 255.
int64_t ReadSignedValue(ByteReader& reader, int width) {
  switch (width) {
    case 1:
      return int8_t(reader.U8());
    case 2:
      return int16_t(reader.U16());
    case 4:
      return int32_t(reader.U32());
    default:
      return int64_t(reader.U64());
  }
}

// Without names in the layout the attributes are numbered from one, so index 0 becomes f1. The
// opening quote is written here and the caller writes the closing one after the value.
void AppendAttributeName(std::string& out, const XfsElementLayout& layout, int index) {
  if (layout.attributeNames) {
    out += layout.attributeNames[index];
  } else {
    out += 'f';
    AppendSigned(out, index + 1);
  }
  out += "=\"";
}

// The attributes of one element of a value type, read from the file, then "/>".
void AppendValueAttributes(std::string& out, const XfsElementLayout& layout, ByteReader& reader) {
  if (layout.kind == XfsValueKind::Bool) {
    // Any nonzero byte counts as true.
    out += reader.U8() ? "value=\"true\"/>\r\n" : "value=\"false\"/>\r\n";
    return;
  }
  if (layout.kind == XfsValueKind::String) {
    // Text that is not UTF-8 or holds control characters no XML can carry goes as its bytes.
    const std::string text = reader.CString();
    if (IsXmlText(text)) {
      out += "value=\"";
      AppendXmlEscaped(out, text);
    } else {
      // The attribute's name tells the import which form it has; AppendString there refuses an
      // element carrying both.
      out += "bytes=\"";
      AppendHexBytes(out, text);
    }
    out += "\"/>\r\n";
    return;
  }
  // Bounds valueCount for float layouts: a layout with more than 16 values needs a larger array.
  double floats[16];
  int written = layout.valueCount;
  if (layout.kind == XfsValueKind::Float) {
    // All values are read before any is written, because the last one decides whether it appears,
    // and its bytes must be consumed even when it is left out.
    for (int i = 0; i < layout.valueCount; ++i) floats[i] = layout.width == 8 ? reader.F64() : reader.F32();
    // vector3's fourth value is written only when it is not 0.0 (a NaN is written).
    if (layout.lastIsOptional && floats[layout.valueCount - 1] == 0.0) --written;
  }
  for (int i = 0; i < written; ++i) {
    if (i) out += ' ';
    AppendAttributeName(out, layout, i);
    if (layout.kind == XfsValueKind::Float)
      AppendFixed10(out, floats[i]);
    else if (layout.kind == XfsValueKind::Signed)
      AppendSigned(out, ReadSignedValue(reader, layout.width));
    else
      AppendUnsigned(out, ReadUnsignedValue(reader, layout.width));
    out += '"';
  }
  out += "/>\r\n";
}

// A class or classref element: the instance header, then the referenced struct's members.
bool WriteReference(std::string& out, const XfsDocument& document, ByteReader& reader, const XfsMemberDef& member,
                    int level) {
  const uint16_t indexWord = reader.U16();
  reader.U16();  // instance number
  if (reader.Failed()) return ReportOutOfRange(document);
  // The high bit marks a null reference, which is these four bytes alone. No size follows, so the
  // return has to come before the size is read.
  if (indexWord & 0x8000) {
    out += "type=\"0\"/>\r\n";
    return true;
  }
  // The low bit is not part of the index. The import stores struct 3 as 3 * 2 + 1 = 7, and 7 >> 1
  // gives 3 again.
  const uint32_t target = indexWord >> 1;
  if (target >= document.structs.size()) {
    document.diagnostics->Error("Invalid struct during XFS conversion.\n");
    return false;
  }
  // Taken before the size is read because the size counts its own four bytes: 12 bytes of members
  // are stored as size 16.
  const std::size_t sizePosition = reader.Position();
  const uint32_t size = reader.U32();
  if (reader.Failed()) return ReportOutOfRange(document);
  const XfsStructDef& referenced = document.structs[target];
  out += "type=\"";
  AppendUnsigned(out, referenced.hash);
  // With no members there is nothing to nest, so the element closes itself and reading goes on
  // right after the size field; the import stores size 4 for such an instance.
  if (referenced.members.empty()) {
    out += "\"/>\r\n";
    return true;
  }
  out += "\">\r\n";
  if (!WriteXfsMembers(out, document, reader, target, level + 1)) return false;
  // The size decides where reading resumes; one that would go back over bytes already
  // read is damage (it would also let a small file expand without bound).
  const uint64_t resume = uint64_t(sizePosition) + size;
  // With the size field at 100 and a size of 20, reading resumes at 120. Members that ended at 116
  // leave four bytes to pass over; members that ended at 124 are an error.
  if (resume < reader.Position() || !reader.Seek(std::size_t(resume))) return ReportOutOfRange(document);
  AppendTabs(out, level);
  out += member.type == kXfsClass ? "</class>\r\n" : "</classref>\r\n";
  return true;
}

// Completes a tag whose indentation, type and name WriteXfsMembers has already written. A type
// without a layout ends the export, since the length of its data is unknown and the reader could
// not step over it.
bool WriteElement(std::string& out, const XfsDocument& document, ByteReader& reader, const XfsMemberDef& member,
                  int level) {
  const XfsElementLayout* layout = FindXfsElementLayout(member.type);
  if (!layout) {
    const char* typeName = XfsTypeName(member.type);
    if (typeName)
      document.diagnostics->Error("Unsupported XFS variable type \"%s\" in file %s at position %u\n", typeName,
                                  document.name.c_str(), unsigned(reader.Position()));
    else
      document.diagnostics->Error("Unsupported XFS variable type %i in file %s at position %u\n", int(member.type),
                                  document.name.c_str(), unsigned(reader.Position()));
    return false;
  }
  if (layout->kind == XfsValueKind::Reference) return WriteReference(out, document, reader, member, level);
  AppendValueAttributes(out, *layout, reader);
  return reader.Failed() ? ReportOutOfRange(document) : true;
}

}  // namespace

bool WriteXfsMembers(std::string& output, const XfsDocument& data, ByteReader& position, uint32_t structIndex,
                     int level) {
  // ExportXfsFiles passes struct 0 without looking, so a file with an empty struct table is turned
  // away here.
  if (structIndex >= data.structs.size()) {
    data.diagnostics->Error("Invalid struct during XFS conversion.\n");
    return false;
  }
  // Stops structs that refer to themselves from recursing until the stack runs out. The root is
  // level 1, which makes this the same limit BuildInstance applies on import, where depth starts
  // at 0.
  if (level > kMaxXfsNesting) {
    data.diagnostics->Error("XFS data nested deeper than %i levels in file %s\n", kMaxXfsNesting, data.name.c_str());
    return false;
  }
  for (const XfsMemberDef& member : data.structs[structIndex].members) {
    const uint32_t count = position.U32();
    if (position.Failed()) return ReportOutOfRange(data);
    const std::string& typeText = TypeText(member.type);
    // An element with no attribute but its name is how the import recognizes a count of zero. No
    // element is decoded, so even a type without a layout passes here.
    if (count == 0) {
      AppendTabs(output, level);
      output += '<' + typeText + " name=\"";
      AppendMemberName(output, member.name);
      output += "\"/>\r\n";
      continue;
    }
    // A single element carries the member's name itself; from two up, the name goes on the array
    // and its elements have none.
    const bool array = count > 1;
    if (array) {
      AppendTabs(output, level);
      output += "<array name=\"";
      AppendMemberName(output, member.name);
      output += FormatText("\" type=\"%s\" count=\"%i\">\r\n", typeText.c_str(), int(count));
    }
    // Has to precede the loop, which would otherwise run as often as a damaged count says. 1000
    // elements pass and 1001 fail.
    if (count > kMaxElementCount) {
      data.diagnostics->Error("Count too high during XFS conversion.\n");
      return false;
    }
    const int elementLevel = array ? level + 1 : level;
    for (uint32_t i = 0; i < count; ++i) {
      AppendTabs(output, elementLevel);
      output += '<';
      output += typeText;
      output += ' ';
      if (!array) {
        output += "name=\"";
        AppendMemberName(output, member.name);
        output += "\" ";
      }
      if (!WriteElement(output, data, position, member, elementLevel)) return false;
    }
    if (array) {
      AppendTabs(output, level);
      output += "</array>\r\n";
    }
  }
  return true;
}

bool ReadXfsDefinitions(XfsDocument& document) {
  ByteReader reader(document.data, document.length);
  reader.Skip(4);
  XfsHeader& header = document.header;
  header.version = reader.U16();
  if (reader.Failed()) return ReportOutOfRange(document);
  if (header.version != 6 && header.version != 15 && header.version != 265) {
    document.diagnostics->Error("Unrecognized XFS version %i in file %s\n", int(header.version), document.name.c_str());
    return false;
  }
  header.type = reader.U16();
  if (header.version != 6) header.int1 = reader.U32();
  if (header.version == 15) header.int2 = reader.U32();
  header.structCount = reader.U32();
  header.dataStart = reader.U32();
  // Comes to 16 bytes for version 6, 20 for 265 and 24 for 15. The offsets of definitions, names
  // and data count from this position, not from the start of the file.
  document.headerSize = uint32_t(reader.Position());
  // The table has four bytes per struct. Multiplying in 64 bits keeps a count of 0x40000000 from
  // wrapping to 0, and checking first keeps a damaged count from sizing the vector.
  if (reader.Failed() || uint64_t(header.structCount) * 4 > reader.Remaining()) return ReportOutOfRange(document);

  // In a sound file every member record has its own 24 bytes; definitions that share
  // bytes are damage and could multiply the work without bound.
  uint64_t memberBudget = document.length / kXfsMemberDefSize;
  document.structs.resize(header.structCount);
  // The outer reader steps through the offset table while a second one follows each offset, so
  // definitions may lie in any order.
  for (XfsStructDef& def : document.structs) {
    ByteReader definition(document.data, document.length);
    SeekAbsolute(definition, uint64_t(document.headerSize) + reader.U32());
    def.hash = definition.U32();
    if (header.version == 265) def.int1 = definition.U32();
    const uint32_t memberCount = definition.U32();
    if (definition.Failed() || uint64_t(memberCount) * kXfsMemberDefSize > definition.Remaining() ||
        memberCount > memberBudget)
      return ReportOutOfRange(document);
    // Cannot go below zero after the check above. A 2400-byte file has a budget of 100 members: a
    // first struct with 60 leaves 40, and a second with 60 is refused.
    memberBudget -= memberCount;
    def.members.resize(memberCount);
    // The reads below add up to the 24 bytes of a record and must keep this order. Room for all
    // records was checked above; only the name, which lies elsewhere, needs its own check.
    for (XfsMemberDef& member : def.members) {
      const uint32_t nameOffset = definition.U32();
      member.type = definition.U8();
      member.unknown = definition.U8();
      member.size = definition.U32();
      member.int1 = definition.U32();
      member.int2 = definition.U32();
      member.int3 = definition.U32();
      member.short1 = definition.U16();
      ByteReader name(document.data, document.length);
      SeekAbsolute(name, uint64_t(document.headerSize) + nameOffset);
      member.name = name.CString(kMaxMemberNameLength + 1);
      if (name.Failed()) return ReportOutOfRange(document);
    }
  }
  return !reader.Failed() || ReportOutOfRange(document);
}

std::string FormatXfsDump(const XfsDocument& document) {
  const XfsHeader& header = document.header;
  std::string dump = FormatText("XFS (v%i)\r\n", 1);
  dump += FormatText("version = %u\r\n", unsigned(header.version));
  dump += FormatText("type = %u\r\n", unsigned(header.type));
  dump += FormatText("int1 = %i\r\n", int32_t(header.int1));
  if (header.int2) dump += FormatText("int2 = %i\r\n", int32_t(header.int2));
  dump += FormatText("structCount = %i\r\n", int32_t(header.structCount));
  // The header's dataStart is relative to the end of the header, while the dump gives the position
  // in the file: 200 in a version 6 file is written as 216.
  dump += FormatText("startOffset = %i\r\n", int32_t(header.dataStart + document.headerSize));
  for (std::size_t i = 0; i < document.structs.size(); ++i) {
    const XfsStructDef& def = document.structs[i];
    dump += FormatText("\r\n[STRUCT%04i]\r\n", int(i));
    // Signed here but unsigned in the XML: 0xFFFFFFFE is -2 in the dump and 4294967294 there. Both
    // stand for the same 32 bits.
    dump += FormatText("Hash = %i\r\n", int32_t(def.hash));
    if (def.int1) dump += FormatText("int1 = %i\r\n", int32_t(def.int1));
    for (const XfsMemberDef& member : def.members) {
      // Fields end at ";" or the line end, where ReadDumpToken cuts its tokens. Each member needs
      // exactly one Name key, since CountDumpMembers counts those; the fields after Size appear
      // only when nonzero.
      dump += FormatText("Name = %s; Type = %s; unknown = %u; Size = %u", member.name.c_str(),
                         TypeText(member.type).c_str(), unsigned(member.unknown), member.size);
      if (member.int1) dump += FormatText("; int1 = %u", member.int1);
      if (member.int2) dump += FormatText("; int2 = %u", member.int2);
      if (member.int3) dump += FormatText("; int3 = %u", member.int3);
      if (member.short1) dump += FormatText("; short1 = %u", unsigned(member.short1));
      dump += "\r\n";
    }
  }
  return dump;
}

ConversionResult ExportXfsFiles(const ExportInput& input) {
  ConversionResult result = ExportResultFor(input);
  XfsDocument document;
  document.name = input.baseName;
  document.data = input.data;
  document.length = input.size;
  document.diagnostics = &result.diagnostics;
  // Without definitions neither text can be made, so no file is added and the result carries the
  // error.
  if (!ReadXfsDefinitions(document)) return result;

  // Longer paths do not fit the system's path buffers: such a file counts as one that
  // cannot be created.
  const std::string dumpSuffix = "." + input.namePart + kXfsDumpSuffix;
  const std::string xmlSuffix = "." + input.namePart + kXfsXmlSuffix;
  const bool dumpFits = result.PathFor(dumpSuffix).size() <= kMaxPathLength;
  const bool xmlFits = result.PathFor(xmlSuffix).size() <= kMaxPathLength;
  const std::string dump = FormatXfsDump(document);
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
  // The root is an instance of the first struct, and the import rejects an XML whose root has
  // another hash.
  xml += FormatText("<class name=\"XFS\" type=\"%u\">\r\n", document.structs.empty() ? 0u : document.structs[0].hash);
  // The eight bytes skipped at the start of the data are two 16-bit words and a 32-bit size, as
  // ReadXfsXml writes them.
  ByteReader reader(input.data, input.size);
  // The root's instance header is skipped unread.
  SeekAbsolute(reader, uint64_t(document.headerSize) + document.header.dataStart + 8);
  // The members start at level 1, one tab inside the root element written above.
  const bool converted = reader.Failed() ? ReportOutOfRange(document) : WriteXfsMembers(xml, document, reader, 0, 1);
  xml += "</class>\r\n";

  // Does not depend on converted: the definitions were read in full even when the values could not
  // be.
  if (dumpFits) {
    result.Add(dumpSuffix, std::vector<uint8_t>(dump.begin(), dump.end()), WrittenLine::None, {});
    // Applies to the entry just added, so it must be set before the XML is added.
    result.files.back().optional = true;
  }
  // The conversion has run all the same, so its errors are in the diagnostics even when no XML is
  // added.
  if (!xmlFits) return result;
  result.Add(xmlSuffix, std::vector<uint8_t>(xml.begin(), xml.end()), WrittenLine::Log, {});
  // An XML from an earlier export would no longer match the file.
  result.files.back().stale = !converted;
  return result;
}
