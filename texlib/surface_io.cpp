/*
 * Converts a rectangle between two surfaces, either of which may be block-compressed.
 * ConvertRectangle splits the height into pieces through ShareRows, and ConvertRows handles each
 * piece with its own reader and band buffer. SourceRows delivers rows of Rgba in R, G, B, A order,
 * whatever the source layout; the rows are then packed element by element or gathered in fours and
 * encoded as blocks. For compressed surfaces the pitch spans a row of blocks, not a row of texels.
 */
#include "texlib/surface_io.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "common/ordered_work.h"
#include "texlib/aligned_buffer.h"
#include "texlib/alpha_block_encoder.h"
#include "texlib/block_decode.h"
#include "texlib/colour_block_encoder.h"
#include "texlib/ctx1_block_encoder.h"
#include "texlib/endian_mode.h"
#include "texlib/format_code.h"

namespace {

constexpr uint32_t kBlockSide = 4;

bool IsPremultipliable(uint32_t gpuFormat) { return gpuFormat == gpu::kDxt23 || gpuFormat == gpu::kDxt45; }

// Texel rows of the source rectangle as floats; block rows are decoded once and kept.
class SourceRows {
 public:
  // Members are initialised in declaration order, and later ones use earlier ones, so gpuFormat_,
  // info_, firstBlock_, blocksAcross_ and decoded_ must stay in that sequence. A rectangle from
  // column 5 to 10 starts in block 1 and covers 2 blocks. An uncompressed source gets a
  // one-element buffer, so Ready() works for both kinds.
  SourceRows(const SourceSurface& view, uint32_t flags)
      : view_(view),
        codec_(view.format),
        routing_(view.format),
        gpuFormat_(GpuFormatOf(view.format)),
        info_(GpuFormat(gpuFormat_)),
        unpremultiply_((flags & kConvertSourcePremultiplied) && IsPremultipliable(gpuFormat_)),
        firstBlock_(view.rect.left / kBlockSide),
        blocksAcross_((view.rect.right + kBlockSide - 1) / kBlockSide - firstBlock_),
        decoded_(info_.IsBlockCompressed() ? std::size_t(blocksAcross_) * 16 : 1) {}

  bool Ready() const { return bool(decoded_); }

  // Rows are counted from the top of the rectangle. For compressed sources, ascending calls decode
  // each block row once; jumping back and forth would decode again.
  void Read(uint32_t y, Rgba* row) {
    const uint32_t sourceY = view_.rect.top + y;
    if (!info_.IsBlockCompressed()) {
      const uint8_t* element =
          view_.data + std::size_t(sourceY) * view_.pitch + std::size_t(view_.rect.left) * codec_.Bytes();
      if (codec_.IsRgba()) {
        std::memcpy(static_cast<void*>(row), element, std::size_t(view_.Width()) * sizeof(Rgba));
        return;
      }
      codec_.UnpackRow(element, view_.Width(), row);
      return;
    }
    const uint32_t blockRow = sourceY / kBlockSide;
    if (blockRow != cachedBlockRow_) DecodeBlockRow(blockRow);
    const Rgba* texels = decoded_.Data() + std::size_t(sourceY % kBlockSide) * blocksAcross_ * 4;
    // The rectangle may begin inside a block: left 5 with first block 1 skips one decoded texel.
    const uint32_t skip = view_.rect.left - firstBlock_ * kBlockSide;
    std::copy(texels + skip, texels + skip + view_.Width(), row);
  }

 private:
  // Decodes a row of blocks into four rows of texels.
  void DecodeBlockRow(uint32_t blockRow) {
    cachedBlockRow_ = blockRow;
    const uint32_t bytes = info_.BytesPerBlock();
    const uint8_t* block = view_.data + std::size_t(blockRow) * view_.pitch + std::size_t(firstBlock_) * bytes;
    const std::size_t rowLength = std::size_t(blocksAcross_) * 4;
    for (uint32_t b = 0; b < blocksAcross_; ++b, block += bytes) {
      // Sixteen bytes hold the largest block. The copy is needed because the byte order is changed
      // in place and the source must stay as it is.
      uint8_t raw[16];
      std::memcpy(raw, block, bytes);
      ApplyEndianMode(raw, bytes, EndianModeOf(view_.format));
      Rgba texels[16];
      DecodeBlock(gpuFormat_, raw, texels);
      for (int i = 0; i < 16; ++i) {
        Rgba& texel = texels[i];
        // Runs before routing, while texel.a is still the block's own alpha. A colour of 0.25 at
        // alpha 0.5 becomes 0.5; the result is capped at 1, and zero alpha is skipped to avoid
        // dividing by it.
        if (unpremultiply_ && texel.a > 0)
          for (int c = 0; c < 3; ++c) texel[c] = std::min(1.0f, texel[c] / texel.a);
        const float components[4] = {texel.r, texel.g, texel.b, texel.a};
        // Blocks lie side by side in the buffer: texel 6 of block 2 goes to row 1, column 10.
        decoded_[std::size_t(i / 4) * rowLength + b * 4 + i % 4] = routing_.Route(components);
      }
    }
  }

