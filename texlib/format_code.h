// Console texture format codes: the bit fields of a code and the per-GPU-format table.
#pragma once
#include <cstdint>

namespace gpu {
constexpr uint32_t k8 = 2;
constexpr uint32_t k1555 = 3;
constexpr uint32_t k565 = 4;
constexpr uint32_t k8888 = 6;
constexpr uint32_t k88 = 10;
constexpr uint32_t k4444 = 15;
constexpr uint32_t kDxt1 = 18;
constexpr uint32_t kDxt23 = 19;
constexpr uint32_t kDxt45 = 20;
constexpr uint32_t k32Float = 36;
constexpr uint32_t k32x2Float = 37;
constexpr uint32_t k32x4Float = 38;
constexpr uint32_t kDxt5A = 59;
constexpr uint32_t kCtx1 = 60;
}  // namespace gpu

// Codes the converters pass literally.
constexpr uint32_t kFloatImageFormat = 0x1A22AA26;   // four native floats R, G, B, A
constexpr uint32_t kArgbNativeFormat = 0x18280006;   // bytes B, G, R, A in memory
constexpr uint32_t kArgbConsoleFormat = 0x18280086;  // bytes A, R, G, B in memory
constexpr uint32_t kDxt1ConsoleFormat = 0x1A200052;
constexpr uint32_t kDxt5ConsoleFormat = 0x1A200054;
constexpr uint32_t kDxt5AConsoleFormat = 0x1A20007B;
constexpr uint32_t kCtx1ConsoleFormat = 0x1A20007C;

constexpr uint32_t kTiledBit = 1u << 8;

inline uint32_t GpuFormatOf(uint32_t code) { return code & 63; }
inline uint32_t EndianModeOf(uint32_t code) { return (code >> 6) & 3; }
inline bool IsTiled(uint32_t code) { return (code & kTiledBit) != 0; }
// Two sign bits for stored component 0..3 (X, Y, Z, W).
inline uint32_t ComponentSignOf(uint32_t code, int component) { return (code >> (9 + 2 * component)) & 3; }
inline bool IsFloatNumberFormat(uint32_t code) { return ((code >> 17) & 1) != 0; }
// Which stored component (0-3) or constant (4 = zero, 5 = one) feeds output channel
// 0..3 (R, G, B, A).
inline uint32_t SwizzleSourceOf(uint32_t code, int channel) { return (code >> (18 + 3 * channel)) & 7; }
constexpr uint32_t kSwizzleZero = 4;
constexpr uint32_t kSwizzleOne = 5;

struct GpuFormatInfo {
  uint8_t bitsPerTexel;
  uint8_t blockWidth;
  uint8_t blockHeight;
  // Bit widths of the stored components X, Y, Z, W (0 = absent) for the layouts the
  // pixel converter unpacks; all zero for the rest.
  uint8_t componentBits[4];

  uint32_t BytesPerBlock() const { return blockWidth * blockHeight * bitsPerTexel / 8u; }
  bool IsBlockCompressed() const { return blockWidth == 4 && blockHeight == 4; }
  bool HasComponentLayout() const { return componentBits[0] != 0; }
};

// Information for GPU formats 0..63; higher bits of the argument are ignored.
const GpuFormatInfo& GpuFormat(uint32_t gpuFormat);
