// A reader for the XML form of XFS data: tags in order, each with its kind and its
// attributes by name with their references decoded. The reader does not match end tags to
// start tags: the import does, as it reads each element's content.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class XmlTagKind {
  Start,    // <name ...>: the element's content and its end tag follow
  Empty,    // <name .../>: an element without content
  End,      // </name>
  Skipped,  // a comment, a declaration or a processing instruction
};

struct XmlTag {
  std::string name;
  XmlTagKind kind = XmlTagKind::Skipped;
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
// closing quote, a reference that is none, an end tag holding more than its name).
bool ReadXmlTag(XfsXmlText& xml);

// Reads tags until one that is not skipped; false when the text runs out first or a tag
// is not XML.
bool ReadElementTag(XfsXmlText& xml);

// Reads the rest of the text: true when it holds nothing but skipped tags and spaces;
// false with xml.tag.line at the first other thing it holds (and xml.problem set when
// that is a tag that is not XML).
bool ReadToEndOfText(XfsXmlText& xml);
