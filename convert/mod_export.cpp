/*
 * Writes the header and mesh records of a MOD file as text. ExportModText makes sure the header is
 * complete, prints it through WriteFields, then asks FindModMeshRange which records lie inside the
 * file and prints those with the same function. The tables in mod_layout.h decide which fields
 * appear, in what order and in what form.
 */
#include <cstdio>
#include <cstring>

#include "common/bytes.h"
#include "common/fs.h"
#include "common/settings.h"
#include "common/text.h"
#include "convert/mod.h"
#include "convert/mod_layout.h"

namespace {

// record must reach to the end of the last field in the table: 128 bytes for the header, 48 for a
// mesh. The reads are not checked here.
template <std::size_t N>
void WriteFields(const std::array<ModField, N>& fields, const uint8_t* record, std::string& text) {
  for (const ModField& field : fields) {
    const uint8_t* p = record + field.offset;
    switch (field.kind) {
      case ModFieldKind::I16:
        // The cast brings the sign back, so stored 0xFFFF prints as -1.
        text += FormatText("%s = %i\r\n", field.key, static_cast<int16_t>(LoadU16(p, false)));
        break;
      case ModFieldKind::I32:
        text += FormatText("%s = %i\r\n", field.key, static_cast<int32_t>(LoadU32(p, false)));
        break;
      case ModFieldKind::U8:
        text += FormatText("%s = %i\r\n", field.key, p[0]);
        break;
      case ModFieldKind::U32:
        text += FormatText("%s = %u\r\n", field.key, LoadU32(p, false));
        break;
      case ModFieldKind::F32: {
        const uint32_t bits = LoadU32(p, false);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        text += FormatText("%s = %f\r\n", field.key, static_cast<double>(value));
        break;
      }
    }
  }
}

}  // namespace

ConversionResult ExportModText(const ExportInput& input) {
  ConversionResult result = ExportResultFor(input);
  const uint8_t* data = input.data;
  const std::size_t size = input.size;
  // Both the header table and FindModMeshRange need the full 128 bytes.
  if (size < kModHeaderSize) {
    result.diagnostics.Error("%s is shorter than a MOD header; no text written.\n", input.baseName.c_str());
    return result;
  }
  std::string text = "MOD (v1)\r\n";
  WriteFields(kModHeaderFields, data, text);
  text += "\r\n";
  const ModMeshRange meshes = FindModMeshRange(data, size);
  if (meshes.available < meshes.declared)
    result.diagnostics.Warning("Only %i of the %i mesh records of %s lie inside the file; the rest are not listed.\n",
                               meshes.available, meshes.declared, input.baseName.c_str());
  // Runs to available, not declared, so no record is read beyond the end of the data.
  for (int mesh = 0; mesh < meshes.available; ++mesh) {
    text += FormatText("[MESH%04i]\r\n", mesh + 1);
    // Headings count from 1 and records from 0: [MESH0003] is the record at meshes.offset + 96.
    // The import subtracts the 1 again.
    WriteFields(kModMeshFields, data + meshes.offset + kModMeshRecordSize * static_cast<std::size_t>(mesh), text);
    text += "\r\n";
  }
  result.Add(kModTextSuffix, std::vector<uint8_t>(text.begin(), text.end()), WrittenLine::Console,
             kCouldNotOpenForWriting);
  return result;
}
