#include "texture/png_file.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "common/byte_reader.h"

// libpng reports errors by longjmp to the setjmp of the call that met them. Each call
// into libpng that can fail is made from a function of its own that holds no object with
// a destructor, and the state libpng's callbacks change lives outside it, in a PngStream.

namespace {

// The most compressed data can expand: deflate codes 258 bytes in two bits at best.
constexpr uint64_t kMaxDeflateRatio = 1032;

struct PngStream {
  ByteReader* reader = nullptr;            // reading
  std::vector<uint8_t>* output = nullptr;  // writing
  char error[200] = "";
  char warning[200] = "";  // the last one, which often says what an error is about
};

PngStream& StreamOf(png_structp png) { return *static_cast<PngStream*>(png_get_error_ptr(png)); }

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  std::snprintf(StreamOf(png).error, sizeof PngStream::error, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp message) {
  std::snprintf(StreamOf(png).warning, sizeof PngStream::warning, "%s", message);
}

void ReadFromMemory(png_structp png, png_bytep data, std::size_t length) {
  if (!StreamOf(png).reader->Bytes(data, length)) png_error(png, "The file ends before its last chunk");
}

void WriteToMemory(png_structp png, png_bytep data, std::size_t length) {
  bool written = true;
  try {
    StreamOf(png).output->insert(StreamOf(png).output->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    written = false;
  }
  if (!written) png_error(png, "Out of memory");
}

void FlushNothing(png_structp) {}

// Owns libpng's read or write state.
class PngHandle {
 public:
  explicit PngHandle(bool writing) : writing_(writing) {}
  ~PngHandle() {
    if (writing_)
      png_destroy_write_struct(&png, &info);
    else
      png_destroy_read_struct(&png, &info, nullptr);
  }
  PngHandle(const PngHandle&) = delete;
  PngHandle& operator=(const PngHandle&) = delete;

  // False when libpng could not have its memory.
  bool Start(PngStream& stream) {
    png = writing_ ? png_create_write_struct(PNG_LIBPNG_VER_STRING, &stream, OnError, OnWarning)
                   : png_create_read_struct(PNG_LIBPNG_VER_STRING, &stream, OnError, OnWarning);
    if (png) info = png_create_info_struct(png);
    return info != nullptr;
  }

  png_structp png = nullptr;
  png_infop info = nullptr;

 private:
  bool writing_;
};

// The chunks up to the pixels, the header among them.
bool ReadHeader(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
  png_read_info(png, info);
  return true;
}

// Every transformation to 8-bit blue, green, red, alpha.
bool SetUpTransformations(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_expand(png);  // palette to colours, grey below 8 bits to 8, tRNS to alpha
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool ReadPixels(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, info);  // the checksums and chunks to the end
  return true;
}

bool WriteImage(png_structp png, png_infop info, const ImageBuffer& image) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  for (uint32_t y = 0; y < image.height; ++y) png_write_row(png, image.Bytes() + std::size_t(y) * image.pitch);
  png_write_end(png, info);
  return true;
}

std::string Reason(const PngStream& stream) {
  std::string reason = stream.error[0] ? stream.error : "libpng could not have its memory";
  if (stream.warning[0]) reason = reason + " (" + stream.warning + ")";
  return reason;
}

// Why the image the header claims is not read, or nothing; before the transformations,
// while the header's own channels and depth are seen.
std::string SizeProblem(png_structp png, png_infop info, std::size_t fileSize) {
  const uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  const uint64_t pixels = uint64_t(width) * height;
  const uint64_t storedBits = pixels * png_get_channels(png, info) * png_get_bit_depth(png, info);
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (pixels > kMaxPngPixels) return "An image of " + size + " pixels is larger than any texture";
  if (storedBits / 8 > kMaxDeflateRatio * fileSize)
    return "An image of " + size + " pixels cannot be held in " + std::to_string(fileSize) + " bytes";
  return "";
}

bool Fail(ImageBuffer& image, std::string& error, std::string reason) {
  image.Release();
  image.kind = PixelKind::None;
  error = std::move(reason);
  return false;
}

}  // namespace

bool ReadPngRgba(const std::vector<uint8_t>& bytes, ImageBuffer& image, std::string& error) {
  image.Release();
  error.clear();
  // The header must be the first chunk, as the format says; libpng would read past chunks before it.
  constexpr std::size_t kFirstChunkType = 12;
  if (bytes.size() >= kFirstChunkType + 4 && png_sig_cmp(bytes.data(), 0, 8) == 0 &&
      std::memcmp(bytes.data() + kFirstChunkType, "IHDR", 4) != 0)
    return Fail(image, error, "The first chunk is not IHDR");
  ByteReader reader(bytes);
  PngStream stream;
  stream.reader = &reader;
  PngHandle handle(false);
  if (!handle.Start(stream)) return Fail(image, error, Reason(stream));
  png_set_read_fn(handle.png, &stream, ReadFromMemory);
  if (!ReadHeader(handle.png, handle.info)) return Fail(image, error, Reason(stream));
  const std::string sizeProblem = SizeProblem(handle.png, handle.info, bytes.size());
  if (!sizeProblem.empty()) return Fail(image, error, sizeProblem);
  if (!SetUpTransformations(handle.png, handle.info)) return Fail(image, error, Reason(stream));

  image.kind = PixelKind::Argb32;
  image.width = png_get_image_width(handle.png, handle.info);
  image.height = png_get_image_height(handle.png, handle.info);
  image.pitch = image.width * 4;
  if (png_get_rowbytes(handle.png, handle.info) != image.pitch)
    return Fail(image, error, "libpng gives rows of another size");
  std::unique_ptr<png_bytep[]> rows(new (std::nothrow) png_bytep[image.height]);
  if (!rows || !image.Allocate(std::size_t(image.pitch) * image.height)) return Fail(image, error, "Out of memory");
  for (uint32_t y = 0; y < image.height; ++y) rows[y] = image.Bytes() + std::size_t(y) * image.pitch;
  if (!ReadPixels(handle.png, handle.info, rows.get())) return Fail(image, error, Reason(stream));
  return true;
}

std::vector<uint8_t> WritePngRgba(const ImageBuffer& image) {
  if (image.kind != PixelKind::Argb32 || image.width == 0 || image.height == 0 || !image.Bytes() ||
      image.width > kMaxPngSide || image.height > kMaxPngSide || image.pitch < image.width * 4)
    return {};
  std::vector<uint8_t> png;
  PngStream stream;
  stream.output = &png;
  PngHandle handle(true);
  if (!handle.Start(stream)) return {};
  png_set_write_fn(handle.png, &stream, WriteToMemory, FlushNothing);
  if (!WriteImage(handle.png, handle.info, image)) return {};
  return png;
}
