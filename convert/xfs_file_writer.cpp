/*
 * Builds the file in two passes over the same structs. The first only computes: it places the
 * offset table, the definitions and the member names one after another, then rounds up to find
 * where the data begins. The second writes those parts in the same order. Offsets count from the
 * end of the header, so the header's length, which varies with the version, doesn't affect them.
 */
#include "convert/xfs_file_writer.h"

#include <string>
#include <unordered_map>

#include "common/byte_reader.h"

namespace {

// Writes 16 bytes for version 6, 20 for 9 and 265, and 24 for the rest. The count and data start
// come from the arguments; header.structCount and header.dataStart are not used.
void WriteHeader(ByteWriter& out, const XfsHeader& header, uint32_t structCount, uint32_t dataStart,
                 bool& unfamiliarVersion) {
  const uint16_t version = header.version;
  unfamiliarVersion = version != 6 && version != 9 && version != 15 && version != 265;
  out.Bytes(kXfsMagic, sizeof kXfsMagic);
  out.U16(version);
  out.U16(header.type);
  if (version != 6) out.U32(header.int1);
  if (version != 6 && version != 9 && version != 265) out.U32(header.int2);
  out.U32(structCount);
  out.U32(dataStart);
}

}  // namespace

std::vector<uint8_t> AssembleXfsFile(const XfsHeader& header, const std::vector<XfsStructDef>& structs,
                                     const std::vector<uint8_t>& dataSection, bool& unfamiliarVersion) {
  const bool structInt1 = XfsStructHasInt1(header.version);
  const uint64_t tableSize = 4 * uint64_t(structs.size());

  std::vector<uint32_t> definitionOffsets;
  uint64_t cursor = tableSize;
  for (const XfsStructDef& def : structs) {
    definitionOffsets.push_back(uint32_t(cursor));
    cursor += 8 + kXfsMemberDefSize * uint64_t(def.members.size()) + (structInt1 ? 4 : 0);
  }

  std::vector<uint32_t> nameOffsets;
  std::vector<const std::string*> placedNames;
  std::unordered_map<std::string, uint32_t> placed;
  for (const XfsStructDef& def : structs)
    for (const XfsMemberDef& member : def.members) {
      // Each member gets an offset, even for a shared name, since the second pass takes them by
      // running index.
      const auto [at, isNew] = placed.try_emplace(member.name, uint32_t(cursor));
      nameOffsets.push_back(at->second);
      if (!isNew) continue;
      placedNames.push_back(&member.name);
      cursor += member.name.size() + 1;
    }
  // Rounds up to 4: names that end at 37 put the data at 40, and the Zeros call below fills the 3
  // bytes between.
  const uint64_t dataStart = (cursor + 3) / 4 * 4;

  ByteWriter out;
  WriteHeader(out, header, uint32_t(structs.size()), uint32_t(dataStart), unfamiliarVersion);
  const std::size_t headerSize = out.Size();
  for (uint32_t offset : definitionOffsets) out.U32(offset);
  std::size_t member = 0;
  for (const XfsStructDef& def : structs) {
    out.U32(def.hash);
    if (structInt1) out.U32(def.int1);
    out.U32(uint32_t(def.members.size()));
    for (const XfsMemberDef& m : def.members) {
      out.U32(nameOffsets[member++]);
      out.U8(m.type);
      out.U8(m.unknown);
      out.U32(m.size);
      out.U32(m.int1);
      out.U32(m.int2);
      out.U32(m.int3);
      out.U16(m.short1);
    }
  }
  for (const std::string* name : placedNames) out.Bytes(name->c_str(), name->size() + 1);
  out.Zeros(std::size_t(headerSize + dataStart - out.Size()));
  out.Bytes(dataSection.data(), dataSection.size());
  return std::move(out.Data());
}
