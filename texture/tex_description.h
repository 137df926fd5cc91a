// TexDescription: the key=value text written beside an exported image, holding the TEX
// header fields the image cannot carry, and read back when the image is imported.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/settings.h"
#include "texture/tex_formats.h"
#include "texture/tex_header.h"

// Builds the text: the line "TEX", then one "key=value" line per field, each ended by CR LF.
class TexDescription {
 public:
  TexDescription() : text_("TEX\r\n") {}
  void AddInteger(const char* key, int32_t value);
  // Six decimals when they give the float back, else its shortest exact form.
  void AddReal(const char* key, float value);
  void AddText(const char* key, const char* value);
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

TexDescription DescribeTexHeader(const TexHeaderRe5& header);
// The "Texversion" line names RE6 or DMC4SE as the version says.
TexDescription DescribeTexHeader(const TexHeaderRe6& header, TexVersion version, DdsKind kind);

// The name of a file an export writes: the base name and suffix, inside the folder when
// one is given.
std::string OutputName(const std::string& folder, const std::string& baseName, const char* suffix);

// Hands each key and value of a description to the visitor, which returns false to stop.
// Gives false when the first line does not contain "TEX". The walk ends at the end of the
// text or at the first line without "=".
bool ForEachDescriptionField(std::string_view text,
                             const std::function<bool(const std::string& key, const std::string& value)>& visit);

// The first line contains "TEX", as every description's does.
bool IsTexDescription(std::string_view text);

// Leading decimal integer, 0 when there is none; out-of-range values saturate.
int32_t DescriptionInteger(const std::string& value);

// Fill the header record's fields from the description text. True only when the first
// line contains "TEX" and a "Texversion" line of the layout's family was seen; a
// "Texversion" of another family refuses the whole description at once.
bool ParseTexDescription(std::string_view text, TexHeaderRe5& header);
bool ParseTexDescription(std::string_view text, TexHeaderRe6& header);
