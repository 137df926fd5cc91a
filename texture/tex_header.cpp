/*
 * Moves both TEX header layouts between a byte stream and their records. The order of the calls is
 * the file layout, so each reader and its writer must list the fields in the same order. The fixed
 * part is read in full before one check for failure, and only then does its mip count size the
 * offset table.
 */
#include "texture/tex_header.h"

#include "common/bytes.h"

namespace {

bool ReadMipOffsets(ByteReader& reader, uint8_t count, std::vector<uint32_t>& offsets) {
  // Cleared first, so a failed read does not leave offsets from an earlier header in a reused
  // record.
  offsets.clear();
  const uint8_t* table = reader.Span(4 * std::size_t(count));
  if (!table) return false;
  offsets.resize(count);
  for (std::size_t i = 0; i < count; ++i) offsets[i] = LoadU32(table + 4 * i, reader.BigEndian());
  return true;
}

}  // namespace

void TexHeaderRe6::SetDimensionWord(uint32_t word) {
  mipCount = uint8_t(word);
  // The word 0x1001000B gives 11 mips, width 0x100 * 4 = 1024 and height 0x100 * 2 = 512. Packing
  // drops remainders, so a width of 1022 would come back as 1020.
  width = (word >> 8 & 0xFFF) * 4;
  height = (word >> 20) * 2;
}

void TexHeaderRe6::SetFormatWord(uint32_t word) {
  byte1 = uint8_t(word);
  formatCode = uint8_t(word >> 8);
  byte2 = uint8_t(word >> 16);
  byte3 = uint8_t(word >> 24);
}

bool ReadTexHeader(ByteReader& reader, TexHeaderRe5& header) {
  header.magic = reader.U32();
  header.uint1 = reader.U32();
  header.mipCount = reader.U8();
  header.byte1 = reader.U8();
  header.byte2 = reader.U8();
  header.byte3 = reader.U8();
  header.width = reader.U16();
  header.height = reader.U16();
  header.uint2 = reader.U32();
  header.textureType = reader.U32();
  header.float1 = reader.F32();
  header.float2 = reader.F32();
  header.float3 = reader.F32();
  header.uint3 = reader.U32();
  // Checked before mipCount is used, since a count from a failed read says nothing about the
  // table.
  if (reader.Failed()) return false;
  return ReadMipOffsets(reader, header.mipCount, header.mipOffsets);
}

bool ReadTexHeader(ByteReader& reader, TexHeaderRe6& header) {
  header.magic = reader.U32();
  header.uint1 = reader.U32();
  header.SetDimensionWord(reader.U32());
  header.SetFormatWord(reader.U32());
  if (reader.Failed()) return false;
  return ReadMipOffsets(reader, header.mipCount, header.mipOffsets);
}

void WriteTexHeader(const TexHeaderRe5& header, ByteWriter& writer) {
  writer.U32(header.magic);
  writer.U32(header.uint1);
  writer.U8(header.mipCount);
  writer.U8(header.byte1);
  writer.U8(header.byte2);
  writer.U8(header.byte3);
  writer.U16(header.width);
  writer.U16(header.height);
  writer.U32(header.uint2);
  writer.U32(header.textureType);
  writer.F32(header.float1);
  writer.F32(header.float2);
  writer.F32(header.float3);
  writer.U32(header.uint3);
  // The number of entries follows the vector, not mipCount, so both must agree for Length() to
  // match what is written.
  for (uint32_t offset : header.mipOffsets) writer.U32(offset);
}

void WriteTexHeader(const TexHeaderRe6& header, ByteWriter& writer) {
  writer.U32(header.magic);
  writer.U32(header.uint1);
  writer.U32(header.DimensionWord());
  writer.U32(header.FormatWord());
  for (uint32_t offset : header.mipOffsets) writer.U32(offset);
}
