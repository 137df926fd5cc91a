#include "convert/xfs_xml_reader.h"

#include "common/portability.h"
#include "convert/xml_text.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void SkipSpaces(std::string_view text, std::size_t& at) {
  while (at < text.size() && IsSpace(text[at])) ++at;
}

// The line of a position; positions only move forward, so lines are counted once.
std::size_t LineOf(XfsXmlText& xml, std::size_t position) {
  for (; xml.lineCountedTo < position; ++xml.lineCountedTo)
    if (xml.text[xml.lineCountedTo] == '\n') ++xml.line;
  return xml.line;
}

bool Fail(XfsXmlText& xml, std::size_t at, std::string problem) {
  xml.tag.line = LineOf(xml, at);
  xml.problem = std::move(problem);
  return false;
}

// Reads the attributes of the element whose name ends at at, up to and past the ">" that
// ends its tag. True at that ">"; false with no problem when the text ends first.
bool ReadAttributes(XfsXmlText& xml, std::size_t at) {
  const std::string_view text = xml.text;
  XmlTag& tag = xml.tag;
  for (;;) {
    SkipSpaces(text, at);
    if (at >= text.size()) return false;
    if (text[at] == '>' || text.substr(at).starts_with("/>")) {
      tag.kind = text[at] == '>' ? XmlTagKind::Start : XmlTagKind::Empty;
      xml.position = at + (text[at] == '>' ? 1 : 2);
      return true;
    }
    const std::size_t nameStart = at;
    while (at < text.size() && !IsSpace(text[at]) && text[at] != '=' && text[at] != '/' && text[at] != '>') ++at;
    const std::string name(text.substr(nameStart, at - nameStart));
    if (at >= text.size()) return false;
    if (name.empty())
      return Fail(xml, at, "<" + tag.name + "> holds a \"" + std::string(1, text[at]) + "\" out of place");
    SkipSpaces(text, at);
    if (at >= text.size()) return false;
    if (text[at] != '=') return Fail(xml, at, "attribute \"" + name + "\" has no value");
    ++at;
    SkipSpaces(text, at);
    if (at >= text.size()) return false;
    if (text[at] != '"' && text[at] != '\'')
      return Fail(xml, at, "the value of attribute \"" + name + "\" does not begin with a quote");
    // A value may not hold a "<": meeting one means the closing quote is missing.
    const std::size_t close = text.find_first_of(std::string{text[at], '<'}, at + 1);
    if (close == std::string_view::npos || text[close] == '<')
      return Fail(xml, at, "the value of attribute \"" + name + "\" has no closing quote");
    std::string value, badReference;
    if (!DecodeXmlValue(text.substr(at + 1, close - at - 1), value, badReference))
      return Fail(xml, at, "\"" + badReference + "\" is neither a character reference nor one of the five entities");
    if (tag.Find(name)) return Fail(xml, nameStart, "attribute \"" + name + "\" appears twice in <" + tag.name + ">");
    tag.attributes.emplace_back(name, std::move(value));
    at = close + 1;
  }
}

// Reads what follows the name of an end tag, which may only be spaces and its ">".
bool ReadEndTagClose(XfsXmlText& xml, std::size_t at) {
  SkipSpaces(xml.text, at);
  if (at >= xml.text.size()) return false;
  if (xml.text[at] != '>')
    return Fail(xml, at, "</" + xml.tag.name + "> holds a \"" + std::string(1, xml.text[at]) + "\" out of place");
  xml.tag.kind = XmlTagKind::End;
  xml.position = at + 1;
  return true;
}

}  // namespace

const std::string* XmlTag::Find(std::string_view attributeName) const {
  for (const auto& [attribute, value] : attributes)
    if (EqualsNoCase(attribute, attributeName)) return &value;
  return nullptr;
}

bool ReadXmlTag(XfsXmlText& xml) {
  XmlTag& tag = xml.tag;
  tag = {};
  const std::string_view text = xml.text;
  const std::size_t open = text.find('<', xml.position);
  xml.position = text.size();
  if (open == std::string_view::npos) return false;
  tag.line = LineOf(xml, open);
  const std::string_view rest = text.substr(open);
  // Comments, declarations and instructions end at their own closing marks; document
  // types at the first ">".
  for (const auto& [opening, closing] :
       {std::pair<std::string_view, std::string_view>{"<!--", "-->"}, {"<?", "?>"}, {"<!", ">"}})
    if (rest.starts_with(opening)) {
      const std::size_t end = text.find(closing, open + opening.size());
      if (end == std::string_view::npos) return false;
      xml.position = end + closing.size();
      return true;
    }
  const bool endTag = rest.starts_with("</");
  const std::size_t nameStart = open + (endTag ? 2 : 1);
  std::size_t nameEnd = nameStart;
  while (nameEnd < text.size() && !IsSpace(text[nameEnd]) && text[nameEnd] != '/' && text[nameEnd] != '>') ++nameEnd;
  tag.name.assign(text.substr(nameStart, nameEnd - nameStart));
  if (tag.name.empty()) return Fail(xml, open, endTag ? "a \"</\" ends no element" : "a \"<\" begins no element");
  return endTag ? ReadEndTagClose(xml, nameEnd) : ReadAttributes(xml, nameEnd);
}

bool ReadElementTag(XfsXmlText& xml) {
  while (ReadXmlTag(xml))
    if (xml.tag.kind != XmlTagKind::Skipped) return true;
  return false;
}

bool ReadToEndOfText(XfsXmlText& xml) {
  for (;;) {
    SkipSpaces(xml.text, xml.position);
    const std::size_t at = xml.position;
    if (at >= xml.text.size()) return true;
    // Text, an element's tag, or a skipped tag cut short.
    if (xml.text[at] != '<' || !ReadXmlTag(xml) || xml.tag.kind != XmlTagKind::Skipped) {
      if (xml.problem.empty()) xml.tag.line = LineOf(xml, at);
      return false;
    }
  }
}
