#include "convert/xfs_import.h"

#include <cstring>
#include <functional>
#include <string_view>

#include "common/fs.h"
#include "common/portability.h"
#include "common/settings.h"
#include "convert/number_text.h"
#include "convert/xfs_dump_reader.h"
#include "convert/xfs_file_writer.h"
#include "convert/xml_text.h"

namespace {

// The one error line of an import that stops at something in the XML.
bool ReportXmlProblem(const XfsImport& import, const std::string& problem) {
  import.diagnostics->Add("Error: %s.xml %s. %s is left as it was.\n", import.path.c_str(), problem.c_str(),
                          import.path.c_str());
  return false;
}

// The same for something found at a line of the XML.
bool ReportXmlLineProblem(const XfsImport& import, std::size_t line, const std::string& problem) {
  import.diagnostics->Add("Error: %s.xml line %zu: %s.\n", import.path.c_str(), line, problem.c_str());
  return false;
}

bool ReportReaderProblem(const XfsImport& import) {
  return ReportXmlLineProblem(import, import.xml.tag.line, import.xml.problem);
}

// Reads the next element; false, after the reader's problem if it had one, when there is none.
bool NextElement(XfsImport& import, const std::function<bool()>& ranOut) {
  if (ReadXmlElement(import.xml)) return true;
  return import.xml.problem.empty() ? ranOut() : ReportReaderProblem(import);
}

// Where a value sits, for the message about it: the member and, where the element has
// several values, the attribute.
struct ValuePlace {
  std::string member;
  std::string attribute;  // empty when the element has one value
};

bool ReportBadValue(const XfsImport& import, const std::string& text, const std::string& typeName,
                    const ValuePlace& place) {
  const bool an = typeName[0] == 's' || typeName[0] == 'f' || typeName[0] == 'e';
  std::string where = "member " + place.member;
  if (!place.attribute.empty()) where += ", attribute " + place.attribute;
  return ReportXmlLineProblem(import, import.xml.tag.line,
                              "\"" + text + "\" is not " + (an ? "an " : "a ") + typeName + " (" + where + ")");
}

std::string IntegerTypeName(bool isSigned, int width) {
  std::string name(1, isSigned ? 's' : 'u');
  name += std::to_string(width * 8);
  return name;
}

bool ParseIntegerValue(const XfsImport& import, const std::string& text, const XfsElementLayout& layout,
                       const ValuePlace& place, uint64_t& bits) {
  const bool isSigned = layout.kind == XfsValueKind::Signed;
  // A value read back as signed though written unsigned may be either.
  const IntegerRange range =
      isSigned || !layout.parsedSigned ? IntegerRangeOf(layout.width, isSigned, true) : BitsRangeOf(layout.width, true);
  return ParseWholeInteger(text, range, bits) ||
         ReportBadValue(import, text, IntegerTypeName(isSigned, layout.width), place);
}

void AppendInteger(ByteWriter& out, uint64_t value, int width) {
  switch (width) {
    case 1:
      out.U8(uint8_t(value));
      break;
    case 2:
      out.U16(uint16_t(value));
      break;
    case 4:
      out.U32(uint32_t(value));
      break;
    default:
      out.U64(value);
  }
}

void AppendFloat(ByteWriter& out, double value, int width) {
  if (width == 4) {
    out.F32(NarrowToFloat(value));
    return;
  }
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  out.U64(bits);
}

bool ParseBool(const std::string& text, uint8_t& value) {
  if (EqualsNoCase(text, "false") || text == "0") {
    value = 0;
    return true;
  }
  if (EqualsNoCase(text, "true") || text == "1") {
    value = 1;
    return true;
  }
  return false;
}

// The struct hash of a class element or of the root.
bool ParseHash(const XfsImport& import, const std::string& text, const ValuePlace& place, uint32_t& hash) {
  uint64_t bits = 0;
  if (!ParseWholeInteger(text, IntegerRangeOf(4, false, true), bits)) return ReportBadValue(import, text, "u32", place);
  hash = uint32_t(bits);
  return true;
}

// A class or classref element: a null reference, or an instance header and the nested members.
bool AppendReference(XfsImport& import, const std::string& value, const ValuePlace& place) {
  ByteWriter& out = import.data;
  uint32_t hash = 0;
  if (!ParseHash(import, value, place, hash)) return false;
  if (hash == 0) {
    out.U16(kXfsNullReference);
    out.U16(0);
    return true;
  }
  const int target = FindStructByHash(import, value);
  if (target == kNoStruct)
    return ReportXmlLineProblem(import, import.xml.tag.line,
                                "hash " + value + " names no struct of the dump (member " + place.member + ")");
  out.U16(uint16_t(target * 2 + 1));
  out.U16(++import.instanceCounter);
  if (import.structs[std::size_t(target)].members.empty()) {
    out.U32(4);
    return true;
  }
  const std::size_t sizePosition = out.Size();
  out.U32(0);
  uint32_t nested = 0;
  if (!BuildXfsInstance(import, uint32_t(target), nested)) return false;
  out.PatchU32(sizePosition, nested + 4);
  return true;
}

// The name of a layout's value attribute.
std::string ValueAttributeName(const XfsElementLayout& layout, int index) {
  if (layout.attributeNames) return layout.attributeNames[index];
  std::string name(1, 'f');
  name += std::to_string(index + 1);
  return name;
}

// A string element carries its text in "value", or its bytes in hexadecimal in "bytes".
bool AppendString(XfsImport& import, const XmlTag& tag, const ValuePlace& place) {
  const std::string* value = tag.Find("value");
  const std::string* hex = tag.Find("bytes");
  std::string bytes;
  if (value && hex)
    return ReportXmlLineProblem(import, tag.line, "member " + place.member + " has both a value and bytes");
  if (hex && !DecodeHexBytes(*hex, bytes))
    return ReportXmlLineProblem(import, tag.line,
                                "\"" + *hex + "\" is not bytes in hexadecimal (member " + place.member + ")");
  const std::string& text = hex ? bytes : *value;
  // The stored string ends at its first NUL, as a reader of the file will take it.
  import.data.Bytes(text.c_str(), std::strlen(text.c_str()) + 1);
  return true;
}

// Whether an attribute of this name belongs on an element of the layout.
bool IsLayoutAttribute(const XfsElementLayout& layout, const std::string& name) {
  if (EqualsNoCase(name, "name")) return true;
  if (layout.kind == XfsValueKind::String && EqualsNoCase(name, "bytes")) return true;
  for (int i = 0; i < layout.valueCount; ++i)
    if (EqualsNoCase(name, ValueAttributeName(layout, i))) return true;
  return false;
}

// Encodes the current element, one value of the member.
bool AppendElement(XfsImport& import, const XfsMemberDef& member) {
  const XmlTag& tag = import.xml.tag;
  const XfsElementLayout* layout = FindXfsElementLayout(member.type);
  if (!layout) {
    import.diagnostics->Add("Error: Unsupported XFS variable type \"%s\" when making file %s\n",
                            XfsTypeName(member.type), import.path.c_str());
    return false;
  }
  for (const auto& [name, value] : tag.attributes)
    if (!IsLayoutAttribute(*layout, name))
      return ReportXmlLineProblem(import, tag.line, "attribute \"" + name + "\" does not belong to <" + tag.name + ">");
  const bool stringBytes = layout->kind == XfsValueKind::String && tag.Find("bytes");
  const int required = layout->valueCount - (layout->lastIsOptional ? 1 : 0);
  for (int i = 0; i < required && !stringBytes; ++i)
    if (!tag.Find(ValueAttributeName(*layout, i))) {
      import.diagnostics->Add("Error: XML key value count wrong.\n");
      return false;
    }
  ValuePlace place{member.name, {}};
  ByteWriter& out = import.data;
  switch (layout->kind) {
    case XfsValueKind::Reference:
      return AppendReference(import, *tag.Find("type"), place);
    case XfsValueKind::Bool: {
      uint8_t value = 0;
      if (!ParseBool(*tag.Find("value"), value)) return ReportBadValue(import, *tag.Find("value"), "bool", place);
      out.U8(value);
      return true;
    }
    case XfsValueKind::String:
      return AppendString(import, tag, place);
    case XfsValueKind::Float:
    case XfsValueKind::Unsigned:
    case XfsValueKind::Signed:
      break;
  }
  for (int i = 0; i < layout->valueCount; ++i) {
    const std::string name = ValueAttributeName(*layout, i);
    const std::string* text = tag.Find(name);
    if (layout->valueCount > 1) place.attribute = name;
    if (layout->kind == XfsValueKind::Float) {
      double value = 0.0;
      if (text && !ParseWholeFloat(*text, layout->width, value))
        return ReportBadValue(import, *text, layout->width == 4 ? "f32" : "f64", place);
      AppendFloat(out, value, layout->width);
      continue;
    }
    uint64_t bits = 0;
    if (!ParseIntegerValue(import, *text, *layout, place, bits)) return false;
    AppendInteger(out, bits, layout->width);
  }
  return true;
}

// An element holds a value unless it has no attribute but its name.
bool HoldsValue(const XmlTag& tag) {
  for (const auto& attribute : tag.attributes)
    if (!EqualsNoCase(attribute.first, "name")) return true;
  return false;
}

// The member's element count, from an array element's count or the element's form.
bool ReadElementCount(const XfsImport& import, const XmlTag& tag, const XfsMemberDef& member, int32_t& count) {
  if (!EqualsNoCase(tag.name, "array")) {
    count = HoldsValue(tag) ? 1 : 0;
    return true;
  }
  const std::string* text = tag.Find("count");
  if (!text) {
    import.diagnostics->Add("Error: XML key value count wrong.\n");
    return false;
  }
  uint64_t bits = 0;
  // A negative count would be stored as a huge one with no elements behind it.
  if (!ParseWholeInteger(*text, {0, INT32_MAX, true}, bits))
    return ReportBadValue(import, *text, "element count", {member.name, "count"});
  count = int32_t(bits);
  return true;
}

bool ReportElementsRunOut(const XfsImport& import, const XfsMemberDef& member) {
  return ReportXmlProblem(import, "ends before the element of member \"" + member.name + "\"");
}

// An element named for a type the member does not have.
bool CheckElementType(const XfsImport& import, const XfsMemberDef& member) {
  const XmlTag& tag = import.xml.tag;
  const char* typeName = XfsTypeName(member.type);
  if (EqualsNoCase(tag.name, typeName)) return true;
  if (FindXfsTypeByName(tag.name) < 0)
    return ReportXmlLineProblem(import, tag.line, "<" + tag.name + "> is not an element of XFS data");
  return ReportXmlLineProblem(
      import, tag.line, "<" + tag.name + "> stands where member " + member.name + " of type " + typeName + " belongs");
}

bool BuildMember(XfsImport& import, const XfsMemberDef& member) {
  const auto ranOut = [&] { return ReportElementsRunOut(import, member); };
  if (!NextElement(import, ranOut)) return false;
  const bool array = EqualsNoCase(import.xml.tag.name, "array");
  if (!array && !CheckElementType(import, member)) return false;
  int32_t count = 0;
  if (!ReadElementCount(import, import.xml.tag, member, count)) return false;
  import.data.U32(uint32_t(count));
  for (int32_t i = 0; i < count; ++i) {
    if (array && (!NextElement(import, ranOut) || !CheckElementType(import, member))) return false;
    if (!AppendElement(import, member)) return false;
  }
  return true;
}

}  // namespace

