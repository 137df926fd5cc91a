#include "convert/xfs_xml_reader.h"

#include <algorithm>

#include "convert/xml_text.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t CountUnquotedEquals(std::string_view text) {
  std::size_t count = 0;
  bool quoted = false;
  for (char c : text) {
    if (c == '"')
      quoted = !quoted;
    else if (c == '=' && !quoted)
      ++count;
  }
  return count;
}

// Attribute values are the text between the next two double quotes, entities decoded.
void ReadAttributes(std::string_view text, std::size_t at, XmlTag& tag) {
  const std::size_t count = CountUnquotedEquals(text.substr(at));
  for (std::size_t i = 0; i < count; ++i) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    std::size_t nameEnd = at;
    while (nameEnd < text.size() && !IsBlank(text[nameEnd]) && text[nameEnd] != '=') ++nameEnd;
    std::string name(text.substr(at, nameEnd - at));
    std::string value;
    const std::size_t open = text.find('"', nameEnd);
    const std::size_t close = open == std::string_view::npos ? open : text.find('"', open + 1);
    tag.valueOpens.push_back(open);
    if (close == std::string_view::npos) {
      at = text.size();
    } else {
      value = DecodeXmlEntities(text.substr(open + 1, close - open - 1));
      at = std::min(close + 2, text.size());  // past the quote and the character after it
    }
    tag.attributes.emplace_back(std::move(name), std::move(value));
  }
}

// The ">" that ends the tag opening at open. A comment ends at its first ">"; any other
// tag at the first one outside double quotes, so that a value may hold one.
std::size_t FindTagEnd(std::string_view text, std::size_t open) {
  if (text.substr(open + 1).starts_with("!--")) return text.find('>', open + 1);
  bool quoted = false;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '"')
      quoted = !quoted;
    else if (text[i] == '>' && !quoted)
      return i;
  }
  return std::string_view::npos;
}

}  // namespace

bool ReadXmlTag(XfsXmlText& xml) {
  XmlTag& tag = xml.tag;
  tag.name.clear();
  tag.attributes.clear();
  tag.valueOpens.clear();
  tag.body = {};
  tag.ignored = false;
  const std::size_t open = xml.text.find('<', xml.position);
  const std::size_t close = open == std::string_view::npos ? open : FindTagEnd(xml.text, open);
  if (close == std::string_view::npos) {
    xml.position = xml.text.size();
    return false;
  }
  xml.position = close + 1;
  const std::string_view body = xml.text.substr(open + 1, close - open - 1);
  tag.body = body;
  if (body.starts_with("!--") || body.starts_with("?") || body.starts_with("/")) {
    tag.ignored = true;
    return true;
  }
  std::size_t nameEnd = 0;
  while (nameEnd < body.size() && !IsBlank(body[nameEnd])) ++nameEnd;
  std::string_view name = body.substr(0, nameEnd);
  // An element with no blank after its name may end in the self-closing mark.
  if (nameEnd == body.size() && name.ends_with('/')) name.remove_suffix(1);
  tag.name.assign(name);
  ReadAttributes(body, nameEnd, tag);
  return true;
}

std::string ValueToLastQuote(const XmlTag& tag, std::size_t index) {
  const std::size_t open = tag.valueOpens[index];
  const std::size_t last = tag.body.rfind('"');
  if (open == std::string_view::npos || last == std::string_view::npos || last <= open)
    return tag.attributes[index].second;
  return DecodeXmlEntities(tag.body.substr(open + 1, last - open - 1));
}

bool ReadXmlElement(XfsXmlText& xml) {
  while (ReadXmlTag(xml))
    if (!xml.tag.ignored) return true;
  return false;
}
