// DDS to TEX for PC and PlayStation 3 textures: the header is rebuilt from the
// TexDescription and the DDS dimensions, and the DDS image data, in the TEX's format,
// follows it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/conversion_output.h"
#include "texture/dds_header.h"
#include "texture/image_buffer.h"
#include "texture/tex_header.h"

// Reads "<base>.txt" and "<base>.dds" for ImportDdsTex; DdsImportPaths names what it looks at.
std::vector<std::string> DdsImportPaths(const std::string& baseName, const std::string& texPath,
                                        const ConvertOptions& options);
bool ReadDdsImport(const std::string& baseName, ImportInput& input, Diagnostics& diagnostics);

// File offsets of the levels as the DDS's size and pixel format suggest them, the first
// level starting right after the header.
std::vector<uint32_t> EstimateMipOffsets(const DdsImageInfo& dds, uint32_t mipCount, uint32_t headerLength);

// The whole TEX file for a header filled from a description and a whole DDS file: the
// DDS's size and level count, the header's format (read as the TEX version reads it).
// A DDS that stores that format gives its image data unchanged, any other its picture
// encoded in that format. False, after an error naming ddsName, when the DDS is not one
// this import reads, does not hold every level it claims, or cannot be represented.
bool BuildTexFromDds(TexHeaderRe5 header, TexVersion version, const std::vector<uint8_t>& dds, bool bigEndian,
                     const std::string& ddsName, Diagnostics& diagnostics, std::vector<uint8_t>& tex, int workers = 1);
bool BuildTexFromDds(TexHeaderRe6 header, TexVersion version, const std::vector<uint8_t>& dds, bool bigEndian,
                     const std::string& ddsName, Diagnostics& diagnostics, std::vector<uint8_t>& tex, int workers = 1);

// The whole TEX file for a header filled from a description and a Float4 picture: the
// picture's size, the header's level count with the mips made by the box filter, and
// the header's format. False, after an error naming imageName, when the picture is too
// large for the header or too small for its levels.
bool BuildTexFromPicture(TexHeaderRe5 header, TexVersion version, ImageBuffer picture, bool bigEndian,
                         const std::string& imageName, Diagnostics& diagnostics, std::vector<uint8_t>& tex,
                         int workers = 1);
bool BuildTexFromPicture(TexHeaderRe6 header, TexVersion version, ImageBuffer picture, bool bigEndian,
                         const std::string& imageName, Diagnostics& diagnostics, std::vector<uint8_t>& tex,
                         int workers = 1);

// The TEX file rebuilt from its description and its DDS (files: the description, then the
// DDS), in the layout of the options' TEX version; big-endian on PlayStation 3.
ConversionResult ImportDdsTex(const ImportInput& input);
