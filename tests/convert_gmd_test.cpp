/*
 * Turns short texts into GMD images with ParseText and checks them, either by decoding the image
 * with DecodeLongGmd or by comparing it byte for byte with one that BuildRawLongGmd makes from
 * hand-written fields. The log given to ParseText ends up in the fixture's console text, so tests
 * that check messages clear that text first. IsTextKeyLine is tested on its own, without an image.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/bytes.h"
#include "common/log.h"
#include "common/settings.h"
#include "convert/gmd.h"
#include "tests/gmd_samples.h"
#include "tests/test_support.h"
#include "tests/tex_builder.h"

namespace fs = std::filesystem;

namespace {

TEST_F(GmdTest, LanguageIsFoundByNameInTheTableOrder) {
  struct Case {
    const char* value;
    uint32_t language;
    bool defaulted;
  };
  // A known name counts wherever it stands in the value, as in "British English". Of two names the
  // earlier in the table wins, not the earlier in the value: "German or French" gives 2, as
  // "french" does. "Korean" and "eNGLISH" match nothing and fall back to 1 with a message.
  for (const Case& c : {Case{"english", 1, false}, Case{"ENGLISH", 1, false}, Case{"British English", 1, false},
                        Case{"JAPANESE", 0, false}, Case{"french", 2, false}, Case{"Spanish", 3, false},
                        Case{"GERMAN", 4, false}, Case{"italian", 5, false}, Case{"German or French", 2, false},
                        Case{"Korean", 1, true}, Case{"eNGLISH", 1, true}}) {
    SCOPED_TRACE(c.value);
    console.clear();
    const std::vector<uint8_t> image =
        ParseText(log, std::string("GMD\r\nLANGUAGE=") + c.value + "\r\nVERSION=66049\r\n\r\nTEXT0000=x", Platform::Pc);
    EXPECT_EQ(DecodeLongGmd(image, false).language, c.language);
    EXPECT_EQ(console, c.defaulted ? "Error: Could not determine language from t.txt. Defaulting to English.\n" : "");
  }
  EXPECT_EQ(DecodeLongGmd(ParseText(log, "GMD\r\nVERSION=66049\r\nTEXT0000=x", Platform::Pc), false).language, 0u)
      << "no LANGUAGE line leaves language 0";
}

TEST_F(GmdTest, VariableNamesStartAtTheFirstIndexLowerThanTheOneBefore) {
  struct Case {
    const char* lines;
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    std::string names;
  };
  // In the first case index 2 comes after 5 and is lower, so "two" and then "nine" are names,
  // whatever their indexes. The names hold NUL terminators, so the strings are built with a
  // length: 3 + 1 + 4 + 1 = 9 bytes here.
  const Case cases[] = {
      {"VAR0002=20\r\nVAR0005=50\r\nVAR0002=two\r\nVAR0009=nine\r\n",
       {{2, 20}, {5, 50}},
       std::string("two\0nine\0", 9)},
      // A return to the first index starts the names, so a single variable keeps its name.
      {"VAR0004=40\r\nVAR0004=4\r\n", {{4, 40}}, std::string("4\0", 2)},
      {"VAR0003=1\r\nVAR0003=2\r\nVAR0004=3\r\n",
       {{3, 1}},
       std::string("2\0"
                   "3\0",
                   4)},
      // An equal index that is not the first one is still an entry.
      {"VAR0001=1\r\nVAR0006=6\r\nVAR0006=7\r\nVAR0001=a\r\n", {{1, 1}, {6, 6}, {6, 7}}, std::string("a\0", 2)},
      // Once names have started, indexes are no longer looked at.
      {"VAR0001=1\r\nVAR0000=zero\r\nVAR0007=seven\r\n", {{1, 1}}, std::string("zero\0seven\0", 11)},
      // Every digit after "VAR" counts, so indexes past 9999 read back.
      {"VAR9999=1\r\nVAR12345=2\r\nVAR9999=a\r\nVAR12345=b\r\n", {{9999, 1}, {12345, 2}}, std::string("a\0b\0", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    RawLongGmd expected;
    expected.entries = c.entries;
    expected.names = c.names;
    expected.textCount = 1;
    expected.texts = std::string("t\0", 2);
    EXPECT_EQ(ParseText(log, std::string("GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n") + c.lines + "\r\nTEXT0000=t",
                        Platform::Pc),
              BuildRawLongGmd(expected, false));
  }
}

TEST_F(GmdTest, TextsFollowTheirLinesAndAbsorbEverythingButTextKeys) {
  // TEXT000 has only three digits, so its line stays inside the first text. Texts are stored in
  // the order of their lines, 5 before 1, and the line end just before the next key belongs to
  // neither text.
  const std::string texts =
      "TEXT0005=a\r\nVAR0001=x\r\nLANGUAGE=German\r\nTEXT000=short key\r\n\r\nTEXT0001=b\r\nVERSION=1";
  const std::string heading = "GMD\r\njunk without equals\r\nNUMVARS=9\r\nNUMLINES=9\r\nTEXTSIZE=1\r\n";
  RawLongGmd expected;
  // The only LANGUAGE line is inside a text, so the language stays 0.
  expected.language = 0;
  expected.textCount = 2;
  expected.texts =
      std::string("a\r\nVAR0001=x\r\nLANGUAGE=German\r\nTEXT000=short key\r\n") + '\0' + "b\r\nVERSION=1" + '\0';
  EXPECT_EQ(ParseText(log, heading + "VERSION=66049\r\n" + texts, Platform::Pc), BuildRawLongGmd(expected, false));

  // A VERSION line inside a text is text: without one before the texts nothing is rebuilt.
  console.clear();
  ParseText(log, heading + texts, Platform::Pc, false);
  EXPECT_EQ(console, "Error: t.txt has no VERSION line, so no GMD is rebuilt from it.\n");
}

TEST_F(GmdTest, LinesLongerThanTheOldLineBufferAreTakenWhole) {
  // The second text ends in "=", which shows that a line is split at its first "=" only.
  const std::string longText(12000, 'x');
  const std::vector<uint8_t> image = ParseText(
      log, "GMD\r\nVERSION=66049\r\nTEXT0000=" + longText + "\r\nTEXT0001=" + longText + "=\r\n", Platform::Pc);
  EXPECT_EQ(DecodeLongGmd(image, false).content.texts, (std::vector<std::string>{longText, longText + "="}));
}

TEST_F(GmdTest, TextKeyLineNeedsFourDigitsAndEquals) {
  struct Case {
    const char* line;
    bool key;
  };
  // Four digits are the minimum, not the exact number, so TEXT10000= is a key. The value may be
  // empty, but the "=" may not be missing.
  for (const Case& c :
       {Case{"TEXT0000=", true}, Case{"TEXT9999=x=y", true}, Case{"TEXT000=x", false}, Case{"TEXT10000=x", true},
        Case{"TEXT123=x", false}, Case{"TEXT00a0=x", false}, Case{" TEXT0000=x", false}, Case{"text0000=x", false},
        Case{"TEXT0000", false}, Case{"", false}}) {
    EXPECT_EQ(IsTextKeyLine(c.line), c.key) << c.line;
  }
}

}  // namespace
