/*
 * Turns single uncompressed elements into Rgba pixels and back, as a format code directs. The
 * constructor works out the field offsets, the routing and two shortcuts once; it sets the
 * supported flag last, so a refused code leaves it false. Unpacking undoes the byte order,
 * extracts the fields and then routes them to channels, and packing runs the same steps backwards.
 * Callers must check Supported() before they unpack or pack.
 */
#include "texlib/element_codec.h"

#include <cstring>

#include "texlib/endian_mode.h"
#include "texlib/format_code.h"

namespace {

// Reads eight bytes whatever the field's width, so the buffer must extend that far past the
// starting byte.
uint64_t LoadLittle64(const uint8_t* bytes) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// value / 255 for every 8-bit value, as the general unpacking reckons it.
struct ByteLevels {
  float value[256];
  ByteLevels() {
    for (int level = 0; level < 256; ++level) value[level] = float(level) / 255.0f;
  }
};

const ByteLevels kByteLevels;

}  // namespace

// Also builds the reverse map that packing needs. When several channels read one component, the
// lowest channel wins: if R, G and B all read X, X is packed from R.
ChannelRouting::ChannelRouting(uint32_t code) {
  for (int component = 0; component < 4; ++component) feeding_[component] = -1;
  for (int channel = 0; channel < 4; ++channel) {
    source_[channel] = static_cast<uint8_t>(SwizzleSourceOf(code, channel));
    if (source_[channel] < 4 && feeding_[source_[channel]] < 0)
      feeding_[source_[channel]] = static_cast<int8_t>(channel);
  }
}

bool ChannelRouting::IsIdentity() const {
  for (int channel = 0; channel < 4; ++channel)
    if (source_[channel] != channel) return false;
  return true;
}

Rgba ChannelRouting::Route(const float components[4]) const {
  Rgba pixel;
  for (int channel = 0; channel < 4; ++channel) {
    const uint32_t source = source_[channel];
    // Any source code above 3 other than kSwizzleOne yields 0.
    pixel[channel] = source < 4 ? components[source] : source == kSwizzleOne ? 1.0f : 0.0f;
  }
  return pixel;
}

ElementCodec::ElementCodec(uint32_t code) : routing_(code) {
  const GpuFormatInfo& info = GpuFormat(GpuFormatOf(code));
  if (!info.HasComponentLayout() || info.blockWidth != 1 || info.blockHeight != 1) return;
  bytes_ = info.bitsPerTexel / 8;
  endianMode_ = EndianModeOf(code);
  isFloat_ = IsFloatNumberFormat(code);
  // An element smaller than the swap unit cannot be reordered alone, such as one byte under a
  // 16-bit swap.
  if (bytes_ < EndianUnitBytes(endianMode_)) return;
  uint32_t offset = 0;
  for (int component = 0; component < 4; ++component) {
    const uint32_t bits = info.componentBits[component];
    if (bits != 0 && isFloat_ != (bits == 32)) return;  // only 32-bit floats, no 32-bit integers
    if (bits != 0 && !isFloat_ && ComponentSignOf(code, component) != 0) return;
    fields_[component].offset = offset;
    fields_[component].bits = bits;
    // A 32-bit width is kept out of the shift, which would be undefined; those fields are floats
    // and need no scale. Ten bits give 1023.
    fields_[component].maximum = bits == 0 || bits == 32 ? 0.0f : float((1u << bits) - 1);
    offset += bits;
  }
  // The byte shortcut reads elements in place, so it needs mode 0 and present fields that are
  // exactly one aligned byte.
  wholeBytes_ = !isFloat_ && endianMode_ == 0;
  for (const Field& field : fields_)
    wholeBytes_ = wholeBytes_ && (field.bits == 0 || (field.bits == 8 && field.offset % 8 == 0));
  isRgba_ = isFloat_ && endianMode_ == 0 && bytes_ == sizeof(Rgba) && routing_.IsIdentity();
  if (wholeBytes_) {
    // What Route makes of the components Unpack finds: a field's byte, or 0 or 1.
    for (int channel = 0; channel < 4; ++channel) {
      const uint32_t source = SwizzleSourceOf(code, channel);
      // A channel that reads an absent component becomes the constant 0, as it does in Unpack,
      // where absent components stay 0.
      if (source < 4 && fields_[source].bits != 0)
        channelByte_[channel] = int8_t(fields_[source].offset / 8);
      else
        channelConstant_[channel] = source == kSwizzleOne ? 1.0f : 0.0f;
    }
  }
  supported_ = true;
}

