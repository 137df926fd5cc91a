#include "convert/xfs_import.h"

#include <cstring>
#include <string_view>

#include "common/fs.h"
#include "common/portability.h"
#include "common/settings.h"
#include "convert/xfs_dump_reader.h"
#include "convert/xfs_file_writer.h"
#include "convert/xfs_number_text.h"

namespace {

const std::string& AttributeValue(const XmlTag& tag, std::size_t index) { return tag.attributes[index].second; }

// The one error line of an import that stops at something in the XML.
bool ReportXmlProblem(const XfsImport& import, const std::string& problem) {
  import.diagnostics->Add("Error: %s.xml %s. %s is left as it was.\n", import.path.c_str(), problem.c_str(),
                          import.path.c_str());
  return false;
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

uint64_t ParseInteger(const std::string& text, bool isSigned, int width) {
  if (width == 8) return isSigned ? uint64_t(ParseSigned64(text)) : ParseUnsigned64(text);
  return isSigned ? uint64_t(int64_t(ParseSigned32(text))) : ParseUnsigned32(text);
}

void AppendFloat(ByteWriter& out, double value, int width) {
  if (width == 4) {
    out.F32(float(value));
    return;
  }
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  out.U64(bits);
}

uint8_t ParseBool(const std::string& text) {
  if (EqualsNoCase(text, "false")) return 0;
  if (EqualsNoCase(text, "true")) return 1;
  return ParseSigned32(text) == 1 ? 1 : 0;
}

// A class or classref element: a null reference, or an instance header and the nested members.
bool AppendReference(XfsImport& import, const std::string& value) {
  ByteWriter& out = import.data;
  if (ParseUnsigned32(value) == 0) {
    out.U16(kXfsNullReference);
    out.U16(0);
    return true;
  }
  const int target = FindStructByHash(import, value);
  if (target == kNoStruct)
    return ReportXmlProblem(import, "refers to a struct of hash " + value + ", which its dump lacks");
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

// Encodes one element whose value attributes start at position first.
bool AppendElement(XfsImport& import, const XfsMemberDef& member, std::size_t first) {
  const XmlTag& tag = import.xml.tag;
  const XfsElementLayout* layout = FindXfsElementLayout(member.type);
  if (!layout) {
    import.diagnostics->Add("Error: Unsupported XFS variable type \"%s\" when making file %s\n",
                            XfsTypeName(member.type), import.path.c_str());
    return false;
  }
  const std::size_t required = layout->valueCount - (layout->lastIsOptional ? 1 : 0);
  if (tag.attributes.size() < first + required) {
    import.diagnostics->Add("Error: XML key value count wrong.\n");
    return false;
  }
  ByteWriter& out = import.data;
  switch (layout->kind) {
    case XfsValueKind::Reference:
      return AppendReference(import, AttributeValue(tag, first));
    case XfsValueKind::Bool:
      out.U8(ParseBool(AttributeValue(tag, first)));
      return true;
    case XfsValueKind::String: {
      // The stored string ends at its first NUL, as a reader of the file will take it.
      const std::string text = ValueToLastQuote(tag, first);
      out.Bytes(text.c_str(), std::strlen(text.c_str()) + 1);
      return true;
    }
    case XfsValueKind::Float:
      for (std::size_t i = 0; i < layout->valueCount; ++i) {
        const bool present = first + i < tag.attributes.size();
        AppendFloat(out, present ? ParseFloat(AttributeValue(tag, first + i)) : 0.0, layout->width);
      }
      return true;
    case XfsValueKind::Unsigned:
    case XfsValueKind::Signed:
      for (std::size_t i = 0; i < layout->valueCount; ++i)
        AppendInteger(out, ParseInteger(AttributeValue(tag, first + i), layout->parsedSigned, layout->width),
                      layout->width);
      return true;
  }
  return false;
}

bool IsCountZeroElement(const XmlTag& tag) {
  return tag.attributes.size() == 1 && EqualsNoCase(tag.attributes[0].first, "name");
}

// The member's element count, from an array element's third attribute or the element's form.
bool ReadElementCount(const XfsImport& import, const XmlTag& tag, int32_t& count) {
  if (EqualsNoCase(tag.name, "array")) {
    if (tag.attributes.size() < 3) {
      import.diagnostics->Add("Error: XML key value count wrong.\n");
      return false;
    }
    count = ParseSigned32(AttributeValue(tag, 2));
    // A negative count would be stored as a huge one with no elements behind it.
    return count >= 0 || ReportXmlProblem(import, "has an array of " + AttributeValue(tag, 2) + " elements");
  }
  count = IsCountZeroElement(tag) ? 0 : 1;
  return true;
}

bool ReportElementsRunOut(const XfsImport& import, const XfsMemberDef& member) {
  return ReportXmlProblem(import, "ends before the element of member \"" + member.name + "\"");
}

bool BuildMember(XfsImport& import, const XfsMemberDef& member) {
  if (!ReadXmlElement(import.xml)) return ReportElementsRunOut(import, member);
  int32_t count = 0;
  if (!ReadElementCount(import, import.xml.tag, count)) return false;
  const bool array = EqualsNoCase(import.xml.tag.name, "array");
  import.data.U32(uint32_t(count));
  const char* typeName = XfsTypeName(member.type);
  for (int32_t i = 0; i < count; ++i) {
    if (array && !ReadXmlElement(import.xml)) return ReportElementsRunOut(import, member);
    if (!EqualsNoCase(import.xml.tag.name, typeName))
      return ReportXmlProblem(import, "has a \"" + import.xml.tag.name + "\" element where member \"" + member.name +
                                          "\" of type " + typeName + " belongs");
    if (!AppendElement(import, member, array ? 0 : 1)) return false;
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
  const auto found = import.firstStructWithHash.find(ParseUnsigned32(text));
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
  do {
    if (!ReadXmlElement(xml)) return ReportXmlProblem(import, "has no root element");
  } while (xml.tag.attributes.size() != 2);
  if (FindStructByHash(import, AttributeValue(xml.tag, 1)) != 0)
    return ReportXmlProblem(
        import, "has a root element of hash " + AttributeValue(xml.tag, 1) + ", not the first struct's of its dump");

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
