#include "convert/xfs_import.h"

#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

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
  import.diagnostics->Error("%s.xml %s. %s is left as it was.\n", import.path.c_str(), problem.c_str(),
                            import.path.c_str());
  return false;
}

// The same for something found at a line of the XML.
bool ReportXmlLineProblem(const XfsImport& import, std::size_t line, const std::string& problem) {
  import.diagnostics->Error("%s.xml line %zu: %s.\n", import.path.c_str(), line, problem.c_str());
  return false;
}

bool ReportReaderProblem(const XfsImport& import) {
  return ReportXmlLineProblem(import, import.xml.tag.line, import.xml.problem);
}

// Reads the next start, empty or end tag; false, after the reader's problem if it had one,
// when there is none.
bool NextElement(XfsImport& import, const std::function<bool()>& ranOut) {
  if (ReadElementTag(import.xml)) return true;
  return import.xml.problem.empty() ? ranOut() : ReportReaderProblem(import);
}

// An element whose content is being read.
struct OpenElement {
  std::string name;  // as its start tag has it, which its end tag must repeat
  std::size_t line = 0;
  bool empty = false;  // written as <name .../>: it holds nothing and has no end tag
  std::string owner;   // what it belongs to, for messages: "member g" or "the root"
};

OpenElement Opened(const XmlTag& tag, std::string owner) {
  return {tag.name, tag.line, tag.kind == XmlTagKind::Empty, std::move(owner)};
}

std::string Describe(const OpenElement& element) { return "<" + element.name + "> of " + element.owner; }

std::string ClosingOf(const OpenElement& element) { return "the closing </" + element.name + "> of " + element.owner; }

// A tag as messages name it: "<u32>" or "</class>".
std::string TagText(const XmlTag& tag) { return (tag.kind == XmlTagKind::End ? "</" : "<") + tag.name + ">"; }

// The current tag stands where the element's end tag belongs.
bool ReportNotClosing(const XfsImport& import, const OpenElement& element) {
  const XmlTag& tag = import.xml.tag;
  return ReportXmlLineProblem(import, tag.line, TagText(tag) + " stands where " + ClosingOf(element) + " belongs");
}

enum class Content { Element, Ended, Failed };

// Reads the next element inside parent: Ended at parent's end tag, and at once when parent
// is empty.
Content NextInside(XfsImport& import, const OpenElement& parent, const std::function<bool()>& ranOut) {
  if (parent.empty) return Content::Ended;
  if (!NextElement(import, ranOut)) return Content::Failed;
  const XmlTag& tag = import.xml.tag;
  if (tag.kind != XmlTagKind::End) return Content::Element;
  if (tag.name == parent.name) return Content::Ended;
  ReportNotClosing(import, parent);
  return Content::Failed;
}

// Where the content of parent ended: its end tag, or its own tag when it is empty.
std::size_t EndLine(const XfsImport& import, const OpenElement& parent) {
  return parent.empty ? parent.line : import.xml.tag.line;
}

// Reads the end tag of an element whose content has been read.
bool ReadEnd(XfsImport& import, const OpenElement& element) {
  if (element.empty) return true;
  const auto ranOut = [&] {
    return ReportXmlLineProblem(import, element.line, Describe(element) + " has no closing </" + element.name + ">");
  };
  if (!NextElement(import, ranOut)) return false;
  const XmlTag& tag = import.xml.tag;
  return (tag.kind == XmlTagKind::End && tag.name == element.name) || ReportNotClosing(import, element);
}

bool BuildInstance(XfsImport& import, uint32_t structIndex, const OpenElement& element, uint32_t& appendedBytes);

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