// The common layouts of 8-bit fields, looked up rather than divided.
Rgba ElementCodec::UnpackWholeBytes(const uint8_t* element) const {
  Rgba pixel;
  for (int channel = 0; channel < 4; ++channel)
    pixel[channel] =
        channelByte_[channel] >= 0 ? kByteLevels.value[element[channelByte_[channel]]] : channelConstant_[channel];
  return pixel;
}

void ElementCodec::UnpackRow(const uint8_t* elements, uint32_t count, Rgba* row) const {
  // The layout test is made once per row rather than once per element.
  if (wholeBytes_)
    for (uint32_t x = 0; x < count; ++x, elements += bytes_) row[x] = UnpackWholeBytes(elements);
  else
    for (uint32_t x = 0; x < count; ++x, elements += bytes_) row[x] = Unpack(elements);
}

Rgba ElementCodec::Unpack(const uint8_t* element) const {
  if (wholeBytes_) return UnpackWholeBytes(element);
  // The byte order is undone in this copy, leaving the source untouched. Its 24 bytes hold a
  // 16-byte element and leave room for the 8-byte load.
  uint8_t bytes[24] = {};
  std::memcpy(bytes, element, bytes_);
  ApplyEndianMode(bytes, bytes_, endianMode_);
  float components[4] = {0, 0, 0, 0};
  for (int component = 0; component < 4; ++component) {
    const Field& field = fields_[component];
    if (field.bits == 0) continue;
    if (isFloat_) {
      std::memcpy(&components[component], bytes + field.offset / 8, 4);
      continue;
    }
    // Starts at the byte holding the field's lowest bit: a 5-bit field at offset 11 is read from
    // byte 1, shifted by 3 and masked with 31.
    const uint64_t raw = LoadLittle64(bytes + field.offset / 8) >> (field.offset % 8);
    const uint32_t value = static_cast<uint32_t>(raw & ((uint64_t(1) << field.bits) - 1));
    components[component] = float(value) / field.maximum;
  }
  return routing_.Route(components);
}

void ElementCodec::Pack(const Rgba& pixel, float alphaThreshold, uint8_t* element) const {
  uint8_t bytes[24] = {};
  uint64_t packed = 0;
  for (int component = 0; component < 4; ++component) {
    const Field& field = fields_[component];
    if (field.bits == 0) continue;
    const int channel = routing_.ChannelFeeding(component);
    // A component no channel reads is stored as 1.0, so an unused alpha field gets all its bits
    // set.
    const float value = channel < 0 ? 1.0f : pixel[channel];
    if (isFloat_) {
      std::memcpy(bytes + field.offset / 8, &value, 4);
      continue;
    }
    float scaled = Saturate(value) * field.maximum;
    // Moves the rounding point of a one-bit field from 0.5 to the threshold: with 0.25, a value of
    // 0.3 becomes 0.55 and rounds to 1, while 0.2 becomes 0.45 and rounds to 0.
    if (field.bits == 1) scaled += 0.5f - alphaThreshold;
    const float rounded = RoundHalfEven(scaled);
    // The threshold shift can leave the range, so both ends are clamped before the conversion; a
    // negative float cast to unsigned would be undefined.
    const uint64_t quantised = !(rounded > 0)             ? 0
                               : rounded >= field.maximum ? uint64_t(field.maximum)
                                                          : uint64_t(rounded);
    packed |= quantised << field.offset;
  }
  // Float fields are already in the buffer, and this loop would overwrite them with zeros.
  if (!isFloat_)
    for (uint32_t i = 0; i < 8; ++i) bytes[i] = uint8_t(packed >> (8 * i));
  ApplyEndianMode(bytes, bytes_, endianMode_);
  std::memcpy(element, bytes, bytes_);
}
