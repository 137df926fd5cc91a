// Which converter runs for an extracted entry, and for each file before packing.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/container.h"

enum class ExtractConverter { None, GmdToText, TexToTga, TexToDds, TexToDdsBigEndian, ModToText, XfsToXml, LotToText };
enum class PackConverter { None, TgaToTex, DdsToTex, DdsToTexBigEndian, TextToGmd, XmlToXfs, TextToLot, TextToMod };

// The first matching row wins; content shorter than four bytes has no magic.
ExtractConverter ChooseExtractConverter(const std::string& namePart, const uint8_t* content, std::size_t size);
PackConverter ChoosePackConverter(const std::string& extension, const uint8_t* magic, std::size_t magicSize);

// The companion files the conversions of one extraction have written, and the entry each
// was written for, so that one conversion never replaces another's (a.tex and a.gmd would
// both write a.txt).
class ExtractionCompanions {
 public:
  // Records paths for the entry; false, after an error naming both entries, when another
  // entry's conversion has written one of them.
  bool Claim(const std::vector<std::string>& paths, const std::string& entryName);

 private:
  std::unordered_map<std::string, std::string> writers_;  // folded path, entry name
};

void ConvertExtractedEntry(const ArcEntry& entry, const std::string& namePart, const std::string& folder,
                           const uint8_t* content, uint32_t realSize, ExtractionCompanions& companions);

// Converter calls that reported success during the last packing pass.
struct ConversionCounters {
  int tex = 0, gmd = 0, xfs = 0, lot = 0, mod = 0;
};
extern ConversionCounters ConversionCounts;

// Splits a relative path at its first "." into base and extension, dropping any
// further "." from the extension (a.b.tex gives a and btex).
void SplitAtFirstDot(const std::string& relativePath, std::string& base, std::string& extension);

// Rebuilds engine files from their edited companions before packing.
void TryToConvertFiles();