  // Held by reference, so the surface description must outlive the reader.
  const SourceSurface& view_;
  ElementCodec codec_;
  ChannelRouting routing_;
  uint32_t gpuFormat_;
  const GpuFormatInfo& info_;
  bool unpremultiply_;
  uint32_t firstBlock_;
  uint32_t blocksAcross_;
  AlignedBuffer<Rgba> decoded_;
  // No block row can have this number, since a 32-bit row divided by 4 is far smaller; the first
  // read therefore decodes.
  uint32_t cachedBlockRow_ = UINT32_MAX;
};

// Row y of a destination of four native floats, when it lies where an Rgba may.
Rgba* AlignedRgbaRow(const DestinationSurface& view, uint32_t y) {
  uint8_t* row = view.data + std::size_t(view.rect.top + y) * view.pitch + std::size_t(view.rect.left) * sizeof(Rgba);
  // Null tells the caller to go through the band buffer and PackRow, which copies bytes and needs
  // no alignment.
  return reinterpret_cast<std::uintptr_t>(row) % alignof(Rgba) == 0 ? reinterpret_cast<Rgba*>(row) : nullptr;
}

void PackRow(const DestinationSurface& view, const ElementCodec& codec, uint32_t y, const Rgba* row, uint32_t width,
             float alphaThreshold) {
  uint8_t* element =
      view.data + std::size_t(view.rect.top + y) * view.pitch + std::size_t(view.rect.left) * codec.Bytes();
  for (uint32_t x = 0; x < width; ++x, element += codec.Bytes()) codec.Pack(row[x], alphaThreshold, element);
}

// Writes 8 or 16 bytes in the format's basic byte order; EncodeBand applies the endian mode. The
// texels may be changed on the way, so the caller passes a scratch copy.
void EncodeOneBlock(uint32_t gpuFormat, Rgba texels[16], const ConversionOptions& options, uint8_t* block) {
  float channel[2][16];
  switch (gpuFormat) {
    case gpu::kDxt1: {
      ColourBlockRequest request;
      request.texels = texels;
      // Texels below the threshold are marked transparent, and a single one switches the block to
      // three colours. With all sixteen marked there is no colour left to fit, so a fixed block is
      // written.
      for (int i = 0; i < 16; ++i)
        if (texels[i].a < options.alphaThreshold) request.transparentMask |= 1u << i;
      request.threeColour = request.transparentMask != 0;
      request.dither = options.dither;
      if (request.transparentMask == 0xFFFF)
        WriteTransparentColourBlock(block);
      else
        EncodeColourBlock(request, block);
      break;
    }
    case gpu::kDxt23:
    case gpu::kDxt45: {
      for (int i = 0; i < 16; ++i) {
        // Alpha is gathered unscaled for its own half of the block; only the colours are
        // multiplied by it.
        channel[0][i] = texels[i].a;
        if (options.flags & kConvertDestinationPremultiplied)
          for (int c = 0; c < 3; ++c) texels[i][c] = Saturate(texels[i][c]) * Saturate(texels[i].a);
      }
      if (gpuFormat == gpu::kDxt23)
        EncodeExplicitAlphaBlock(channel[0], options.dither, block);
      else
        EncodeAlphaBlock(channel[0], options.dither, block);
      ColourBlockRequest request;
      request.texels = texels;
      request.dither = options.dither;
      // The alpha half fills the first 8 bytes and the colour half the last 8.
      EncodeColourBlock(request, block + 8);
      break;
    }
    case gpu::kDxt5A:
      for (int i = 0; i < 16; ++i) channel[0][i] = texels[i].a;
      EncodeAlphaBlock(channel[0], options.dither, block);
      break;
    case gpu::kCtx1:
      for (int i = 0; i < 16; ++i) {
        channel[0][i] = texels[i].r;
        channel[1][i] = texels[i].g;
      }
      EncodeCtx1Block(channel[0], channel[1], block);
      break;
    default:
      break;
  }
}

// Encodes up to four texel rows into one row of blocks; missing texels repeat the edge.
void EncodeBand(const DestinationSurface& view, uint32_t blockRow, const Rgba* band, std::size_t bandPitch,
                uint32_t rows, uint32_t width, const ConversionOptions& options) {
  const uint32_t gpuFormat = GpuFormatOf(view.format);
  const uint32_t bytes = GpuFormat(gpuFormat).BytesPerBlock();
  // The rectangle's left and top are divided by 4 with the remainder dropped, so output starts on
  // a block boundary.
  uint8_t* block = view.data + std::size_t(view.rect.top / kBlockSide + blockRow) * view.pitch +
                   std::size_t(view.rect.left / kBlockSide) * bytes;
  for (uint32_t left = 0; left < width; left += kBlockSide, block += bytes) {
    Rgba texels[16];
    // Clamping repeats the last column and row: at width 6 the second block takes columns 4, 5, 5,
    // 5. Both rows and width must be at least 1 here, or the subtraction would wrap.
    for (uint32_t j = 0; j < kBlockSide; ++j)
      for (uint32_t i = 0; i < kBlockSide; ++i)
        texels[j * 4 + i] = band[std::min(j, rows - 1) * bandPitch + std::min(left + i, width - 1)];
    // The block is finished in a local buffer so that the byte order can be applied before it is
    // copied out.
    uint8_t encoded[16];
    EncodeOneBlock(gpuFormat, texels, options, encoded);
    ApplyEndianMode(encoded, bytes, EndianModeOf(view.format));
    std::memcpy(block, encoded, bytes);
  }
}

}  // namespace