void IndexStructHashes(XfsImport& import) {
  import.firstStructWithHash.clear();
  for (std::size_t i = 0; i < import.structs.size(); ++i)
    import.firstStructWithHash.try_emplace(import.structs[i].hash, int(i));
}

int FindStructByHash(const XfsImport& import, const std::string& text) {
  uint64_t hash = 0;
  if (!ParseWholeInteger(text, IntegerRangeOf(4, false, true), hash)) return kNoStruct;
  const auto found = import.firstStructWithHash.find(uint32_t(hash));
  return found == import.firstStructWithHash.end() ? kNoStruct : found->second;
}

bool BuildXfsInstance(XfsImport& import, uint32_t structIndex, uint32_t& appendedBytes) {
  if (import.depth >= kMaxXfsNesting) {
    import.diagnostics->Add("Error: XFS data nested deeper than %i levels in %s\n", kMaxXfsNesting,
                            import.path.c_str());
    return false;
  }
  const std::size_t start = import.data.Size();
  ++import.depth;
  bool built = true;
  for (const XfsMemberDef& member : import.structs[structIndex].members)
    if (!(built = BuildMember(import, member))) break;
  --import.depth;
  appendedBytes = uint32_t(import.data.Size() - start);
  return built;
}

bool ReadXfsXml(XfsImport& import) {
  XfsXmlText& xml = import.xml;
  if (!NextElement(import, [&] { return ReportXmlProblem(import, "has no root element"); })) return false;
  const std::string* type = xml.tag.Find("type");
  if (!EqualsNoCase(xml.tag.name, "class") || !type)
    return ReportXmlLineProblem(import, xml.tag.line,
                                "<" + xml.tag.name + "> stands where the root <class> with its type belongs");
  uint32_t hash = 0;
  if (!ParseHash(import, *type, {"XFS", {}}, hash)) return false;
  if (FindStructByHash(import, *type) != 0)
    return ReportXmlLineProblem(import, xml.tag.line,
                                "the root's hash " + *type + " is not the first struct's of the dump");

  import.data.U16(1);
  import.data.U16(0);
  import.data.U32(0);
  import.instanceCounter = 0;
  uint32_t appended = 0;
  if (!BuildXfsInstance(import, 0, appended)) return false;
  import.data.PatchU32(4, appended + 4);
  return true;
}

