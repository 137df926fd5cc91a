// A 2D texture rebuilt from an image: every mip level resampled, encoded in the console
// format and tiled the way the console reads it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/conversion_output.h"
#include "texlib/status.h"
#include "texlib/texture_layout.h"
#include "texture/image_buffer.h"

class CBaseTexture {
 public:
  // The console layout of the texture: its record, the base level's size and the mip
  // levels' size in bytes.
  virtual TexStatus DescribeLayout(TextureLayout* layout, uint32_t* baseSize, uint32_t* mipSize) = 0;

 protected:
  ~CBaseTexture() = default;
};

// Levels to build for a request: 0, or more than the full chain of a width x height
// texture, gives the full chain.
uint32_t LevelsToBuild(uint32_t requested, uint32_t width, uint32_t height);

class CTexture2D final : public CBaseTexture {
 public:
  // The image is a loaded one (Float4); its name is for messages.
  CTexture2D(std::string imageName, ImageBuffer image, std::string formatName, uint32_t width, uint32_t height,
             uint32_t levels);

  TexStatus DescribeLayout(TextureLayout* layout, uint32_t* baseSize, uint32_t* mipSize) override;

  // Looks up the format and settles the size and level count. False, without a message,
  // for an unknown format name; false after an error when the requested size is not the
  // image's.
  bool Prepare(Diagnostics& diagnostics);

  // Appends the new image data to data (a header it goes after, or nothing): base level
  // first and then the mip levels, in the layout DescribeLayout gives. False, with data as
  // it was, when nothing could be built; std::bad_alloc when memory runs out.
  bool BuildTexImageData(std::vector<uint8_t>& data, int workers = 1);

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  uint32_t Levels() const { return levels_; }
  // The format's code, with the tiled bit cleared for a "D3DFMT_LIN_" name.
  uint32_t FormatCode() const;

 private:
  bool LookUpFormat();

  std::string formatName_;
  int formatIndex_ = 0;
  int linear_ = 0;
  uint32_t levels_ = 1;
  std::string imageName_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  ImageBuffer image_;
};
