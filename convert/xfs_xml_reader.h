// A lenient reader for the XML form of XFS data: tags in order, attributes by position.
// Nesting, closing tags and the self-closing mark carry no meaning here.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct XmlTag {
  std::string name;
  bool ignored = false;  // a comment, a declaration or a closing tag
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string_view body;                // the text between "<" and ">"
  std::vector<std::size_t> valueOpens;  // where in body each attribute's opening quote is
};

struct XfsXmlText {
  std::string_view text;
  std::size_t position = 0;
  XmlTag tag;  // the current tag
};

// Reads the next tag into xml.tag; false when the text holds no further complete tag.
// Attribute values come with their entities decoded.
bool ReadXmlTag(XfsXmlText& xml);

// A string's value: from the attribute's opening quote to the last quote of the tag, so
// that double quotes inside it, which older exports wrote unescaped, come back.
std::string ValueToLastQuote(const XmlTag& tag, std::size_t index);

// Reads tags until one that is not ignored; false when the text runs out first.
bool ReadXmlElement(XfsXmlText& xml);
