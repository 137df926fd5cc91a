#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/ascii.h"
#include "common/byte_reader.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/text.h"
#include "common/text_line.h"
#include "convert/gmd.h"
#include "convert/gmd_format.h"

namespace {

// The order in which the import looks for a language name in a LANGUAGE value.
constexpr uint32_t kLanguageSearchOrder[] = {1, 0, 3, 5, 2, 4};

bool MentionsLanguage(const std::string& value, uint32_t language) {
  const std::string name = kGmdLanguageNames[language];
  for (const std::string& form : {name, AsciiUpperCase(name), AsciiLowerCase(name)})
    if (value.find(form) != std::string::npos) return true;
  return false;
}

uint32_t LanguageFromValue(const std::string& value, const std::string& textPath, Diagnostics& diagnostics) {
  for (uint32_t language : kLanguageSearchOrder)
    if (MentionsLanguage(value, language)) return language;
  diagnostics.Error("Could not determine language from %s. Defaulting to English.\n", textPath.c_str());
  return kGmdEnglish;
}

std::string_view UpToLineEnd(std::string_view text) {
  return text.substr(0, text.find_first_of(std::string_view("\0\r\n", 3)));
}

class GmdTextParser {
 public:
  GmdTextParser(const std::string& textPath, Platform platform, Diagnostics& diagnostics)
      : textPath_(textPath), diagnostics_(diagnostics), image_(GmdIsBigEndian(platform)) {
    image_.Zeros(kGmdLongHeaderSize);
  }

  void Line(std::string_view line) {
    if (continuation_ && !IsTextKeyLine(line)) {
      std::vector<uint8_t>& bytes = image_.Data();
      bytes.back() = '\r';
      bytes.push_back('\n');
      AppendString(line);
      return;
    }
    // Only a text key line reaches here with continuation on, and it has its "=".
    if (line.find('=') == std::string_view::npos) return;
    continuation_ = false;
    std::string key(UpToLineEnd(line)), value;
    SplitKeyValue(key, value);
    Dispatch(key, value);
  }

  bool Finish(std::vector<uint8_t>& image) {
    // Without texts, the names run to the end.
    const std::size_t textStart = textCount_ > 0 ? textStart_ : image_.Size();
    const uint32_t variableNamesSize = uint32_t(textStart - std::size_t(8) * variableCount_ - kGmdLongHeaderSize);
    const uint32_t textSize = uint32_t(image_.Size() - textStart);
    image_.PatchU32(0, kGmdMagic);
    image_.PatchU32(4, version_);
    image_.PatchU32(8, language_);
    image_.PatchU32(20, variableCount_);
    image_.PatchU32(24, textCount_);
    image_.PatchU32(28, variableNamesSize);
    image_.PatchU32(32, textSize);
    image_.PatchU32(36, 7);
    std::memcpy(image_.Data().data() + 40, "RuzaZir", 8);
    image.swap(image_.Data());
    // Without its VERSION line a text (a simple-form one, or another converter's) would
    // rebuild a GMD of version 0.
    if (succeeded_ && !versionSeen_) {
      diagnostics_.Error("%s has no VERSION line, so no GMD is rebuilt from it.\n", textPath_.c_str());
      return false;
    }
    return succeeded_;
  }

 private:
  void Dispatch(const std::string& key, const std::string& value) {
    auto has = [&](const char* word) { return key.find(word) != std::string::npos; };
    if (has("LANGUAGE")) {
      language_ = LanguageFromValue(value, textPath_, diagnostics_);
    } else if (has("GMD")) {
      // The first line only marks the file.
    } else if (has("VERSION")) {
      versionSeen_ = true;
      version_ = uint32_t(ParseTextInteger(value));
      if (!IsWritableGmdVersion(version_)) {
        diagnostics_.Error("Skipped conversion of %s because it's an unsupported version of GMD.\n", textPath_.c_str());
        succeeded_ = false;
      }
    } else if (has("NUMVARS") || has("NUMLINES") || has("VARSSIZE") || has("TEXTSIZE")) {
      // Recomputed from what is written.
    } else if (has("VAR")) {
      Variable(key.substr(key.find("VAR") + 3), value);
    } else if (has("TEXT")) {
      if (textCount_ == 0) textStart_ = image_.Size();
      ++textCount_;
      AppendString(value);
      continuation_ = true;
    }
  }

