/*
 * Turns a binary LOT file into an editable text. ExportLotText checks the magic and the header
 * size, then BuildText reads version and count and calls WriteEntry once per entry until one
 * fails. One ByteReader runs through the whole file, so each entry starts where the last one
 * stopped, and the read order has to follow kLotFields exactly. The outcome of an entry travels up
 * as an EntryResult, which BuildText turns into an error message.
 */
#include <cstdio>
#include <cstring>

#include "common/byte_reader.h"
#include "common/conversion_output.h"
#include "common/fs.h"
#include "common/settings.h"
#include "common/text.h"
#include "convert/lot.h"
#include "convert/lot_layout.h"

namespace {

// Unsupported and Truncated both end the export, because entries are packed without a stored
// length and the start of the next one would be unknown.
enum class EntryResult { Written, Unsupported, Truncated };

// Appends one entry's section; reader stops at the entry's end.
EntryResult WriteEntry(ByteReader& reader, std::string& text, uint32_t& entryType) {
  const uint32_t number = reader.U32();
  entryType = reader.U32();
  if (reader.Failed()) return EntryResult::Truncated;
  // Tested before anything is appended, so an unsupported entry leaves no half-written section in
  // the text.
  const int extraCount = LotExtraByteCount(entryType);
  if (extraCount < 0) return EntryResult::Unsupported;

  text += FormatText("\r\n[ENTRY%04i]\r\n", static_cast<int32_t>(number));
  text += FormatText("int1 = %i\r\n", static_cast<int32_t>(entryType));
  // Bytes print signed, so 0xFF becomes -1. The import takes -128 to 255 for a byte and gets the
  // same bits back. A failed read here is caught by the check after the first field.
  for (int i = 1; i <= extraCount; ++i) text += FormatText("extra%i = %i\r\n", i, static_cast<int8_t>(reader.U8()));
  for (const LotField& field : kLotFields) {
    switch (field.kind) {
      case LotFieldKind::Int:
        text += FormatText("%s = %i\r\n", field.key, static_cast<int32_t>(reader.U32()));
        break;
      case LotFieldKind::Byte:
        text += FormatText("%s = %i\r\n", field.key, static_cast<int8_t>(reader.U8()));
        break;
      case LotFieldKind::Float:
        text += FormatText("%s = %.10f\r\n", field.key, static_cast<double>(reader.F32()));
        break;
      case LotFieldKind::String1: {
        const std::string value = reader.CString();
        // An empty string1 gets no line; the import then keeps its empty default and writes just
        // the closing NUL.
        if (!value.empty()) text += FormatText("%s = %s\r\n", field.key, value.c_str());
        break;
      }
      case LotFieldKind::TypeName: {
        const std::string value = reader.CString();
        text += FormatText("%s = %s", field.key, value.c_str());
        // The line end comes after this call, so whatever it appends stays on the Type line.
        WriteEnemyComment(value, text);
        text += "\r\n";
        break;
      }
    }
    if (reader.Failed()) return EntryResult::Truncated;
  }
  return EntryResult::Written;
}

// Builds the whole text; false (with the message) when the data can't be described.
bool BuildText(const uint8_t* data, std::size_t size, const std::string& name, std::string& text,
               Diagnostics& diagnostics) {
  ByteReader reader(data, size);
  // The caller has already compared these four bytes with the magic.
  reader.Skip(4);
  const uint32_t version = reader.U32();
  const int32_t count = static_cast<int32_t>(reader.U32());
  text = "LOT (v1)\r\n";
  text += FormatText("version = %u\r\ncount = %u\r\n", version, static_cast<uint32_t>(count));
  for (int32_t index = 0; index < count; ++index) {
    // Filled by WriteEntry even when it refuses the entry, since the error message needs the type.
    uint32_t entryType = 0;
    switch (WriteEntry(reader, text, entryType)) {
      case EntryResult::Written:
        break;
      case EntryResult::Unsupported:
        diagnostics.Error("Unsupported type %i with LOT file %s\n", static_cast<int32_t>(entryType), name.c_str());
        return false;
      case EntryResult::Truncated:
        // index + 1 is the entry's place in the file, not the number stored in it.
        diagnostics.Error("Entry %i of LOT file %s runs past the end of its data.\n", index + 1, name.c_str());
        return false;
    }
  }
  return true;
}

}  // namespace

std::string LotTextSuffix(const std::string& extension) { return "." + extension + kLotTextSuffix; }

ConversionResult ExportLotText(const ExportInput& input) {
  ConversionResult result = ExportResultFor(input);
  const uint8_t* data = input.data;
  const std::size_t size = input.size;
  // The size test has to come first, or memcmp could read past a shorter input.
  if (size < 4 || std::memcmp(data, kLotMagic, 4) != 0) {
    result.diagnostics.Error("Magic is not correct for LOT file.\n");
    return result;
  }
  // Guarantees the 12 bytes BuildText reads without checking: magic, version and count, 4 each.
  if (size < kLotHeaderSize) {
    result.diagnostics.Error("LOT file %s ends inside its header.\n", input.baseName.c_str());
    return result;
  }
  std::string text;
  // On failure text still holds the sections written so far, and the result is added either way.
  const bool built = BuildText(data, size, input.baseName, text, result.diagnostics);
  result.Add(LotTextSuffix(input.namePart), std::vector<uint8_t>(text.begin(), text.end()), WrittenLine::Log,
             "Could not open %s for writing.\n");
  // An older text would no longer match the file.
  result.files.back().stale = !built;
  return result;
}
