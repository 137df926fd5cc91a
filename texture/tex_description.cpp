/*
 * Turns TEX header fields into "key=value" text and fills a header from such text again. Both
 * DescribeTexHeader forms collect lines in a TexDescription. Both ParseTexDescription forms go
 * through ParseFields, which walks the text with ForEachDescriptionField, finds each key's index
 * with MatchKey and hands index and value to the layout's setter. The setter writes straight into
 * the caller's header, so a field without a line keeps its earlier value, and a false result does
 * not mean that the header is unchanged.
 */
#include "texture/tex_description.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "common/fs.h"
#include "common/text.h"
#include "common/text_line.h"

namespace {

// Longer lines are read in pieces of this many characters, each piece a line of its own.
constexpr std::size_t kMaxLineLength = 1060;

// Cuts the next line (its line feed included) off the front of the text, as a C string:
// anything from a NUL on is not part of it. False at the end of the text.
bool NextLine(std::string_view& text, std::string& line) {
  if (text.empty()) return false;
  // The line feed counts towards the length, and the limit is applied after it: a line of 2500
  // characters comes out as pieces of 1060, 1060 and 380.
  std::size_t length = text.find('\n');
  length = length == std::string_view::npos ? text.size() : length + 1;
  if (length > kMaxLineLength) length = kMaxLineLength;
  line.assign(text.substr(0, length));
  text.remove_prefix(length);
  // The text has already moved past the whole piece, so what follows a NUL is dropped and not read
  // as the next line. The line can end up empty while the result is still true.
  const std::size_t nul = line.find('\0');
  if (nul != std::string::npos) line.resize(nul);
  return true;
}

// The first key word the key contains decides which field it sets.
int MatchKey(const std::string& key, const std::vector<const char*>& words) {
  // The order of the words decides, not their place in the key, and case counts. A key "Byte10"
  // contains "Byte1" and so sets that field.
  for (std::size_t i = 0; i < words.size(); ++i)
    if (key.find(words[i]) != std::string::npos) return int(i);
  return -1;
}

bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// Values beyond the float range become infinities, as the conversion does in hardware.
float DescriptionReal(const std::string& value) {
  // strtod reads the leading number and gives 0 when there is none. The range is checked while the
  // value is still a double, because converting one beyond the float range is undefined in C++;
  // "1e40" becomes infinity here.
  const double real = std::strtod(value.c_str(), nullptr);
  if (real > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (real < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return float(real);
}

// A negative number wraps to the upper half of the range: "-1" gives 0xFFFFFFFF, the way
// AddInteger writes that word. The same word written as "4294967295" saturates first and gives
// 0x7FFFFFFF.
uint32_t DescriptionWord(const std::string& value) { return uint32_t(DescriptionInteger(value)); }

// Keeps the low eight bits of the integer, so "300" gives 44 and "-1" gives 255.
uint8_t DescriptionByte(const std::string& value) { return uint8_t(DescriptionInteger(value)); }

// Runs the layout's field setter over every field; the "Texversion" verdict decides the result.
bool ParseFields(std::string_view text, const std::function<bool(const std::string&)>& acceptsVersion,
                 const std::vector<const char*>& keys,
                 const std::function<void(int field, const std::string& value)>& setField) {
  // Two flags are needed because a later "Texversion" line can refuse what an earlier one
  // accepted. The version word must be the first in keys, as index 0 is what marks it here.
  bool accepted = false, refused = false;
  const bool hasTitle = ForEachDescriptionField(text, [&](const std::string& key, const std::string& value) {
    const int field = MatchKey(key, keys);
    if (field == 0) {
      if (!acceptsVersion(value)) {
        refused = true;
        // Ends the walk, so no line after the refused version reaches setField. Fields from lines
        // before it are already set.
        return false;
      }
      accepted = true;
    } else if (field > 0) {
      // Fields are set whether or not a version line has been seen yet; only the final result
      // depends on it. A key that matches no word gives -1 and is skipped.
      setField(field, value);
    }
    return true;
  });
  return hasTitle && accepted && !refused;
}

}  // namespace

void TexDescription::AddInteger(const char* key, int32_t value) { text_ += FormatText("%s=%i\r\n", key, value); }

void TexDescription::AddReal(const char* key, float value) {
  // Six decimals, as "%f" gives them, unless they lose the value (0.1234567, 1e-7): then
  // the shortest text that reads back as the same float.
  char buffer[64];
  // to_chars writes no NUL, so the returned end pointer bounds the string. The largest float takes
  // a sign, 39 digits, a point and six decimals, 47 characters, which fits the buffer.
  std::string text(buffer,
                   std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::fixed, 6).ptr);
  // Reads the text back with the parser's own conversion and compares bits, not values, so that
  // the sign of a zero counts too. For 1e-7 the six decimals give "0.000000", which reads back as
  // 0, and the shortest form replaces it.
  const float back = DescriptionReal(text);
  if (std::memcmp(&back, &value, sizeof value) != 0)
    text.assign(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
  text_ += FormatText("%s=%s\r\n", key, text.c_str());
}

void TexDescription::AddText(const char* key, const char* value) { text_ += FormatText("%s=%s\r\n", key, value); }

// The version line goes first, so that a parser for the other layout refuses the text before it
// has set any field.
TexDescription DescribeTexHeader(const TexHeaderRe5& header) {
  TexDescription description;
  description.AddText("Texversion", "RE5");
  // A FourCC is written as a plain number: "DXT1" is 0x31545844, so the line reads
  // "Textype=827611204".
  description.AddInteger("Textype", int32_t(header.textureType));
  description.AddInteger("Width", header.width);
  description.AddInteger("Height", header.height);
  description.AddInteger("Mips", header.mipCount);
  description.AddInteger("Byte1", header.byte1);
  description.AddInteger("Byte2", header.byte2);
  description.AddInteger("Byte3", header.byte3);
  description.AddReal("Float1", header.float1);
  description.AddReal("Float2", header.float2);
  description.AddReal("Float3", header.float3);
  // Words above 0x7FFFFFFF come out negative, and DescriptionWord turns them back into the same
  // bits.
  description.AddInteger("Uint1", int32_t(header.uint1));
  description.AddInteger("Uint2", int32_t(header.uint2));
  description.AddInteger("Uint3", int32_t(header.uint3));
  return description;
}

// Every version but DMC4SE is written as "RE6". The "DDSFormat" line is not read back by
// ParseTexDescription, whose keys don't match it; the format returns through "Textype".
TexDescription DescribeTexHeader(const TexHeaderRe6& header, TexVersion version, DdsKind kind) {
  TexDescription description;
  description.AddText("Texversion", version == TexVersion::DMC4SE ? "DMC4SE" : "RE6");
  description.AddInteger("Textype", header.formatCode);
  description.AddInteger("Width", int32_t(header.width));
  description.AddInteger("Height", int32_t(header.height));
  description.AddInteger("Mips", header.mipCount);
  description.AddInteger("Uint1", int32_t(header.uint1));
  description.AddInteger("Byte1", header.byte1);
  description.AddInteger("Byte2", header.byte2);
  description.AddInteger("Byte3", header.byte3);
  description.AddText("DDSFormat", DdsKindName(kind));
  return description;
}

bool IsTexDescription(std::string_view text) {
  std::string line;
  return NextLine(text, line) && line.find("TEX") != std::string::npos;
}

bool ForEachDescriptionField(std::string_view text,
                             const std::function<bool(const std::string& key, const std::string& value)>& visit) {
  if (!IsTexDescription(text)) return false;
  std::string line, value;
  // IsTexDescription worked on its own copy of the view, so the title line is still at the front
  // and has to be skipped here.
  NextLine(text, line);
  // A blank line has no "=" and therefore ends the fields; whatever follows it is ignored.
  while (NextLine(text, line) && line.find('=') != std::string::npos) {
    // The line end has to go before the split, or the value would carry the CR LF with it.
    const std::size_t end = line.find_first_of("\r\n");
    if (end != std::string::npos) line.resize(end);
    SplitKeyValue(line, value);
    // A visitor that stops the walk still leaves the result true, which only tells that the title
    // was there. ParseFields keeps its own flag for a refusal.
    if (!visit(line, value)) break;
  }
  return true;
}

std::string OutputName(const std::string& folder, const std::string& baseName, const char* suffix) {
  // Without a folder no backslash is put in front, so the name stays relative: "out", "a" and
  // ".txt" give "out\a.txt", an empty folder gives "a.txt".
  return folder.empty() ? baseName + suffix : folder + "\\" + baseName + suffix;
}

int32_t DescriptionInteger(const std::string& value) {
  // Clamping in 64 bits comes before the narrowing, so "3000000000" gives 2147483647 and not a
  // negative number.
  return int32_t(std::clamp<int64_t>(ParseTextInteger(value), INT32_MIN, INT32_MAX));
}

bool ParseTexDescription(std::string_view text, TexHeaderRe5& header) {
  // MatchKey's index is used as the enum value, so this enum and the keys below must keep the same
  // order, with Texversion first.
  enum Field {
    Texversion,
    Width,
    Height,
    Textype,
    Mips,
    Byte1,
    Byte2,
    Byte3,
    Float1,
    Float2,
    Float3,
    Uint1,
    Uint2,
    Uint3
  };
  static const std::vector<const char*> keys = {"Texversion", "Width",  "Height", "Textype", "Mips",  "Byte1", "Byte2",
                                                "Byte3",      "Float1", "Float2", "Float3",  "Uint1", "Uint2", "Uint3"};
  return ParseFields(
      text, [](const std::string& version) { return Contains(version, "RE5"); }, keys,
      [&header](int field, const std::string& value) {
        switch (field) {
          case Width:
            // Only the low 16 bits are kept: "65537" gives a width of 1.
            header.width = uint16_t(DescriptionInteger(value));
            break;
          case Height:
            header.height = uint16_t(DescriptionInteger(value));
            break;
          case Textype:
            header.textureType = DescriptionWord(value);
            break;
          case Mips:
            header.mipCount = DescriptionByte(value);
            break;
          case Byte1:
            header.byte1 = DescriptionByte(value);
            break;
          case Byte2:
            header.byte2 = DescriptionByte(value);
            break;
          case Byte3:
            header.byte3 = DescriptionByte(value);
            break;
          case Float1:
            header.float1 = DescriptionReal(value);
            break;
          case Float2:
            header.float2 = DescriptionReal(value);
            break;
          case Float3:
            header.float3 = DescriptionReal(value);
            break;
          case Uint1:
            header.uint1 = DescriptionWord(value);
            break;
          case Uint2:
            header.uint2 = DescriptionWord(value);
            break;
          case Uint3:
            header.uint3 = DescriptionWord(value);
            break;
          default:
            break;
        }
      });
}

bool ParseTexDescription(std::string_view text, TexHeaderRe6& header) {
  // Width and height are matched so that they claim their lines, but the DDS supplies both.
  enum Field { Texversion, Width, Height, Mips, Uint1, Byte1, Byte2, Byte3, Textype };
  static const std::vector<const char*> keys = {"Texversion", "Width", "Height", "Mips",   "Uint1",
                                                "Byte1",      "Byte2", "Byte3",  "Textype"};
  // Either version name is accepted, and the header does not record which one it was.
  return ParseFields(
      text, [](const std::string& version) { return Contains(version, "RE6") || Contains(version, "DMC4SE"); }, keys,
      [&header](int field, const std::string& value) {
        switch (field) {
          case Mips:
            header.mipCount = DescriptionByte(value);
            break;
          case Uint1:
            header.uint1 = DescriptionWord(value);
            break;
          case Byte1:
            header.byte1 = DescriptionByte(value);
            break;
          case Byte2:
            header.byte2 = DescriptionByte(value);
            break;
          case Byte3:
            header.byte3 = DescriptionByte(value);
            break;
          case Textype:
            header.formatCode = DescriptionByte(value);
            break;
          // Width and Height end here and leave the header's values alone.
          default:
            break;
        }
      });
}
