#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/fs.h"
#include "common/log.h"
#include "common/portability.h"
#include "common/text_line.h"
#include "convert/mod.h"
#include "convert/mod_layout.h"

bool UpdateModFromText(const std::string& path) {
  const std::string textPath = path + ".txt";
  std::vector<uint8_t> textBytes, image;
  if (!ReadWholeFile(textPath, textBytes)) return false;
  if (!ReadWholeFile(path, image)) {
    LogPrintf("Error: Couldn't open %s for reading.\n", path.c_str());
    return false;
  }
  const std::string_view text(reinterpret_cast<const char*>(textBytes.data()), textBytes.size());

  std::size_t position = 0;
  std::string line, value;
  ReadTextLine(text, position, line);
  if (!CheckTextFormHeading(line, "MOD", textPath)) return false;
  if (image.size() < kModHeaderSize) {
    LogPrintf("Error: %s is shorter than a MOD header; it is left unchanged.\n", path.c_str());
    return false;
  }

  const ModMeshRange meshes = FindModMeshRange(image.data(), image.size());
  uint8_t* record = nullptr;
  int64_t number = 0;
  while (ReadTextLine(text, position, line)) {
    if (ReadSectionHeading(line, "[MESH", number)) {
      const int mesh = static_cast<int>(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
      // A heading naming no record inside the file would patch bytes that are not a
      // mesh record, so the whole text is refused and the file kept as it was.
      if (mesh < 1 || mesh > meshes.available) {
        LogPrintf("Error: %s names mesh %i, but %s has %i mesh records inside the file; it is left unchanged.\n",
                  textPath.c_str(), mesh, path.c_str(), meshes.available);
        return false;
      }
      record = image.data() + meshes.offset + kModMeshRecordSize * static_cast<std::size_t>(mesh - 1);
      continue;
    }
    SplitTextFormField(line, value);
    if (!record) continue;
    if (EqualsNoCase(line, "Material_Index"))
      StoreU16(record + kModMaterialIndexOffset, static_cast<uint16_t>(ParseTextInteger(value)), false);
    else if (EqualsNoCase(line, "Level_of_Detail_Index"))
      record[kModLevelOfDetailOffset] = static_cast<uint8_t>(ParseTextInteger(value));
  }

  if (!ReplaceFileContents(path, image)) {
    LogPrintf("Error: Failed to open %s for writing.\n", path.c_str());
    return false;
  }
  LogPrintf("Updated %s with info from text file.\n", path.c_str());
  return true;
}
