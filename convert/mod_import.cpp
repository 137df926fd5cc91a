/*
 * Patches two fields of the mesh records in a MOD file from its edited text. ReadModImport loads
 * the text and then the MOD file, in the order ModImportPaths gives, and ImportModText relies on
 * those positions. It works on a copy of the MOD bytes: a "[MESH" heading selects a record, and
 * the key lines after it change that record. The copy goes into the result only after the whole
 * text was accepted, so an error midway leaves the file as it was.
 */
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/fs.h"
#include "common/portability.h"
#include "common/settings.h"
#include "common/text_line.h"
#include "convert/mod.h"
#include "convert/mod_layout.h"
#include "convert/text_form_values.h"

ConversionResult ImportModText(const ImportInput& input) {
  const std::string& path = input.resourcePath;
  const ImportedFile& textFile = input.files[0];
  const std::string& textPath = textFile.path;
  ConversionResult result;
  // Has to come before files[1] is touched, because ReadModImport adds that element only when the
  // text exists.
  if (!textFile.present) return result;
  if (!input.files[1].present) {
    result.diagnostics.Error("Couldn't open %s for reading.\n", path.c_str());
    return result;
  }
  std::vector<uint8_t> image = input.files[1].bytes;
  const std::string_view text(reinterpret_cast<const char*>(textFile.bytes.data()), textFile.bytes.size());

  std::size_t position = 0;
  std::string line, value;
  ReadTextLine(text, position, line);
  if (!CheckTextFormHeading(line, "MOD", textPath, result.diagnostics)) return result;
  // FindModMeshRange reads the header without checking the size itself.
  if (image.size() < kModHeaderSize) {
    result.diagnostics.Error("%s is shorter than a MOD header; it is left unchanged.\n", path.c_str());
    return result;
  }

  const ModMeshRange meshes = FindModMeshRange(image.data(), image.size());
  // Stays null until the first mesh heading, so the header fields shown in the text are skipped
  // and edits to them have no effect.
  uint8_t* record = nullptr;
  int64_t number = 0;
  LineCounter lines(text);
  for (std::size_t lineStart = position; ReadTextLine(text, position, line); lineStart = position) {
    if (ReadSectionHeading(line, "[MESH", number)) {
      // Clamped before narrowing; a plain cast would turn 4294967297 into 1 and select the wrong
      // record.
      const int mesh = static_cast<int>(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
      // A heading naming no record inside the file would patch bytes that are not a
      // mesh record, so the whole text is refused and the file kept as it was.
      if (mesh < 1 || mesh > meshes.available) {
        result.diagnostics.Error(
            "%s names mesh %i, but %s has %i mesh records inside the file; it is left unchanged.\n", textPath.c_str(),
            mesh, path.c_str(), meshes.available);
        return result;
      }
      // The pointer stays valid because image is not resized during the loop.
      record = image.data() + meshes.offset + kModMeshRecordSize * static_cast<std::size_t>(mesh - 1);
      continue;
    }
    SplitTextFormField(line, value);
    if (!record) continue;
    const TextValuePlace place{textPath, lines.LineAt(lineStart), line};
    uint64_t bits = 0;
    if (EqualsNoCase(line, "Material_Index")) {
      // Accepts -32768 to 65535. The export prints this field signed, and -1 and 65535 store the
      // same two bytes.
      if (!ReadTextFormInteger(value, 2, place, result.diagnostics, bits)) return result;
      StoreU16(record + kModMaterialIndexOffset, static_cast<uint16_t>(bits), false);
    } else if (EqualsNoCase(line, "Level_of_Detail_Index")) {
      // The export prints this byte unsigned, so 0 to 255 is accepted and -1 refused.
      if (!ReadTextFormUnsigned(value, 1, place, result.diagnostics, bits)) return result;
      record[kModLevelOfDetailOffset] = static_cast<uint8_t>(bits);
    }
  }

  result.Replace(path, std::move(image), "Failed to open %s for writing.\n");
  result.whenWritten.Add("Updated %s with info from text file.\n", path.c_str());
  return result;
}

std::vector<std::string> ModImportPaths(const std::string&, const std::string& path, const ConvertOptions&) {
  return {path + ".txt", path};
}

bool ReadModImport(const std::string& baseName, ImportInput& input, Diagnostics&) {
  const std::vector<std::string> paths = ModImportPaths(baseName, input.resourcePath, input.options);
  // The MOD file is read only when there is a text to patch it with.
  input.files = ReadImportedFiles({paths[0]});
  // False means there is nothing to import; files then holds just the absent text.
  if (!input.files[0].present) return false;
  input.files.push_back(ReadImportedFiles({paths[1]})[0]);
  return true;
}
