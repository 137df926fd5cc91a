#include <cstdio>
#include <cstring>

#include "common/bytes.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/text.h"
#include "convert/mod.h"
#include "convert/mod_layout.h"

namespace {

template <std::size_t N>
void WriteFields(const std::array<ModField, N>& fields, const uint8_t* record, std::string& text) {
  for (const ModField& field : fields) {
    const uint8_t* p = record + field.offset;
    switch (field.kind) {
      case ModFieldKind::I16:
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

std::string ModTextPath(const std::string& folder, const std::string& entryPath) {
  return (folder.empty() ? "" : folder + "\\") + entryPath + ".mod.txt";
}

void ConvertModToText(const std::string& folder, const std::string& entryPath, const uint8_t* data, std::size_t size) {
  const std::string textPath = ModTextPath(folder, entryPath);
  if (size < kModHeaderSize) {
    LogPrintf("Error: %s is shorter than a MOD header; no text written.\n", entryPath.c_str());
    return;
  }
  // The text is made before its file is opened, so that running out of memory leaves none.
  std::string text = "MOD (v1)\r\n";
  WriteFields(kModHeaderFields, data, text);
  text += "\r\n";
  const ModMeshRange meshes = FindModMeshRange(data, size);
  if (meshes.available < meshes.declared)
    LogPrintf("Warning: Only %i of the %i mesh records of %s lie inside the file; the rest are not listed.\n",
              meshes.available, meshes.declared, entryPath.c_str());
  for (int mesh = 0; mesh < meshes.available; ++mesh) {
    text += FormatText("[MESH%04i]\r\n", mesh + 1);
    WriteFields(kModMeshFields, data + meshes.offset + kModMeshRecordSize * static_cast<std::size_t>(mesh), text);
    text += "\r\n";
  }
  std::FILE* file = OpenFile(textPath, "wb");
  if (!file) {
    LogPrintf("Error: Couldn't open %s for writing.\n", textPath.c_str());
    return;
  }
  if (!WriteAndClose(file, text.data(), text.size())) {
    RemoveFile(textPath);
    LogPrintf("Error: Couldn't write %s.\n", textPath.c_str());
    return;
  }
  ConsolePrintf("Wrote %s\n", textPath.c_str());
}