ConversionResult ImportXfsTexts(const ImportInput& input) {
  const std::string& path = input.resourcePath;
  const ImportedFile& xmlFile = input.files[0];
  const ImportedFile& dumpFile = input.files[1];
  ConversionResult result;
  if (!xmlFile.present || !dumpFile.present) {
    // Neither: the file was never exported. One alone cannot rebuild it.
    if (xmlFile.present || dumpFile.present)
      result.diagnostics.Add("Error: Found %s but not %s, which the rebuild of %s needs too. It is left as it was.\n",
                             (xmlFile.present ? xmlFile : dumpFile).path.c_str(),
                             (xmlFile.present ? dumpFile : xmlFile).path.c_str(), path.c_str());
    return result;
  }

  XfsImport import;
  import.path = path;
  import.diagnostics = &result.diagnostics;
  const std::string_view dump(reinterpret_cast<const char*>(dumpFile.bytes.data()), dumpFile.bytes.size());
  if (!ReadXfsDump(dump, dumpFile.path, import.header, import.structs, result.diagnostics)) return result;
  IndexStructHashes(import);

  import.xml.text = std::string_view(reinterpret_cast<const char*>(xmlFile.bytes.data()), xmlFile.bytes.size());
  if (!ReadXfsXml(import)) return result;

  bool unfamiliarVersion = false;
  result.Replace(path, AssembleXfsFile(import.header, import.structs, import.data.Data(), unfamiliarVersion),
                 "Error: Could not open %s for writing.\n");
  if (unfamiliarVersion) result.whenWritten.Add("Warning: Unfamiliar XFS version. Assuming v15 size.\n");
  result.whenWritten.Add("Recreated %s from text file.\n", path.c_str());
  return result;
}

std::vector<std::string> XfsImportPaths(const std::string&, const std::string& path, const ConvertOptions&) {
  return {path + kXfsXmlSuffix, path + kXfsDumpSuffix};
}

bool ReadXfsImport(const std::string& baseName, ImportInput& input, Diagnostics&) {
  if (input.resourcePath.size() + std::strlen(kXfsXmlSuffix) > kMaxPathLength) return false;
  input.files = ReadImportedFiles(XfsImportPaths(baseName, input.resourcePath, input.options));
  return true;
}
