/*
 * Checks the comments that WriteEnemyComment appends to a LOT text's Type line, and the helpers
 * that take such a text apart again. ReadTextLine yields one line at a time, SplitTextFormField
 * cuts a line into key and value, and the number parsers read the value.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/log.h"
#include "common/text_line.h"
#include "convert/lot.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {}  // namespace

TEST(LotExport, EnemyCommentsOnlyForKnownTypes) {
  struct Case {
    std::string type, line;
  };
  for (const Case& c : {Case{"em5101_00", "Type = em5101_00 (metal golem disc)"},
                        Case{"em7000", "Type = em7000 (Daimon)"}, Case{"em0603", "Type = em0603 (Gargoyle)"},
                        Case{"EM0100", "Type = EM0100"}, Case{"em0101", "Type = em0101"}, Case{"", "Type = "}}) {
    std::string text;
    text = "Type = " + c.type;
    WriteEnemyComment(c.type, text);
    EXPECT_EQ(text, c.line);
  }
}

TEST(TextLine, LinesEndAtRunsOfCrAndLf) {
  // The text holds a NUL, so its length is given; 30 also takes in the literal's own closing NUL.
  // A line is cut at a NUL, so "fo\0ur" reads as "fo".
  const std::string_view text("one\r\n\r\n\ntwo\rthree\nfo\0ur\r\nfive", 30);
  std::size_t position = 0;
  std::string line;
  std::vector<std::string> lines;
  while (ReadTextLine(text, position, line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "fo", "five"}));

  const std::string longLine = std::string(2500, 'x') + "\r\nnext";
  position = 0;
  ASSERT_TRUE(ReadTextLine(longLine, position, line));
  EXPECT_EQ(line.size(), kMaxTextLineLength);
  // The rest of the overlong line was dropped, not kept as a line of its own.
  ASSERT_TRUE(ReadTextLine(longLine, position, line));
  EXPECT_EQ(line, "next");
  EXPECT_FALSE(ReadTextLine(longLine, position, line));
}

TEST(TextLine, FieldsAreCutAtBlanksAndTabs) {
  struct Case {
    std::string line, key, value;
  };
  for (const Case& c : {Case{"Type = em0100 (Goblin)", "Type", "em0100"}, Case{"\t a b\t= \tc\td", "a", "c"},
                        Case{"k=v=w", "k", "v=w"}, Case{"no equals", "no", ""}}) {
    // The split leaves the key in the line it is given, so it works on a copy.
    std::string line = c.line, value;
    SplitTextFormField(line, value);
    EXPECT_EQ(line, c.key);
    EXPECT_EQ(value, c.value);
  }
  EXPECT_EQ(ParseTextInteger(" -12x"), -12);
  EXPECT_EQ(ParseTextInteger("abc"), 0);
  // A number beyond the range of float becomes an infinity, not FLT_MAX.
  EXPECT_EQ(ParseTextFloat("-1e39"), -HUGE_VALF);
  EXPECT_EQ(ParseTextFloat("3.4028235e38"), FLT_MAX);
}
