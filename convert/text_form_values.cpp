/*
 * Reads the numeric values of the LOT and MOD texts and reports the bad ones. Each ReadTextForm
 * function hands the text to the strict parsers and, if they refuse it, passes to ReportBadValue
 * the place the caller supplied. LineCounter provides the line number for that place.
 */
#include "convert/text_form_values.h"

#include "convert/number_text.h"

namespace {

// Always returns false, so callers can chain it after a parser with || or return it directly.
bool ReportBadValue(const std::string& value, const std::string& what, const TextValuePlace& place,
                    Diagnostics& diagnostics) {
  diagnostics.Error("%s line %zu: \"%s\" is not %s (%s).\n", place.textPath.c_str(), place.line, value.c_str(),
                    what.c_str(), place.key.c_str());
  return false;
}

std::string IntegerWhat(int width, const char* kind) {
  std::string what = "a";
  // Picks the article by sound: "an 8-bit", but "a 16-bit" and "a 32-bit".
  what += width == 1 ? "n " : " ";
  what += std::to_string(width * 8);
  what += "-bit ";
  return what + kind;
}

}  // namespace

std::size_t LineCounter::LineAt(std::size_t position) {
  // Continues from where the last call stopped, so a whole import scans the text only once.
  for (; countedTo_ < position && countedTo_ < text_.size(); ++countedTo_)
    if (text_[countedTo_] == '\n') ++line_;
  return line_;
}

bool ReadTextFormInteger(const std::string& value, int width, const TextValuePlace& place, Diagnostics& diagnostics,
                         uint64_t& bits) {
  // Decimal only, so "010" is ten and "0x10" is refused.
  return ParseWholeInteger(value, BitsRangeOf(width, false), bits) ||
         ReportBadValue(value, IntegerWhat(width, "integer"), place, diagnostics);
}

bool ReadTextFormUnsigned(const std::string& value, int width, const TextValuePlace& place, Diagnostics& diagnostics,
                          uint64_t& bits) {
  return ParseWholeInteger(value, IntegerRangeOf(width, false, false), bits) ||
         ReportBadValue(value, IntegerWhat(width, "unsigned integer"), place, diagnostics);
}

bool ReadTextFormFloat(const std::string& value, const TextValuePlace& place, Diagnostics& diagnostics, float& number) {
  double parsed = 0;
  if (!ParseWholeFloat(value, 4, parsed)) return ReportBadValue(value, "an f32", place, diagnostics);
  number = NarrowToFloat(parsed);
  return true;
}