// A codec is built just to ask whether it accepts the code; block formats are settled before its
// answer matters.
bool CanReadFormat(uint32_t format) {
  const uint32_t gpuFormat = GpuFormatOf(format);
  return HasBlockCodec(gpuFormat) || ElementCodec(format).Supported();
}

bool CanWriteFormat(uint32_t format) {
  const uint32_t gpuFormat = GpuFormatOf(format);
  return HasBlockCodec(gpuFormat) || ElementCodec(format).Supported();
}

namespace {

// Converts the texel rows [first, last) of the rectangle, first a multiple of the band's rows.
TexStatus ConvertRows(const DestinationSurface& destination, const SourceSurface& source,
                      const ConversionOptions& options, uint32_t first, uint32_t last) {
  const uint32_t width = source.Width();
  // Reader and band belong to this call alone, so calls for different row ranges share no changing
  // state.
  SourceRows reader(source, options.flags);
  const bool blocks = GpuFormat(GpuFormatOf(destination.format)).IsBlockCompressed();
  const uint32_t bandRows = blocks ? kBlockSide : 1;
  AlignedBuffer<Rgba> band(std::size_t(width) * bandRows);
  if (!reader.Ready() || !band) return kTexOutOfMemory;
  const ElementCodec codec(destination.format);
  for (uint32_t top = first; top < last; top += bandRows) {
    // The last band may be short: with 10 rows, the band at row 8 has 2, and EncodeBand fills in
    // the rest.
    const uint32_t rows = std::min(bandRows, last - top);
    // A destination of native floats can take the reader's output directly, without the band. This
    // occurs only with one-row bands, as IsRgba is false for block formats.
    if (Rgba* row = codec.IsRgba() ? AlignedRgbaRow(destination, top) : nullptr) {  // packing copies them
      reader.Read(top, row);
      continue;
    }
    for (uint32_t j = 0; j < rows; ++j) reader.Read(top + j, band.Data() + std::size_t(j) * width);
    // Since the range starts at a multiple of four, top / 4 is an exact block row within the
    // rectangle.
    if (blocks)
      EncodeBand(destination, top / kBlockSide, band.Data(), width, rows, width, options);
    else
      PackRow(destination, codec, top, band.Data(), width, options.alphaThreshold);
  }
  return kTexOk;
}

// Texel rows a worker takes at a time (whole rows of blocks): enough to outweigh handing
// them out, few enough that the workers finish together.
constexpr uint32_t kRowsPerPiece = 4 * kBlockSide;

}  // namespace

// Splits the rows into pieces, the last one possibly shorter: 40 rows at 16 per piece give 0-16,
// 16-32 and 32-40. The piece size must not be zero. With several workers, convert may run for
// different ranges at once, so it must not depend on their order.
TexStatus ShareRows(uint32_t rows, uint32_t rowsPerPiece, int asked,
                    const std::function<TexStatus(uint32_t, uint32_t)>& convert) {
  const std::size_t pieces = (rows + rowsPerPiece - 1) / rowsPerPiece;
  // At least one worker is asked for, but never more than there are pieces; zero rows give zero
  // workers and succeed without a call.
  const int workers = int(std::min<std::size_t>(std::size_t(std::max(1, asked)), pieces));
  if (workers <= 1) return rows == 0 ? kTexOk : convert(0, rows);
  // A piece holds nothing once converted, so that a worker held up (by another program on
  // its core) never keeps the others from starting the next pieces.
  OrderedWork<TexStatus> work;
  work.bytesOf = [](std::size_t) { return uint64_t(1); };
  work.bytesHeld = [](const TexStatus&) { return uint64_t(0); };
  work.produce = [&](std::size_t piece, int, bool) {
    const uint32_t first = uint32_t(piece) * rowsPerPiece;
    return convert(first, std::min(rows, first + rowsPerPiece));
  };
  TexStatus status = kTexOk;
  // Keeps a failed piece's status for the return value and answers false from then on.
  work.finish = [&](std::size_t, TexStatus& result) {
    if (result != kTexOk) status = result;
    return status == kTexOk;
  };
  RunInOrder(pieces, workers, uint64_t(workers), work);
  return status;
}

TexStatus ConvertRectangle(const DestinationSurface& destination, const SourceSurface& source,
                           const ConversionOptions& options) {
  // An empty width succeeds with nothing written; an empty height is handled in ShareRows.
  if (source.Width() == 0) return kTexOk;
  // Every pixel and every block is converted on its own, so the pieces give the same bytes
  // on any worker.
  return ShareRows(source.Height(), kRowsPerPiece, options.workers, [&](uint32_t first, uint32_t last) {
    return ConvertRows(destination, source, options, first, last);
  });
}
