// A reader for the XML form of XFS data: tags in order, attributes by name with their
// references decoded. Nesting, closing tags and the self-closing mark carry no meaning
// here: the definitions decide which element belongs to which member.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct XmlTag {
  std::string name;
  bool ignored = false;  // a comment, a declaration, a processing instruction or a closing tag
  std::vector<std::pair<std::string, std::string>> attributes;  // in the order written
  std::size_t line = 0;                                         // where the tag begins, from 1

  // The value of the attribute of that name (any case), or nullptr.
  const std::string* Find(std::string_view attributeName) const;
};

struct XfsXmlText {
  std::string_view text;
  std::size_t position = 0;
  XmlTag tag;            // the current tag
  std::string problem;   // why the text stopped being read as XML; empty while it reads
  std::size_t line = 1;  // the line of position
  std::size_t lineCountedTo = 0;
};

// Reads the next tag into xml.tag; false when no further complete tag follows, or, with
// xml.problem set, at a tag that is not XML (a repeated attribute, a value without its
// closing quote, a reference that is none).
bool ReadXmlTag(XfsXmlText& xml);

// Reads tags until one that is not ignored; false when the text runs out first or a tag
// is not XML.
bool ReadXmlElement(XfsXmlText& xml);
