/*
 * Checks the readers that the XFS import builds on: the tokens of the dump text, the tags of the
 * XML form and the lookup of a struct by its hash. Both readers keep their place between calls,
 * the dump reader in a position the caller owns and the XML reader inside XfsXmlText, so a test
 * loops until the text is used up or a call returns false. Expected results are written out as
 * plain strings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/log.h"
#include "convert/xfs_dump_reader.h"
#include "convert/xfs_export.h"
#include "convert/xfs_import.h"
#include "tests/test_support.h"
#include "tests/xfs_samples.h"

namespace fs = std::filesystem;

namespace {

// ---- Import leniencies and failures ---------------------------------------------------------

TEST_F(XfsTest, DumpTokensAndMemberCounts) {
  // Tokens end at ";" or at a line end, and empty ones are passed over. Blanks inside a token are
  // kept, which is why " NAME=y" still has its leading one.
  const std::string text = "a = 1;b=2\r\n\r\n;;Name = x; NAME=y\r\n[S]\r\nName = z";
  std::size_t position = 0;
  std::string token;
  std::vector<std::string> tokens;
  while (position < text.size()) {
    ReadDumpToken(text, position, token);
    tokens.push_back(token);
  }
  EXPECT_EQ(tokens, (std::vector<std::string>{"a = 1", "b=2", "Name = x", " NAME=y", "[S]", "Name = z"}));
  EXPECT_EQ(CountDumpMembers(text, 0), 2);
  std::string key, value;
  // The key is the first word before the first "=", so the "x" after the tab is dropped, while the
  // second "=" stays in the value.
  SplitDumpToken(" Size\tx = a = b", key, value);
  EXPECT_EQ(key, "Size");
  EXPECT_EQ(value, "a = b");
  const std::string longToken(kDumpTokenLimit + 5, 'q');
  position = 0;
  ReadDumpToken(longToken, position, token);
  EXPECT_EQ(token.size(), kDumpTokenLimit);
}

// Each text read tag by tag: start tags as their name and attributes, empty-element tags the
// same with " /", end tags as "/" and their name, skipped tags as "-", and the problem that
// stops the reading with its line.
TEST(XfsXmlTag, TagsAndAttributesAsXmlHasThem) {
  struct Case {
    std::string text;
    std::vector<std::string> tags;
    std::string problem;
    std::size_t problemLine = 0;
  };
  const std::vector<Case> cases = {
      {"text <u32/> <a k=\"x=y\"\r\n j = ''/><!-- c > d --></a><? d ?><!DOCTYPE x><b one='1' two=\"'2'\">",
       {"u32 /", "a k=x=y j= /", "-", "/a", "-", "-", "b one=1 two='2'"},
       "",
       0},
      {"<s v=\"&lt;&gt;&amp;&quot;&apos; &#65;&#x42; &#233;&#x1F600;\" w='a\"b'>",
       {"s v=<>&\"' AB \xC3\xA9\xF0\x9F\x98\x80 w=a\"b"},
       "",
       0},
      {"<s v=\"&#X43;\"/>", {}, "\"&#X43;\" is neither a character reference nor one of the five entities", 1},
      {"<s v=\"&#9;&#10;&#13;\"/>", {"s v=\t\n\r /"}, "", 0},
      {"<s v=\"a & b\"/>", {}, "\"&\" is neither a character reference nor one of the five entities", 1},
      {"<s v=\"&#0;\"/>", {}, "\"&#0;\" is neither a character reference nor one of the five entities", 1},
      {"<s v=\"&#x110000;\"/>", {}, "\"&#x110000;\" is neither a character reference nor one of the five entities", 1},
      {"<s v=\"&nbsp;\"/>", {}, "\"&nbsp;\" is neither a character reference nor one of the five entities", 1},
      {"<a/>\n<u32 name=\"a\" value=\"1\" value=\"2\"/>", {"a /"}, "attribute \"value\" appears twice in <u32>", 2},
      {"<a/>\n\n<u32 NAME=\"a\" name=\"b\"/>", {"a /"}, "attribute \"name\" appears twice in <u32>", 3},
      {"<u32 name=\"a\"\n value=\"1/>\n<u32 name=\"b\" value=\"2\"/>",
       {},
       "the value of attribute \"value\" has no closing quote",
       2},
      {"<u32 name=\"a\" value=\"1/>", {}, "the value of attribute \"value\" has no closing quote", 1},
      {"<u32 name=\"a\" value=1/>", {}, "the value of attribute \"value\" does not begin with a quote", 1},
      {"<u32 name=\"a\" value/>", {}, "attribute \"value\" has no value", 1},
      {"<u32 =\"a\"/>", {}, "<u32> holds a \"=\" out of place", 1},
      {"<a/>< b/>", {"a /"}, "a \"<\" begins no element", 1},
      {"<a/><b x=\"1\"", {"a /"}, "", 0},
      {"<a/><!-- open", {"a /"}, "", 0},
      {"<a>\n</a >\n</b\tc>", {"a", "/a"}, "</b> holds a \"c\" out of place", 3},
      {"<a></a/>", {"a"}, "</a> holds a \"/\" out of place", 1},
      {"<a></>", {"a"}, "a \"</\" ends no element", 1},
      {"<a></a", {"a"}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    XfsXmlText xml;
    xml.text = c.text;
    std::vector<std::string> tags;
    // ReadXmlTag returns false both at the end of the text and at a problem; only xml.problem
    // tells the two apart, so it is compared below even when it should be empty.
    while (ReadXmlTag(xml)) {
      std::string tag = xml.tag.kind == XmlTagKind::Skipped ? "-"
                        : xml.tag.kind == XmlTagKind::End   ? "/" + xml.tag.name
                                                            : xml.tag.name;
      for (const auto& [name, value] : xml.tag.attributes) tag += " " + name + "=" + value;
      if (xml.tag.kind == XmlTagKind::Empty) tag += " /";
      tags.push_back(tag);
    }
    EXPECT_EQ(tags, c.tags);
    EXPECT_EQ(xml.problem, c.problem);
    // Without a problem there is no expected line to compare.
    if (!c.problem.empty()) {
      EXPECT_EQ(xml.tag.line, c.problemLine);
    }
  }
  XfsXmlText xml;
  xml.text = "<u32 Name=\"a\" value=\"7\"/>";
  ASSERT_TRUE(ReadElementTag(xml));
  // An ASSERT, because the next check dereferences the pointer.
  ASSERT_NE(xml.tag.Find("name"), nullptr) << "attribute names in any case";
  EXPECT_EQ(*xml.tag.Find("name"), "a");
  EXPECT_EQ(xml.tag.Find("type"), nullptr);
}

TEST_F(XfsTest, FindStructByHashReadsTheBaseAsWritten) {
  XfsImport import;
  import.structs.resize(3);
  import.structs[0].hash = 16;
  import.structs[1].hash = 8;
  import.structs[2].hash = 16;
  IndexStructHashes(import);
  // The prefix sets the base, as in C: "0x10" is 16, "010" is octal and so 8, and "17" is decimal
  // and matches none of the three structs.
  EXPECT_EQ(FindStructByHash(import, "0x10"), 0) << "the first of two alike";
  EXPECT_EQ(FindStructByHash(import, "010"), 1);
  EXPECT_EQ(FindStructByHash(import, "17"), kNoStruct);
}

}  // namespace
