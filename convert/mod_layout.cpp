/*
 * Works out which mesh records of a MOD image can be read, from the count and offset in its
 * header. An offset outside the image leaves none available, while the declared count is still
 * returned for messages.
 */
#include "convert/mod_layout.h"

#include "common/bytes.h"

ModMeshRange FindModMeshRange(const uint8_t* image, std::size_t size) {
  ModMeshRange range;
  const int16_t meshCount = static_cast<int16_t>(LoadU16(image + kModMeshCountOffset, false));
  const int32_t meshOffset = static_cast<int32_t>(LoadU32(image + kModMeshOffsetOffset, false));
  range.declared = meshCount > 0 ? meshCount : 0;
  if (meshOffset < 0 || static_cast<std::size_t>(meshOffset) > size) return range;
  range.offset = static_cast<std::size_t>(meshOffset);
  // With 1000 bytes, offset 200 and 20 declared records, 800 / 48 gives 16 whole records, so 16
  // are available.
  const std::size_t fitting = (size - range.offset) / kModMeshRecordSize;
  range.available = fitting < static_cast<std::size_t>(range.declared) ? static_cast<int>(fitting) : range.declared;
  return range;
}
