// Unpacking and packing one uncompressed element of a format code: endian mode, component
// fields and swizzle.
#pragma once
#include <cstdint>

#include "texlib/rgba.h"

// Sends the stored components X, Y, Z, W to R, G, B, A by a code's swizzle.
class ChannelRouting {
 public:
  explicit ChannelRouting(uint32_t code);
  Rgba Route(const float components[4]) const;
  bool IsIdentity() const;
  // Component index (0-3) fed by the first channel that reads it; -1 when none does.
  int ChannelFeeding(int component) const { return feeding_[component]; }

 private:
  uint8_t source_[4];
  int8_t feeding_[4];
};

class ElementCodec {
 public:
  explicit ElementCodec(uint32_t code);
  // False for layouts, number formats and byte orders the converter has no handler for.
  bool Supported() const { return supported_; }
  uint32_t Bytes() const { return bytes_; }
  // Whether an element is an Rgba as it is: four native floats R, G, B, A.
  bool IsRgba() const { return isRgba_; }

  Rgba Unpack(const uint8_t* element) const;
  // Unpack of `count` elements one after another.
  void UnpackRow(const uint8_t* elements, uint32_t count, Rgba* row) const;
  void Pack(const Rgba& pixel, float alphaThreshold, uint8_t* element) const;

 private:
  struct Field {
    uint32_t offset = 0;
    uint32_t bits = 0;
    float maximum = 0;  // 2^bits - 1
  };
  Rgba UnpackWholeBytes(const uint8_t* element) const;

  ChannelRouting routing_;
  Field fields_[4];
  uint32_t bytes_ = 0;
  uint32_t endianMode_ = 0;
  bool isFloat_ = false;
  bool wholeBytes_ = false;
  bool isRgba_ = false;  // four native floats R, G, B, A
  // For layouts of whole bytes: the byte each channel reads, or -1 for a constant.
  int8_t channelByte_[4] = {-1, -1, -1, -1};
  float channelConstant_[4] = {0, 0, 0, 0};
  bool supported_ = false;
};