// Keeps the low bytes of value, so a sign-extended -1 becomes 0xFF at width 1 and 300 becomes 44.
// Widths other than 1, 2 and 4 are written as 8 bytes.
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
bool AppendReference(XfsImport& import, const std::string& value, const ValuePlace& place, const OpenElement& element) {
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
  if (!BuildInstance(import, uint32_t(target), element, nested)) return false;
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

// Encodes the current element, one value of the member; a reference with the members its
// content holds.
bool AppendValue(XfsImport& import, const XfsMemberDef& member, const OpenElement& element) {
  const XmlTag& tag = import.xml.tag;
  const XfsElementLayout* layout = FindXfsElementLayout(member.type);
  if (!layout) {
    import.diagnostics->Error("Unsupported XFS variable type \"%s\" when making file %s\n", XfsTypeName(member.type),
                              import.path.c_str());
    return false;
  }
  for (const auto& [name, value] : tag.attributes)
    if (!IsLayoutAttribute(*layout, name))
      return ReportXmlLineProblem(import, tag.line, "attribute \"" + name + "\" does not belong to <" + tag.name + ">");
  const bool stringBytes = layout->kind == XfsValueKind::String && tag.Find("bytes");
  const int required = layout->valueCount - (layout->lastIsOptional ? 1 : 0);
  for (int i = 0; i < required && !stringBytes; ++i)
    if (!tag.Find(ValueAttributeName(*layout, i))) {
      import.diagnostics->Error("XML key value count wrong.\n");
      return false;
    }
  ValuePlace place{member.name, {}};
  ByteWriter& out = import.data;
  switch (layout->kind) {
    case XfsValueKind::Reference:
      return AppendReference(import, *tag.Find("type"), place, element);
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

// Encodes the current element and reads its end tag.
bool AppendElement(XfsImport& import, const XfsMemberDef& member, const std::string& owner) {
  const OpenElement element = Opened(import.xml.tag, owner);
  return AppendValue(import, member, element) && ReadEnd(import, element);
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
    import.diagnostics->Error("XML key value count wrong.\n");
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

// The member's element, or its array and the elements the array's count gives, from the
// content of parent.
bool BuildMember(XfsImport& import, const XfsMemberDef& member, const OpenElement& parent) {
  const auto ranOut = [&] { return ReportElementsRunOut(import, member); };
  switch (NextInside(import, parent, ranOut)) {
    case Content::Failed:
      return false;
    case Content::Ended:
      return ReportXmlLineProblem(import, EndLine(import, parent),
                                  Describe(parent) + " ends before the element of member " + member.name);
    case Content::Element:
      break;
  }
  const XmlTag& tag = import.xml.tag;
  const bool array = EqualsNoCase(tag.name, "array");
  if (!array && !CheckElementType(import, member)) return false;
  int32_t count = 0;
  if (!ReadElementCount(import, tag, member, count)) return false;
  import.data.U32(uint32_t(count));
  const std::string owner = "member " + member.name;
  if (!array) return count ? AppendElement(import, member, owner) : ReadEnd(import, Opened(tag, owner));
  const OpenElement list = Opened(tag, owner);
  for (int32_t i = 0; i < count; ++i) {
    switch (NextInside(import, list, ranOut)) {
      case Content::Failed:
        return false;
      case Content::Ended:
        return ReportXmlLineProblem(import, EndLine(import, list),
                                    Describe(list) + " ends after " + std::to_string(i) + " of the " +
                                        std::to_string(count) + " elements its count gives");
      case Content::Element:
        break;
    }
    if (!CheckElementType(import, member) || !AppendElement(import, member, owner)) return false;
  }
  return ReadEnd(import, list);
}

// Appends the member data of one struct from the content of element.
bool BuildInstance(XfsImport& import, uint32_t structIndex, const OpenElement& element, uint32_t& appendedBytes) {
  if (import.depth >= kMaxXfsNesting) {
    import.diagnostics->Error("XFS data nested deeper than %i levels in %s\n", kMaxXfsNesting, import.path.c_str());
    return false;
  }
  const std::size_t start = import.data.Size();
  ++import.depth;
  bool built = true;
  for (const XfsMemberDef& member : import.structs[structIndex].members)
    if (!(built = BuildMember(import, member, element))) break;
  --import.depth;
  appendedBytes = uint32_t(import.data.Size() - start);
  return built;
}

}  // namespace

void IndexStructHashes(XfsImport& import) {
  import.firstStructWithHash.clear();
  // try_emplace leaves an existing entry alone, so of several structs with one hash the lowest
  // index wins.
  for (std::size_t i = 0; i < import.structs.size(); ++i)
    import.firstStructWithHash.try_emplace(import.structs[i].hash, int(i));
}

int FindStructByHash(const XfsImport& import, const std::string& text) {
  uint64_t hash = 0;
  if (!ParseWholeInteger(text, IntegerRangeOf(4, false, true), hash)) return kNoStruct;
  const auto found = import.firstStructWithHash.find(uint32_t(hash));
  return found == import.firstStructWithHash.end() ? kNoStruct : found->second;
}

bool ReadXfsXml(XfsImport& import) {
  XfsXmlText& xml = import.xml;
  if (!NextElement(import, [&] { return ReportXmlProblem(import, "has no root element"); })) return false;
  const OpenElement root = Opened(xml.tag, "the root");
  const std::string* type = xml.tag.Find("type");
  if (!EqualsNoCase(xml.tag.name, "class") || !type || xml.tag.kind == XmlTagKind::End)
    return ReportXmlLineProblem(import, xml.tag.line,
                                TagText(xml.tag) + " stands where the root <class> with its type belongs");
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
  if (!BuildInstance(import, 0, root, appended) || !ReadEnd(import, root)) return false;
  import.data.PatchU32(4, appended + 4);
  if (ReadToEndOfText(xml)) return true;
  if (!xml.problem.empty()) return ReportReaderProblem(import);
  return ReportXmlLineProblem(import, xml.tag.line, "nothing but comments may follow " + ClosingOf(root));
}

ConversionResult ImportXfsTexts(const ImportInput& input) {
  const std::string& path = input.resourcePath;
  const ImportedFile& xmlFile = input.files[0];
  const ImportedFile& dumpFile = input.files[1];
  ConversionResult result;
  if (!xmlFile.present || !dumpFile.present) {
    // Neither: the file was never exported. One alone cannot rebuild it.
    if (xmlFile.present || dumpFile.present)
      result.diagnostics.Error("Found %s but not %s, which the rebuild of %s needs too. It is left as it was.\n",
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
                 "Could not open %s for writing.\n");
  if (unfamiliarVersion) result.whenWritten.Warning("Unfamiliar XFS version. Assuming v15 size.\n");
  result.whenWritten.Add("Recreated %s from text file.\n", path.c_str());
  return result;
}

std::vector<std::string> XfsImportPaths(const std::string&, const std::string& path, const ConvertOptions&) {
  return {path + kXfsXmlSuffix, path + kXfsDumpSuffix};
}

bool ReadXfsImport(const std::string& baseName, ImportInput& input, Diagnostics&) {
  // Both suffixes are 4 characters long, so testing one covers the two paths.
  if (input.resourcePath.size() + std::strlen(kXfsXmlSuffix) > kMaxPathLength) return false;
  input.files = ReadImportedFiles(XfsImportPaths(baseName, input.resourcePath, input.options));
  return true;
}
