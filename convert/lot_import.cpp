/*
 * Rebuilds a whole LOT file from its edited text. ImportLotText checks the heading line, then
 * walks the text line by line: an "[ENTRY" heading opens a new LotEntry, and the key lines after
 * it go to SetEntryField for that entry. Once the text is used up, repeated entry numbers are
 * replaced and WriteEntry packs the entries in text order. The first bad value ends the import
 * before any output is queued. Nothing is taken from an existing LOT file, so fields absent from
 * the text become zero or empty.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/byte_reader.h"
#include "common/fs.h"
#include "common/portability.h"
#include "common/settings.h"
#include "common/text_line.h"
#include "convert/lot.h"
#include "convert/lot_layout.h"
#include "convert/text_form_values.h"

namespace {

// Longest string1 or Type value kept.
constexpr std::size_t kMaxLotStringLength = 999;

// One entry as read from the text. The zero defaults matter: a key missing from the text is
// written as zero, a missing string as a lone NUL.
struct LotEntry {
  uint32_t number = 0;
  uint32_t type = 0;
  // Slot 0 holds extra1. The array has room for the largest count, whatever the entry's type,
  // because the type may be changed by a later line.
  std::array<uint8_t, kMaxLotExtraBytes> extra{};
  // Ints and bytes as their bits, floats as their bit pattern; the strings live apart.
  std::array<uint32_t, kLotFieldCount> values{};
  std::string string1, typeName;
};

// memcpy reads the bits without breaking the aliasing rules; 1.0f gives 0x3F800000.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// "extra1" to "extra30" (any case): the 1-based index, or 0 for any other key.
int ExtraIndex(const std::string& key) {
  // Five letters plus one or two digits make 6 or 7 characters, which also keeps index at 99 or
  // below.
  if (key.size() < 6 || key.size() > 7 || !EqualsNoCase(std::string_view(key).substr(0, 5), "extra")) return 0;
  int index = 0;
  for (std::size_t i = 5; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return 0;
    index = index * 10 + (key[i] - '0');
  }
  // "extra12" gives 1, then 1 * 10 + 2 = 12. "extra05" and "extra31" give 0 and are then ignored
  // like other unknown keys.
  return key[5] != '0' && index <= kMaxLotExtraBytes ? index : 0;
}

// Stores one field of an entry; false after the error when its value does not fit.
bool SetEntryField(LotEntry& entry, const std::string& key, std::string& value, const TextValuePlace& place,
                   Diagnostics& diagnostics) {
  uint64_t bits = 0;
  // The entry type is not in kLotFields, so it is matched before the table search.
  if (EqualsNoCase(key, "int1")) {
    if (!ReadTextFormInteger(value, 4, place, diagnostics, bits)) return false;
    entry.type = static_cast<uint32_t>(bits);
    return true;
  }
  if (const int extra = ExtraIndex(key)) {
    if (!ReadTextFormInteger(value, 1, place, diagnostics, bits)) return false;
    entry.extra[extra - 1] = static_cast<uint8_t>(bits);
    return true;
  }
  for (std::size_t i = 0; i < kLotFieldCount; ++i) {
    const LotField& field = kLotFields[i];
    if (!EqualsNoCase(key, field.key)) continue;
    // With the closing NUL, a string takes up at most 1000 bytes in the file.
    if (value.size() > kMaxLotStringLength) value.resize(kMaxLotStringLength);
    float number = 0;
    switch (field.kind) {
      case LotFieldKind::Int:
      case LotFieldKind::Byte:
        if (!ReadTextFormInteger(value, field.kind == LotFieldKind::Int ? 4 : 1, place, diagnostics, bits))
          return false;
        // bits is 64 wide, so "-1" arrives with all bits set; the casts cut it to 0xFF for a byte
        // and 0xFFFFFFFF for an int.
        entry.values[i] = static_cast<uint32_t>(field.kind == LotFieldKind::Int ? bits : uint8_t(bits));
        break;
      case LotFieldKind::Float:
        if (!ReadTextFormFloat(value, place, diagnostics, number)) return false;
        entry.values[i] = FloatBits(number);
        break;
      case LotFieldKind::String1:
        entry.string1 = value;
        break;
      case LotFieldKind::TypeName:
        entry.typeName = value;
        break;
    }
    return true;
  }
  // An unknown key is not an error; its line is ignored.
  return true;
}

// A repeated entry number becomes one past the largest number so far.
void MakeEntryNumbersUnique(std::vector<LotEntry>& entries) {
  // The maximum is taken over the whole list first, so a replacement can't collide with a later
  // entry. Numbers 1, 1, 2 become 1, 3, 2: the first holder keeps its number and the order stays.
  uint32_t largest = 0;
  for (const LotEntry& entry : entries)
    if (entry.number > largest) largest = entry.number;
  std::unordered_set<uint32_t> used;
  used.reserve(entries.size());
  for (LotEntry& entry : entries) {
    if (used.count(entry.number)) {
      // Only a wrap past the largest 32-bit number can land on a used one.
      do entry.number = ++largest;
      while (used.count(entry.number));
    }
    used.insert(entry.number);
  }
}

// Mirrors the read order of the export: number, type, extra bytes, then kLotFields in table order.
void WriteEntry(ByteWriter& writer, const LotEntry& entry) {
  writer.U32(entry.number);
  writer.U32(entry.type);
  const int extraCount = LotExtraByteCount(entry.type);
  // Testing for more than 0 also keeps the -1 of an undescribed type from turning into a huge
  // size. Extras beyond the type's count are dropped: type 27 writes extra1 and no others.
  if (extraCount > 0) writer.Bytes(entry.extra.data(), static_cast<std::size_t>(extraCount));
  for (std::size_t i = 0; i < kLotFieldCount; ++i) {
    switch (kLotFields[i].kind) {
      case LotFieldKind::Int:
      case LotFieldKind::Float:
        writer.U32(entry.values[i]);
        break;
      case LotFieldKind::Byte:
        writer.U8(static_cast<uint8_t>(entry.values[i]));
        break;
      case LotFieldKind::String1:
        // size() + 1 includes the closing NUL that ends the string in the file.
        writer.Bytes(entry.string1.c_str(), entry.string1.size() + 1);
        break;
      case LotFieldKind::TypeName:
        writer.Bytes(entry.typeName.c_str(), entry.typeName.size() + 1);
        break;
    }
  }
}

}  // namespace

ConversionResult ImportLotText(const ImportInput& input) {
  const std::string& path = input.resourcePath;
  const ImportedFile& textFile = input.files[0];
  ConversionResult result;
  // Without a text there is nothing to import, so the result comes back empty and without an
  // error.
  if (!textFile.present) return result;
  const std::string_view text(reinterpret_cast<const char*>(textFile.bytes.data()), textFile.bytes.size());

  std::size_t position = 0;
  std::string line, value;
  ReadTextLine(text, position, line);
  if (!CheckTextFormHeading(line, "LOT", textFile.path, result.diagnostics)) return result;

  uint32_t version = 0;
  std::vector<LotEntry> entries;
  int64_t number = 0;
  // Built over the whole text, heading included, so reported line numbers match what an editor
  // shows.
  LineCounter lines(text);
  // lineStart keeps the beginning of the line, because ReadTextLine moves position past it.
  for (std::size_t lineStart = position; ReadTextLine(text, position, line); lineStart = position) {
    if (ReadSectionHeading(line, "[ENTRY", number)) {
      entries.emplace_back();
      entries.back().number = static_cast<uint32_t>(number);
      continue;
    }
    SplitTextFormField(line, value);
    // line holds just the key after the split, and place refers to it rather than copying it, so
    // line must not change while place is in use.
    const TextValuePlace place{textFile.path, lines.LineAt(lineStart), line};
    uint64_t bits = 0;
    // Before the first entry only version is read. The count line is ignored, as the count written
    // is the number of sections found.
    if (!entries.empty()) {
      if (!SetEntryField(entries.back(), line, value, place, result.diagnostics)) return result;
    } else if (EqualsNoCase(line, "version")) {
      if (!ReadTextFormInteger(value, 4, place, result.diagnostics, bits)) return result;
      version = static_cast<uint32_t>(bits);
    }
  }
  MakeEntryNumbersUnique(entries);

  ByteWriter writer;
  writer.Data().reserve(1000 + entries.size() * 200);
  writer.Bytes(kLotMagic, sizeof kLotMagic);
  writer.U32(version);
  writer.U32(static_cast<uint32_t>(entries.size()));
  for (const LotEntry& entry : entries) WriteEntry(writer, entry);

  // Reached only when every value was accepted, so a refused text queues no replacement.
  result.Replace(path, std::move(writer.Data()), "Could not open %s for writing.\n");
  result.whenWritten.Add("Recreated %s from text file.\n", path.c_str());
  return result;
}

std::vector<std::string> LotImportPaths(const std::string&, const std::string& path, const ConvertOptions&) {
  return {path + kLotTextSuffix};
}

// Succeeds even when the text is absent; ImportLotText tests for that itself.
bool ReadLotImport(const std::string& baseName, ImportInput& input, Diagnostics&) {
  input.files = ReadImportedFiles(LotImportPaths(baseName, input.resourcePath, input.options));
  return true;
}