  // Entries come first. The names repeat the entries' indexes, so the first index lower than
  // the one before, or a return to the first entry's index, starts the names; the second test
  // is what tells a single variable's name from a second entry.
  void Variable(const std::string& indexDigits, const std::string& value) {
    if (phase_ < 2) {
      // All the digits count: the export pads indexes to four and writes larger ones in full.
      const int64_t index = ParseTextInteger(indexDigits);
      if (phase_ == 0) {
        firstIndex_ = index;
        ++phase_;
      } else if (index < previousIndex_ || index == firstIndex_) {
        ++phase_;
      }
      previousIndex_ = index;
      if (phase_ == 1) {
        ++variableCount_;
        image_.U32(uint32_t(index));
        image_.U32(uint32_t(std::strtoull(value.c_str(), nullptr, 10)));
        return;
      }
    }
    AppendString(value);
  }

  void AppendString(std::string_view text) {
    const std::string_view kept = UpToLineEnd(text);
    image_.Bytes(kept.data(), kept.size());
    image_.U8(0);
  }

  const std::string& textPath_;
  Diagnostics& diagnostics_;
  ByteWriter image_;
  uint32_t language_ = 0;
  uint32_t version_ = 0;
  uint32_t variableCount_ = 0;
  uint32_t textCount_ = 0;
  std::size_t textStart_ = 0;  // where the first text begins
  int phase_ = 0;
  int64_t previousIndex_ = 0;
  int64_t firstIndex_ = 0;
  bool continuation_ = false;
  bool versionSeen_ = false;
  bool succeeded_ = true;
};

}  // namespace

bool IsTextKeyLine(std::string_view line) {
  if (line.substr(0, 4) != "TEXT") return false;
  std::size_t end = 4;
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  return end >= 8 && end < line.size() && line[end] == '=';
}

bool IsGmdText(std::string_view text) { return text.substr(0, text.find('\n')).find("GMD") != std::string_view::npos; }

bool ParseGmdText(std::string_view text, Platform platform, const std::string& textPath, Diagnostics& diagnostics,
                  std::vector<uint8_t>& image) {
  if (!IsGmdText(text)) {
    diagnostics.Error("%s is not a GMD text (its first line is not \"GMD\"), so no GMD is rebuilt from it.\n",
                      textPath.c_str());
    return false;
  }
  GmdTextParser parser(textPath, platform, diagnostics);
  // Lines are taken whole, however long; a NUL ends what is read of a line.
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lineFeed = text.find('\n', start);
    const std::size_t end = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
    const std::string_view line = text.substr(start, end - start);
    parser.Line(line.substr(0, line.find('\0')));
    start = end;
  }
  return parser.Finish(image);
}

std::vector<std::string> GmdImportPaths(const std::string& baseName, const std::string&, const ConvertOptions&) {
  return {baseName + kGmdTextSuffix};
}

bool ReadGmdImport(const std::string& baseName, ImportInput& input, Diagnostics&) {
  input.files = ReadImportedFiles(GmdImportPaths(baseName, input.resourcePath, input.options));
  return input.files[0].present;
}

ConversionResult ImportGmdText(const ImportInput& input) {
  ConversionResult result;
  const ImportedFile& textFile = input.files[0];
  std::vector<uint8_t> image;
  const std::string_view text(reinterpret_cast<const char*>(textFile.bytes.data()), textFile.bytes.size());
  if (!ParseGmdText(text, input.options.platform, textFile.path, result.diagnostics, image)) return result;
  result.Replace(input.resourcePath, std::move(image), "Could not open %s for writing.\n");
  // Written as name.new beside the GMD file, the name its text was found by.
  result.files.back().temporaryPath =
      textFile.path.substr(0, textFile.path.size() - std::strlen(kGmdTextSuffix)) + ".new";
  result.whenWritten.Add("Recreated %s from text file.\n", input.resourcePath.c_str());
  return result;
}
