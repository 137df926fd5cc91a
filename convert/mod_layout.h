// The parts of a MOD file the text shows: the 128-byte header and the 48-byte mesh
// records at MeshOffset. Little-endian whatever the platform.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// The last header field starts at 124 and takes 4 bytes, which ends exactly here.
constexpr std::size_t kModHeaderSize = 128;
// Also the distance from one record to the next; the last field, Hash, fills bytes 44 to 47.
constexpr std::size_t kModMeshRecordSize = 48;
constexpr std::size_t kModMeshCountOffset = 8;
// Where the header stores MeshOffset, not where the mesh records begin.
constexpr std::size_t kModMeshOffsetOffset = 48;
// Counted from the start of a mesh record. The 16-bit value fills bytes 5 and 6, an odd address,
// so it is read and written through the byte helpers, not through a uint16_t pointer.
constexpr std::size_t kModMaterialIndexOffset = 5;
// The single byte right after Material_Index; a wider store at offset 5 would overwrite it.
constexpr std::size_t kModLevelOfDetailOffset = 7;

// Sets both the width read and the sign printed. WriteFields switches over these, so a new kind
// needs a case there.
enum class ModFieldKind { I16, I32, U8, U32, F32 };

struct ModField {
  const char* key;
  // From the start of the header or of the mesh record, depending on the table.
  std::size_t offset;
  ModFieldKind kind;
};

// Covers bytes 4 to 127 without a gap; the first four bytes are not shown. The array size must
// match the rows, as a missing row would become an entry with a null key.
inline constexpr std::array<ModField, 33> kModHeaderFields = {{
    {"Version", 4, ModFieldKind::I16},
    {"BoneCount", 6, ModFieldKind::I16},
    {"MeshCount", 8, ModFieldKind::I16},
    {"MaterialCount", 10, ModFieldKind::I16},
    {"VertCount", 12, ModFieldKind::I32},
    {"FaceNum", 16, ModFieldKind::I32},
    {"EdgeNum", 20, ModFieldKind::I32},
    {"VertexBufferSize", 24, ModFieldKind::I32},
    {"unk1", 28, ModFieldKind::I32},
    {"GroupsCount", 32, ModFieldKind::I32},
    {"BoneOffset", 36, ModFieldKind::I32},
    {"GroupsOffset", 40, ModFieldKind::I32},
    {"MaterialOffset", 44, ModFieldKind::I32},
    {"MeshOffset", 48, ModFieldKind::I32},
    {"VertOffset", 52, ModFieldKind::I32},
    {"FaceOffset", 56, ModFieldKind::I32},
    {"FileSize", 60, ModFieldKind::I32},
    {"BoundingSphere0", 64, ModFieldKind::F32},
    {"BoundingSphere1", 68, ModFieldKind::F32},
    {"BoundingSphere2", 72, ModFieldKind::F32},
    {"BoundingSphere3", 76, ModFieldKind::F32},
    {"BoundingBoxMin0", 80, ModFieldKind::F32},
    {"BoundingBoxMin1", 84, ModFieldKind::F32},
    {"BoundingBoxMin2", 88, ModFieldKind::F32},
    {"BoundingBoxMin3", 92, ModFieldKind::F32},
    {"BoundingBoxMax0", 96, ModFieldKind::F32},
    {"BoundingBoxMax1", 100, ModFieldKind::F32},
    {"BoundingBoxMax2", 104, ModFieldKind::F32},
    {"BoundingBoxMax3", 108, ModFieldKind::F32},
    {"unk2", 112, ModFieldKind::I32},
    {"unk3", 116, ModFieldKind::I32},
    {"unk4", 120, ModFieldKind::I32},
    {"unk5", 124, ModFieldKind::I32},
}};

// Covers all 48 bytes of a record. Only Material_Index and Level_of_Detail_Index are read back by
// ImportModText, which matches those names itself and uses the offset constants above, so a change
// to either row has to be made there too.
inline constexpr std::array<ModField, 21> kModMeshFields = {{
    {"MeshType", 0, ModFieldKind::I16},
    {"VertexCount", 2, ModFieldKind::I16},
    {"Group_Index", 4, ModFieldKind::U8},
    {"Material_Index", 5, ModFieldKind::I16},
    {"Level_of_Detail_Index", 7, ModFieldKind::U8},
    {"_class", 8, ModFieldKind::U8},
    {"mesh_class", 9, ModFieldKind::U8},
    {"Vertex_Stride", 10, ModFieldKind::U8},
    {"Render_Mode", 11, ModFieldKind::U8},
    {"Vertex_Position", 12, ModFieldKind::U32},
    {"Vertex_Offset", 16, ModFieldKind::U32},
    {"Vertex_Format", 20, ModFieldKind::U32},
    {"Face_Position", 24, ModFieldKind::U32},
    {"Face_Count", 28, ModFieldKind::U32},
    {"Face_Offset", 32, ModFieldKind::U32},
    {"bone_id_start", 36, ModFieldKind::U8},
    {"unique_boneids", 37, ModFieldKind::U8},
    {"Mesh_Index", 38, ModFieldKind::I16},
    {"Min_Index", 40, ModFieldKind::I16},
    {"Max_Index", 42, ModFieldKind::I16},
    {"Hash", 44, ModFieldKind::U32},
}};

// The records of a MOD image that its header announces and that lie wholly inside it.
struct ModMeshRange {
  int declared = 0;   // MeshCount, negative counted as none
  int available = 0;  // how many of those fit between MeshOffset and the end
  // Start of the first record, from the beginning of the image. Both converters use it only for
  // records counted in available.
  std::size_t offset = 0;
};
// image must hold at least the header.
ModMeshRange FindModMeshRange(const uint8_t* image, std::size_t size);
