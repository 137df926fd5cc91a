/*
 * Turns a GMD file held in memory into its text form. ExportGmdText checks the magic, version and
 * header, then passes one reader through the variables and the texts, so each step starts where
 * the last one stopped. The helpers append to one string and return false when the data runs out.
 * That string is added to the result only after everything was read, so an early return adds no
 * partial text.
 */
#include <cstdio>
#include <vector>

#include "common/byte_reader.h"
#include "common/conversion_output.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/settings.h"
#include "convert/gmd.h"
#include "convert/gmd_format.h"

namespace {

struct GmdHeaderFields {
  bool longForm = true;
  uint32_t version = 0;
  uint32_t language = 0;
  // Stays 0 for the short form, where no such count is read, so AppendVariables adds nothing.
  uint32_t variableCount = 0;
  uint32_t textCount = 0;
};

void AppendKey(std::string& text, const char* prefix, uint32_t number) {
  char key[32];
  // Four digits are a minimum, so 10000 is written in full. The append relies on the key fitting:
  // a line break, TEXT, ten digits and "=" stay well below 32 bytes.
  const int length = std::snprintf(key, sizeof key, "%s%04u=", prefix, number);
  text.append(key, static_cast<std::size_t>(length));
}

void AppendPrinted(std::string& text, const std::string& value) { text.append(value, 0, kGmdPrintedStringLimit); }

// The entry lines, then the name lines under the same indexes. False when the data runs out.
bool AppendVariables(ByteReader& reader, uint32_t count, std::string& text) {
  if (count == 0) return true;
  // Multiplied in 64 bits and checked before the vector is sized: a count of 0x20000000 times 8
  // would wrap to 0 in 32 bits and pass.
  if (uint64_t(count) * 8 > reader.Remaining()) return false;
  std::vector<uint32_t> indexes(count);
  for (uint32_t& index : indexes) {
    index = reader.U32();
    const uint32_t value = reader.U32();
    AppendKey(text, "\r\nVAR", index);
    text += std::to_string(value);
  }
  // The names carry no index of their own; they pair with the entries by order.
  for (uint32_t index : indexes) {
    const std::string name = reader.CString();
    if (reader.Failed()) return false;
    AppendKey(text, "\r\nVAR", index);
    AppendPrinted(text, name);
  }
  text += "\r\n";
  return true;
}

void AppendText(std::string& text, uint32_t position, const std::string& value, bool simple) {
  if (simple) {
    if (position != 0) text += "\r\n\r\n";
    text += "TEXT=";
  } else {
    AppendKey(text, "\r\nTEXT", position);
  }
  AppendPrinted(text, value);
}

bool AppendLongFormTexts(ByteReader& reader, uint32_t count, bool simple, std::string& text) {
  for (uint32_t i = 0; i < count; ++i) {
    const std::string value = reader.CString();
    if (reader.Failed()) return false;
    AppendText(text, i, value, simple);
  }
  return true;
}

// An offset table, four skipped bytes, then the text block the offsets point into.
bool AppendShortFormTexts(ByteReader& reader, uint32_t count, bool simple, std::string& text) {
  if (uint64_t(count) * 4 + 4 > reader.Remaining()) return false;
  std::vector<uint32_t> offsets(count);
  for (uint32_t& offset : offsets) offset = reader.U32();
  reader.Skip(4);
  const std::size_t blockStart = reader.Position();
  for (uint32_t i = 0; i < count; ++i) {
    // An absent text leaves its number unused: when only the second is absent, TEXT0000 is
    // followed by TEXT0002.
    if (offsets[i] == kGmdAbsentText) continue;
    if (!reader.Seek(blockStart + offsets[i])) return false;
    const std::string value = reader.CString();
    if (reader.Failed()) return false;
    AppendText(text, i, value, simple);
  }
  return true;
}

}  // namespace

std::string GmdTextPath(const std::string& folder, const std::string& name) {
  return (folder.empty() ? name : folder + "\\" + name) + kGmdTextSuffix;
}

ConversionResult ExportGmdText(const ExportInput& input) {
  ConversionResult result = ExportResultFor(input);
  Diagnostics& diagnostics = result.diagnostics;
  const std::string& name = input.baseName;
  ByteReader reader(input.data, input.size, GmdIsBigEndian(input.options.platform));
  if (reader.U32() != kGmdMagic || reader.Failed()) {
    diagnostics.Error("%s is not a valid GMD file. Skipping text conversion.\n", name.c_str());
    return result;
  }
  GmdHeaderFields header;
  header.version = reader.U32();
  if (reader.Failed()) {
    diagnostics.Error("%s ends inside its GMD header. Skipping text conversion.\n", name.c_str());
    return result;
  }
  // Tested before IsWritableGmdVersion, which rejects the short version even though it can be
  // exported.
  if (header.version == kGmdVersionShort) {
    header.longForm = false;
  } else if (!IsWritableGmdVersion(header.version)) {
    diagnostics.Error("%s has an unsupported version number of %i. Skipping text conversion.\n", name.c_str(),
                      int(header.version));
    return result;
  }
  header.language = reader.U32();
  reader.Skip(8);
  if (header.longForm) {
    header.variableCount = reader.U32();
    header.textCount = reader.U32();
    // The 28 bytes passed so far are the magic, version and language, the 8 skipped and the two
    // counts; skipping 20 more reaches the end of the header at 48.
    reader.Skip(kGmdLongHeaderSize - 28);
  } else {
    header.textCount = reader.U32();
  }
  if (reader.Failed()) {
    diagnostics.Error("%s ends inside its GMD header. Skipping text conversion.\n", name.c_str());
    return result;
  }

  const bool simple = input.options.simpleGmd;
  std::string text;
  if (!simple) {
    // The value indexes kGmdLanguageNames, so it must be below the count; the simple form prints
    // no language and accepts any value.
    if (header.language >= kGmdLanguageCount) {
      diagnostics.Error("Invalid language value found in GMD. Text file conversion for %s failed.\n", name.c_str());
      return result;
    }
    text += "GMD\r\nLANGUAGE=";
    text += kGmdLanguageNames[header.language];
    text += "\r\nVERSION=" + std::to_string(header.version) + "\r\n";
  }
  // Variables must be consumed first, as the texts follow them in the data; a false there keeps
  // the texts from being read.
  const bool complete = AppendVariables(reader, header.variableCount, text) &&
                        (header.longForm ? AppendLongFormTexts(reader, header.textCount, simple, text)
                                         : AppendShortFormTexts(reader, header.textCount, simple, text));
  if (!complete) {
    diagnostics.Error("The counts or offsets in %s point past the end of its data. Skipping text conversion.\n",
                      name.c_str());
    return result;
  }

  // Built here for the length check alone; the result is given only the suffix.
  const std::string path = GmdTextPath(input.folder, name);
  if (path.size() > kMaxPathLength) {
    diagnostics.Error("The text path for %s is longer than %i characters. Skipping text conversion.\n", name.c_str(),
                      int(kMaxPathLength));
    return result;
  }
  result.makeParentFolders = true;
  result.Add(kGmdTextSuffix, std::vector<uint8_t>(text.begin(), text.end()), WrittenLine::Log,
             "Could not open %s for writing.\n");
  return result;
}
