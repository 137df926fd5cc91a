/*
 * Tests the conversion between binary GMD files and editable text in both directions, down to the
 * exact bytes and console messages. The builders turn texts and variables into GMD bytes of either
 * byte order, and ExportToText runs the export and reads back the text file it wrote. The way back
 * goes through ParseText in memory, or through ImportThroughRow and whole archive runs on disk.
 * Long-header files survive the round trip, while the short-header form is export only. Many tests
 * share the fixture's console string, so it is cleared before a step whose messages are compared
 * exactly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/brindle.h"
#include "common/byte_reader.h"
#include "common/bytes.h"
#include "common/log.h"
#include "common/settings.h"
#include "convert/gmd.h"
#include "formats/conversion_writer.h"
#include "tests/gmd_samples.h"
#include "tests/run_command.h"
#include "tests/table_import.h"
#include "tests/test_support.h"
#include "tests/tex_builder.h"

namespace fs = std::filesystem;

namespace {

// A long-header GMD; the reserved words and the name can be given junk to show they are not kept.
std::vector<uint8_t> BuildLongGmd(const GmdContent& content, bool bigEndian, uint32_t reserved = 0,
                                  const char* name = "RuzaZir") {
  RawLongGmd raw;
  raw.version = content.version;
  raw.language = content.language;
  for (const GmdVariable& variable : content.variables) {
    raw.entries.emplace_back(variable.index, variable.value);
    // The char '\0' is appended as a real character and counted in the size. A string literal "\0"
    // would add nothing, and the names would run together.
    raw.names += variable.name + '\0';
  }
  for (const std::string& text : content.texts) raw.texts += text + '\0';
  raw.textCount = uint32_t(content.texts.size());
  raw.reserved = reserved;
  raw.name = name;
  return BuildRawLongGmd(raw, bigEndian);
}

// A short-header (66050) GMD: an offset table into a text block; absent texts have no bytes.
std::vector<uint8_t> BuildShortGmd(uint32_t language, const std::vector<const char*>& texts, bool bigEndian) {
  // Offsets count from the start of this block, not of the file. For "zero", absent, "two",
  // "three" they are 0, kAbsent, 5 and 9, because each present text takes its length plus one
  // terminator.
  std::string block;
  std::vector<uint32_t> offsets;
  for (const char* text : texts) {
    offsets.push_back(text ? uint32_t(block.size()) : kAbsent);
    if (text) block += std::string(text) + '\0';
  }
  ByteWriter w(bigEndian);
  // Six header words take 24 bytes, with the text count at byte 20. The offset table follows at
  // 24, then one zero word, then the text block. With two texts the block starts at 24 + 8 + 4 =
  // 36, which the damage tests rely on.
  for (uint32_t field : {0x00444D47u, 66050u, language, 0u, 0u, uint32_t(texts.size())}) w.U32(field);
  for (uint32_t offset : offsets) w.U32(offset);
  w.U32(0);
  w.Bytes(block.data(), block.size());
  return w.Data();
}

// Runs the export in the scratch folder and gives the text written, with the console text.
std::string ExportToText(const std::vector<uint8_t>& gmd, Platform platform, bool simple, std::string* console) {
  // Uses its own options and log rather than the fixture's, so platform and form come from the
  // arguments alone.
  RunOptions settings;
  settings.platform = platform;
  settings.simpleGmd = simple;
  std::string captured;
  ConsoleTextSink sink(captured);
  Log log(sink);
  ExportAndWrite(ExportGmdText, {"out", "msg\\a", "gmd", gmd.data(), gmd.size(), ConvertOptionsOf(settings)}, log);
  // Assigns instead of appending, so the caller gets the messages of this one export and loses
  // what the string held before.
  if (console) *console = captured;
  // An empty result can mean no file or an empty file, so a test that expects no output must also
  // check that the file does not exist. A text left by an earlier export in the same folder would
  // be read as if it were new.
  return fs::exists("out/msg/a.txt") ? ReadText("out/msg/a.txt") : std::string();
}

// Gathers the values most likely to get lost in text form: the largest 32-bit value, an empty
// variable name, indexes of two to five digits, and texts that hold line breaks, equals signs or
// nothing, or that end in a break.
GmdContent SampleWithVariables() {
  GmdContent content;
  content.version = 66306;
  content.language = 4;
  content.variables = {{3, 7, "first"}, {12, 4294967295u, "second"}, {9999, 0, ""}, {12345, 1, "big"}};
  content.texts = {"Hello", "two\r\nlines\r\nhere", "key=value=more", "", "trailing break\r\n", "last"};
  return content;
}

TEST_F(GmdTest, FullFormShowsHeaderVariablesAndNumberedTexts) {
  GmdContent content;
  content.variables = {{3, 7, "first"}, {12345, 4294967295u, "second"}};
  content.texts = {"Hello", "a=b", "x\r\ny"};
  const std::string text = ExportToText(BuildLongGmd(content, false), Platform::Pc, false, &console);
  // Variables appear twice, first with their values and then with their names. Indexes are padded
  // to four digits, so 3 becomes 0003 while 12345 keeps its five. The last text gets no closing
  // line break, because one would read back as part of the text.
  EXPECT_EQ(text,
            "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n"
            "\r\nVAR0003=7\r\nVAR12345=4294967295"
            "\r\nVAR0003=first\r\nVAR12345=second\r\n"
            "\r\nTEXT0000=Hello\r\nTEXT0001=a=b\r\nTEXT0002=x\r\ny");
  EXPECT_EQ(console, "Wrote out\\msg\\a.txt\n");
}

TEST_F(GmdTest, NoVariablesGiveNoVariableLinesAndNoNamesSize) {
  GmdContent content;
  content.language = 0;
  content.texts = {"only"};
  const std::string text = ExportToText(BuildLongGmd(content, false), Platform::Pc, false, nullptr);
  EXPECT_EQ(text, "GMD\r\nLANGUAGE=Japanese\r\nVERSION=66049\r\n\r\nTEXT0000=only");
  const DecodedGmd decoded = DecodeLongGmd(ParseText(log, text, Platform::Pc), false);
  EXPECT_TRUE(decoded.content.variables.empty());
  EXPECT_EQ(decoded.variableNamesSize, 0u);
  // The terminator counts: "only" is 4 characters plus 1.
  EXPECT_EQ(decoded.textSize, 5u);
}

TEST_F(GmdTest, VariablesWithoutTextsKeepTheirNamesSize) {
  GmdContent content;
  content.variables = {{1, 2, "name"}};
  const std::vector<uint8_t> gmd = BuildLongGmd(content, false);
  const std::vector<uint8_t> rebuilt = ParseText(log, ExportToText(gmd, Platform::Pc, false, nullptr), Platform::Pc);
  EXPECT_EQ(rebuilt, gmd);
  const DecodedGmd decoded = DecodeLongGmd(rebuilt, false);
  // "name" plus its terminator gives 5, and the size must hold even though no TEXT line follows
  // the variables.
  EXPECT_EQ(decoded.variableNamesSize, 5u);
  EXPECT_EQ(decoded.textSize, 0u);
}

TEST_F(GmdTest, RoundTripRebuildsTheSameFileOnEveryByteOrder) {
  struct Case {
    Platform platform;
    bool bigEndian;
  };
  for (const Case& c : {Case{Platform::Pc, false}, Case{Platform::Xbox, true}, Case{Platform::Ps3, true}}) {
    SCOPED_TRACE(int(c.platform));
    const GmdContent content = SampleWithVariables();
    settings.platform = c.platform;
    // The junk in the old GMD shows that the import writes its own reserved words and name instead
    // of copying them from the file it replaces.
    WriteBytes("msg/a.gmd", BuildLongGmd(content, c.bigEndian, 0xDEADBEEF, "Junkname"));
    ExportToText(ReadBytes("msg/a.gmd"), c.platform, false, nullptr);
    // The import looks for the text beside the GMD, while the export wrote it below "out". The
    // rename also replaces a text left by the previous pass.
    fs::rename("out/msg/a.txt", "msg/a.txt");

    console.clear();
    EXPECT_TRUE(ImportThroughRow(log, settings, "GMD", "msg\\a", "msg\\a.gmd"));
    EXPECT_EQ(console, "Recreated msg\\a.gmd from text file.\n");
    const std::vector<uint8_t> rebuilt = ReadBytes("msg/a.gmd");
    EXPECT_EQ(rebuilt, BuildLongGmd(content, c.bigEndian)) << "reserved words become 0, the name RuzaZir";
    EXPECT_EQ(DecodeLongGmd(rebuilt, c.bigEndian).content.texts, content.texts);
    // The magic is the word 0x00444D47 stored in the file's byte order, so it reads "GMD" and a
    // zero byte in little-endian files and comes reversed in big-endian ones.
    const std::vector<uint8_t> magic(rebuilt.begin(), rebuilt.begin() + 4);
    EXPECT_EQ(magic,
              c.bigEndian ? (std::vector<uint8_t>{0x00, 0x44, 0x4D, 0x47}) : (std::vector<uint8_t>{'G', 'M', 'D', 0}));
    // The rebuilt file is written under the .new name first and then renamed over the GMD, so
    // nothing may remain there after success.
    EXPECT_FALSE(fs::exists("msg/a.new"));
    fs::remove_all("out");
  }
}

// The export copies the lone line feed unchanged, but the import takes it as a line end and joins
// the lines with CR LF. Such a file therefore does not come back byte for byte: "one\ntwo" grows
// by one character.
TEST_F(GmdTest, LoneLineFeedInATextComesBackAsCrLf) {
  GmdContent content;
  content.texts = {"one\ntwo", "next"};
  const std::string text = ExportToText(BuildLongGmd(content, false), Platform::Pc, false, nullptr);
  EXPECT_NE(text.find("TEXT0000=one\ntwo\r\n"), std::string::npos);
  EXPECT_EQ(DecodeLongGmd(ParseText(log, text, Platform::Pc), false).content.texts,
            (std::vector<std::string>{"one\r\ntwo", "next"}));
}

TEST_F(GmdTest, TenThousandTextsAndMoreSurviveTheRoundTrip) {
  GmdContent content;
  // 10002 texts give the numbers 0 to 10001, which crosses from four digits to five. The import
  // must not assume a fixed width for the number.
  for (int i = 0; i < 10002; ++i) content.texts.push_back("text number " + std::to_string(i));
  const std::vector<uint8_t> original = BuildLongGmd(content, true);
  const std::string text = ExportToText(original, Platform::Xbox, false, nullptr);
  EXPECT_NE(text.find("\r\nTEXT9999=text number 9999\r\nTEXT10000=text number 10000"), std::string::npos);
  EXPECT_EQ(ParseText(log, text, Platform::Xbox), original);
}

TEST_F(GmdTest, SimpleFormDropsHeaderLinesAndTextNumbers) {
  GmdContent plain;
  plain.language = 77;  // not examined in the simple form
  plain.texts = {"a", "b\r\nc", "d"};
  EXPECT_EQ(ExportToText(BuildLongGmd(plain, false), Platform::Pc, true, nullptr),
            "TEXT=a\r\n\r\nTEXT=b\r\nc\r\n\r\nTEXT=d");

  // With variables the output opens with an empty line although no header precedes it, and the
  // first TEXT follows after a single line break. Later texts are set apart by an empty line.
  GmdContent withVariables;
  withVariables.variables = {{1, 2, "n"}};
  withVariables.texts = {"a", "b"};
  EXPECT_EQ(ExportToText(BuildLongGmd(withVariables, false), Platform::Pc, true, nullptr),
            "\r\nVAR0001=2\r\nVAR0001=n\r\nTEXT=a\r\n\r\nTEXT=b");
}

TEST_F(GmdTest, ShortFormExportsPresentTextsAtTheirPositions) {
  // The absent text keeps its place in the numbering: TEXT0001 is left out and "two" is still
  // TEXT0002. Closing the gap would give later texts the wrong index.
  const std::vector<uint8_t> gmd = BuildShortGmd(2, {"zero", nullptr, "two", "three"}, true);
  EXPECT_EQ(ExportToText(gmd, Platform::Ps3, false, nullptr),
            "GMD\r\nLANGUAGE=French\r\nVERSION=66050\r\n\r\nTEXT0000=zero\r\nTEXT0002=two\r\nTEXT0003=three");
  // In the simple form the separator is written before the second text even though the first is
  // absent, hence the two leading line breaks.
  EXPECT_EQ(ExportToText(BuildShortGmd(2, {nullptr, "one"}, false), Platform::Pc, true, nullptr), "\r\n\r\nTEXT=one");
}

TEST_F(GmdTest, ShortFormTextIsNotImportedAndTheGmdStaysAsItWas) {
  const std::vector<uint8_t> gmd = BuildShortGmd(1, {"zero", "one"}, false);
  WriteBytes("a.gmd", gmd);
  settings.platform = Platform::Pc;
  // The empty output folder puts a.txt right beside a.gmd, where the import looks for it.
  ExportAndWrite(ExportGmdText, {"", "a", "gmd", gmd.data(), gmd.size(), ConvertOptionsOf(settings)}, log);
  console.clear();
  EXPECT_FALSE(ImportThroughRow(log, settings, "GMD", "a", "a.gmd"));
  EXPECT_EQ(console, "Error: Skipped conversion of a.txt because it's an unsupported version of GMD.\n");
  EXPECT_EQ(ReadBytes("a.gmd"), gmd);
  EXPECT_FALSE(fs::exists("a.new"));
}

// Another converter's text under the GMD's name (a TEX description), or the simple form,
// rebuilds nothing.
TEST_F(GmdTest, TextsOfOtherFormsAreRefused) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string notGmd = " is not a GMD text (its first line is not \"GMD\"), so no GMD is rebuilt from it.\n";
  // The first two texts fail on their first line. The third has the right first line and gets as
  // far as the check for VERSION, so it needs a different message.
  const Case cases[] = {
      {"TEX\r\nTexversion=RE6\r\nTextype=19\r\nWidth=4\r\n", "Error: a.txt" + notGmd},
      {"TEXT=simple form\r\n\r\nTEXT=second", "Error: a.txt" + notGmd},
      {"GMD\r\nLANGUAGE=English\r\n\r\nTEXT0000=no version",
       "Error: a.txt has no VERSION line, so no GMD is rebuilt from it.\n"},
  };
  GmdContent content;
  content.texts = {"kept"};
  const std::vector<uint8_t> original = BuildLongGmd(content, false);
  settings.platform = Platform::Pc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Both files are written anew in each pass, so a GMD wrongly changed by one case cannot affect
    // the next.
    WriteBytes("a.gmd", original);
    WriteText("a.txt", c.text);
    console.clear();
    EXPECT_FALSE(ImportThroughRow(log, settings, "GMD", "a", "a.gmd"));
    EXPECT_EQ(console, c.message);
    EXPECT_EQ(ReadBytes("a.gmd"), original);
  }
}

TEST_F(GmdTest, DamagedFilesGiveAMessageAndNoText) {
  GmdContent content;
  content.variables = {{1, 2, "name"}};
  content.texts = {"first", "second"};
  const std::vector<uint8_t> good = BuildLongGmd(content, false);
  // Takes the bytes by value, so each case damages its own copy and the good file stays intact.
  // Byte 4 holds the version and 8 the language. In the long form 20 is the variable count and 24
  // the text count; in the short form 20 is the text count and 28 the second offset.
  auto withWord = [&](std::vector<uint8_t> bytes, std::size_t offset, uint32_t value) {
    StoreU32(bytes.data() + offset, value, false);
    return bytes;
  };
  const std::vector<uint8_t> shortForm = BuildShortGmd(1, {"zero", "one"}, false);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  const std::string damaged =
      "Error: The counts or offsets in msg\\a point past the end of its data. Skipping text conversion.\n";
  // Several cases sit right on a limit. The short form is 45 bytes with its text block at 36, so
  // offset 45 - 36 = 9 is the first one past the block's last byte. A count of 0x40000000 times 4
  // bytes per offset is 2^32, which would wrap to 0 in 32-bit arithmetic and pass a naive size
  // check.
  const Case cases[] = {
      {"three bytes", {'G', 'M', 'D'}, "Error: msg\\a is not a valid GMD file. Skipping text conversion.\n"},
      {"big-endian magic on PC", BuildLongGmd(content, true),
       "Error: msg\\a is not a valid GMD file. Skipping text conversion.\n"},
      {"unknown version", withWord(good, 4, 5),
       "Error: msg\\a has an unsupported version number of 5. Skipping text conversion.\n"},
      {"cut header", std::vector<uint8_t>(good.begin(), good.begin() + 30),
       "Error: msg\\a ends inside its GMD header. Skipping text conversion.\n"},
      {"bad language", withWord(good, 8, 6),
       "Error: Invalid language value found in GMD. Text file conversion for msg\\a failed.\n"},
      {"one text more than stored", withWord(good, 24, 3), damaged},
      {"huge text count", withWord(good, 24, 0xFFFFFFFF), damaged},
      {"huge variable count", withWord(good, 20, 0x40000000), damaged},
      {"unterminated last text", std::vector<uint8_t>(good.begin(), good.end() - 1), damaged},
      {"short-form offset past the end", withWord(shortForm, 28, 100), damaged},
      {"short-form offset at the very end", withWord(shortForm, 28, uint32_t(shortForm.size() - 36)), damaged},
      {"short-form text unterminated", std::vector<uint8_t>(shortForm.begin(), shortForm.end() - 1), damaged},
      {"short-form huge count", withWord(shortForm, 20, 0x40000000), damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ExportToText(c.bytes, Platform::Pc, false, &console), "");
    EXPECT_FALSE(fs::exists("out/msg/a.txt"));
    EXPECT_EQ(console, c.message);
  }
}

TEST_F(GmdTest, ExportReportsTextPathsItCannotUse) {
  GmdContent content;
  content.texts = {"t"};
  const std::vector<uint8_t> gmd = BuildLongGmd(content, false);
  settings.platform = Platform::Pc;
  console.clear();
  // A plain file takes the name of the output folder, so the folder cannot be created and opening
  // the text fails.
  WriteText("taken", "a file where the folder should be");
  ExportAndWrite(ExportGmdText, {"taken", "a", "gmd", gmd.data(), gmd.size(), ConvertOptionsOf(settings)}, log);
  EXPECT_EQ(console, "Error: Could not open taken\\a.txt for writing.\n");

  console.clear();
  const std::string folder(200, 'd'), name = "msg\\" + std::string(55, 'n');  // 200 + 1 + 59 + 4 = 264
  ExportAndWrite(ExportGmdText, {folder, name, "gmd", gmd.data(), gmd.size(), ConvertOptionsOf(settings)}, log);
  EXPECT_EQ(console,
            "Error: The text path for " + name + " is longer than 259 characters. Skipping text conversion.\n");
  // The length is checked before folders are created, so a refused path leaves nothing behind.
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(GmdTest, RebuildFailuresLeaveTheOldGmd) {
  GmdContent content;
  content.texts = {"kept"};
  const std::vector<uint8_t> original = BuildLongGmd(content, false);
  settings.platform = Platform::Pc;
  console.clear();

  WriteBytes("a.gmd", original);
  // Having no text to import is the normal case for an unedited GMD, so the import returns false
  // without a message.
  EXPECT_FALSE(ImportThroughRow(log, settings, "GMD", "a", "a.gmd")) << "no text file";
  EXPECT_EQ(console, "");

  WriteText("a.txt", "GMD\r\nVERSION=66049\r\n\r\nTEXT0000=new");
  // A folder under the temporary name makes opening it fail before the old GMD is touched.
  fs::create_directory("a.new");
  EXPECT_FALSE(ImportThroughRow(log, settings, "GMD", "a", "a.gmd"));
  EXPECT_EQ(console, "Error: Could not open a.new for writing.\n");
  EXPECT_EQ(ReadBytes("a.gmd"), original);
  fs::remove("a.new");

  console.clear();
  WriteText("b.txt", "GMD\r\nVERSION=66049\r\n\r\nTEXT0000=new");
  WriteBytes("b.gmd/inside", original);  // a target the rename cannot replace
  EXPECT_FALSE(ImportThroughRow(log, settings, "GMD", "b", "b.gmd"));
  // Compares just the start of the message, as what follows the file names is left open here.
  EXPECT_EQ(console.rfind("Error: Could not replace b.gmd with b.new.", 0), 0u) << console;
  // After a failed rename the temporary file is removed, so a later pack of the folder would not
  // pick it up.
  EXPECT_FALSE(fs::exists("b.new"));
  EXPECT_EQ(ReadBytes("b.gmd/inside"), original);
}

// Packs a folder, extracts it with text conversion, edits the text and packs and extracts again.
TEST_F(GmdTest, EditedTextReachesTheRepackedArchive) {
  GmdContent content;
  content.language = 1;
  content.variables = {{1, 100, "gold"}};
  content.texts = {"Welcome.", "Two\r\nlines."};
  WriteBytes("source/msg/talk.gmd", BuildLongGmd(content, false));
  console.clear();
  RunAppending({"-c", "-pc", "-dd", "source"}, console);
  // The archive's name decides the extraction folder, so the rename sends the files to "game"
  // instead of over "source".
  fs::rename("source.arc", "game.arc");

  RunAppending({"-x", "-gmd", "-dd", "game.arc"}, console);
  EXPECT_NE(console.find("Wrote game\\msg\\talk.txt\n"), std::string::npos) << console;
  const std::string exported = ReadText("game/msg/talk.txt");
  EXPECT_EQ(exported,
            "GMD\r\nLANGUAGE=English\r\nVERSION=66049\r\n\r\nVAR0001=100\r\nVAR0001=gold\r\n"
            "\r\nTEXT0000=Welcome.\r\nTEXT0001=Two\r\nlines.");

  std::string edited = exported;
  edited.replace(edited.find("Welcome."), 8, "Welcome back, traveller.");
  // The added line raises the text count from 2 to 3, which shows that the count comes from the
  // text and not from the old GMD.
  WriteText("game/msg/talk.txt", edited + "\r\nTEXT0002=A new line.");
  console.clear();
  console.clear();
  RunAppending({"-c", "-pc", "-dd", "-gmd", "game"}, console);
  EXPECT_NE(console.find("Recreated game\\msg\\talk.gmd from text file.\n"), std::string::npos) << console;
  EXPECT_NE(console.find("1 GMD files recreated from text files.\n"), std::string::npos) << console;
  // Extracting under a new name puts the files in a fresh folder, so the checks below read what
  // the archive holds and not what was left in "game".
  fs::rename("game.arc", "final.arc");
  RunAppending({"-x", "-gmd", "-dd", "final.arc"}, console);

  GmdContent expected = content;
  expected.texts = {"Welcome back, traveller.", "Two\r\nlines.", "A new line."};
  EXPECT_EQ(ReadBytes("final/msg/talk.gmd"), BuildLongGmd(expected, false));
  EXPECT_EQ(ReadText("final/msg/talk.txt"), edited + "\r\nTEXT0002=A new line.");
}

// a.gmd and a.tex side by side would both write a.txt. The first conversion keeps it, the
// second is refused, and the pack rebuilds each resource only from its own form.
TEST_F(GmdTest, TextAndTexDescriptionOfTheSameNameDoNotReplaceEachOther) {
  GmdContent content;
  content.language = 1;
  content.texts = {"Hello."};
  const std::vector<uint8_t> gmd = BuildLongGmd(content, false);
  const std::vector<uint8_t> tex = Re6Tex(Re6Fields{}, {20}, Pattern(8), false);
  WriteBytes("src/ui/a.gmd", gmd);
  WriteBytes("src/ui/a.tex", tex);
  console.clear();
  RunAppending({"-c", "-pc", "-dd", "src"}, console);
  // With the sources gone, files found under "src" later must come from the archive.
  fs::remove_all("src");

  console.clear();
  RunAppending({"-x", "-gmd", "-tex", "-pc", "-dd", "src.arc"}, console);
  EXPECT_NE(console.find("Error: src\\ui\\a.tex is not converted: src\\ui\\a.txt was already written for "
                         "src\\ui\\a.gmd in this run.\n"),
            std::string::npos)
      << console;
  // The refusal covers the whole conversion: the image is not written either, since it would lack
  // its description.
  EXPECT_FALSE(fs::exists("src/ui/a.dds"));
  EXPECT_EQ(ReadBytes("src/ui/a.tex"), tex);
  std::string text = ReadText("src/ui/a.txt");
  ASSERT_EQ(text.rfind("GMD\r\n", 0), 0u) << text;
  text.replace(text.find("Hello."), 6, "Hello again.");
  WriteText("src/ui/a.txt", text);

  console.clear();
  console.clear();
  RunAppending({"-c", "-pc", "-gmd", "-tex", "-dd", "src"}, console);
  EXPECT_NE(console.find("Recreated src\\ui\\a.gmd from text file.\n"), std::string::npos) << console;
  // A TEX without an image beside it is packed as it is, even though a.txt exists and -tex is
  // given.
  EXPECT_EQ(console.find("Error: "), std::string::npos) << "the TEX has no image of its own to import: " << console;
  content.texts = {"Hello again."};
  EXPECT_EQ(ReadBytes("src/ui/a.gmd"), BuildLongGmd(content, false));
  EXPECT_EQ(ReadBytes("src/ui/a.tex"), tex);

  // A description left under the GMD's name by an older run rebuilds no GMD from it.
  WriteText("src/ui/a.txt", "TEX\r\nTexversion=RE6\r\nTextype=19\r\n");
  console.clear();
  console.clear();
  RunAppending({"-c", "-pc", "-gmd", "-dd", "src"}, console);
  EXPECT_NE(console.find("Error: src\\ui\\a.txt is not a GMD text"), std::string::npos) << console;
  // The GMD still holds "Hello again." from the previous pack, so the refused text changed
  // nothing.
  EXPECT_EQ(ReadBytes("src/ui/a.gmd"), BuildLongGmd(content, false));
}

}  // namespace
