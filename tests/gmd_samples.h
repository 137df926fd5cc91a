// GMD files built and read by hand, and the fixture of the GMD tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/byte_reader.h"
#include "common/bytes.h"
#include "common/log.h"
#include "common/settings.h"
#include "convert/gmd.h"
#include "tests/test_support.h"

// Builds a GMD image field by field and reads one back without the converter under test, so the
// two can be checked against each other. BuildRawLongGmd writes header, index and value pairs,
// names block and text block in that order; DecodeLongGmd walks the same layout. ParseText goes
// from text form to image through ParseGmdText, and GmdTest holds the log it reports to.
struct GmdVariable {
  uint32_t index;
  uint32_t value;
  std::string name;
};

// What a GMD holds, in the order it is stored.
struct GmdContent {
  uint32_t version = 66049;
  uint32_t language = 1;
  std::vector<GmdVariable> variables;
  std::vector<std::string> texts;
};

// Entry count and block sizes are derived from the members, but textCount is written as given, so
// it can disagree with the strings in texts.
struct RawLongGmd {
  uint32_t version = 66049, language = 1;
  std::vector<std::pair<uint32_t, uint32_t>> entries;
  std::string names;  // the names block, NULs included
  uint32_t textCount = 0;
  std::string texts;  // the text block, NULs included
  uint32_t reserved = 0;
  // Must have seven characters, since the builder writes the length as a literal 7 and copies that
  // many bytes.
  const char* name = "RuzaZir";
};

inline std::vector<uint8_t> BuildRawLongGmd(const RawLongGmd& raw, bool bigEndian) {
  ByteWriter w(bigEndian);
  for (uint32_t field :
       {0x00444D47u, raw.version, raw.language, raw.reserved, raw.reserved, uint32_t(raw.entries.size()), raw.textCount,
        uint32_t(raw.names.size()), uint32_t(raw.texts.size()), 7u})
    w.U32(field);
  w.Bytes(raw.name, 7);
  w.U8(0);
  for (const auto& [index, value] : raw.entries) {
    w.U32(index);
    w.U32(value);
  }
  w.Bytes(raw.names.data(), raw.names.size());
  w.Bytes(raw.texts.data(), raw.texts.size());
  return w.Data();
}

constexpr uint32_t kAbsent = 0xFFFFFFFF;

// The fields a rebuilt image carries, read back through its own counts.
struct DecodedGmd {
  uint32_t version = 0, language = 0, variableNamesSize = 0, textSize = 0;
  GmdContent content;
};

inline DecodedGmd DecodeLongGmd(const std::vector<uint8_t>& bytes, bool bigEndian) {
  DecodedGmd decoded;
  ByteReader reader(bytes, bigEndian);
  EXPECT_EQ(reader.U32(), 0x00444D47u);
  decoded.version = decoded.content.version = reader.U32();
  decoded.language = decoded.content.language = reader.U32();
  // Skips the two reserved words.
  reader.Skip(8);
  const uint32_t variables = reader.U32(), texts = reader.U32();
  decoded.variableNamesSize = reader.U32();
  decoded.textSize = reader.U32();
  // Four bytes of name length, then seven of name and its NUL: 4 + 8 = 12.
  reader.Skip(12);
  decoded.content.variables.resize(variables);
  for (GmdVariable& variable : decoded.content.variables) {
    variable.index = reader.U32();
    variable.value = reader.U32();
  }
  // Names need a second pass because their block starts only after the last pair.
  for (GmdVariable& variable : decoded.content.variables) variable.name = reader.CString();
  for (uint32_t i = 0; i < texts; ++i) decoded.content.texts.push_back(reader.CString());
  EXPECT_FALSE(reader.Failed());
  EXPECT_EQ(reader.Remaining(), 0u) << "nothing follows the last text";
  return decoded;
}

inline std::vector<uint8_t> ParseText(Log& log, const std::string& text, Platform platform, bool expectSuccess = true) {
  std::vector<uint8_t> image;
  Diagnostics diagnostics;
  EXPECT_EQ(ParseGmdText(text, platform, "t.txt", diagnostics, image), expectSuccess);
  // Printed on success and failure alike, so a test can check the messages either way.
  diagnostics.Print(log);
  return image;
}

class GmdTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  RunOptions settings;
  std::string console;  // what log reports, as the console shows it
  // Keep this order: members are constructed as declared, and sink refers to console as log does
  // to sink.
  ConsoleTextSink sink{console};
  Log log{sink};
};
