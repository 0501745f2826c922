// Writer of texture images: the 144-byte header (TEX0, TEX1, MIPTBP1 and
// MIPTBP2 templates, VRAM page count, size, LOD, level count, pixel and CLUT
// formats, flags, eight 12-byte level entries) and each level's pixels as a
// DMA chain of one ret tag carrying them. Palette images get their CLUT as
// one more entry after the last level, in the order the GS reads it (for
// 256 entries, entries 8-15 and 16-23 of every 32 change places).
//
// Levels are placed in VRAM one after another, each on whole pages, unless
// the description gives block offsets and the page count; tests that need a bad
// image change the written bytes or the overrides.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/ChunkFileWriter.h"

namespace tools {

// GS pixel formats a texture image may use.
enum TextureFormat : uint8_t { kTexCT32 = 0x00, kTexCT24 = 0x01, kTexCT16 = 0x02, kTexT8 = 0x13, kTexT4 = 0x14 };

struct TextureLevelDesc {
  // Pixels as the GS transfer takes them (PSMCT32 four bytes a pixel,
  // PSMCT24 three, PSMCT16 two, PSMT8 one, PSMT4 two pixels a byte with the
  // first in the low half), padded with zeros to whole quadwords.
  std::vector<uint8_t> pixels;
  // A level stored pre-swizzled: the pixels are a PSMCT32 image of
  // sendWidth x sendHeight that lands the level's own pixels in VRAM.
  bool preSwizzled = false;
  uint32_t sendWidth = 0, sendHeight = 0;
  std::optional<uint16_t> blockOffset;  // default: the next free page
};

struct TextureImageDesc {
  uint8_t format = kTexCT32;
  uint8_t clutFormat = kTexCT32;  // PSMT8 and PSMT4 images
  uint32_t width = 0, height = 0;
  std::vector<TextureLevelDesc> levels;  // level 0 first, each half the size of the one before
  // CLUT entries in index order: PSMCT32 colours (0xAABBGGRR) or PSMCT16
  // values; 256 for PSMT8, 16 for PSMT4.
  std::vector<uint32_t> palette;
  std::optional<uint16_t> clutBlockOffset;
  std::optional<uint16_t> pageCount;  // default: what the levels take
  std::optional<uint64_t> tex1;       // default: MXL = levels - 1, nearest
  int16_t lodK = 0;                   // 1/16 units
  uint16_t lodL = 0;
  uint8_t flags = 0;                  // bit 0 would ask for the mip-building layout
};

// The image's bytes; an empty vector when the description cannot be written (no
// levels, more than seven, a palette of the wrong size).
std::vector<uint8_t> WriteTextureImage(const TextureImageDesc& desc);

// A mip-building image: the texture (width u, height t, `levels` levels of
// PSMCT32) is composed on the GS from picture B (8-bit, u/4 x t/4, through a
// 256-entry PSMCT32 CLUT, enlarged four times) with picture A (4-bit, u x t,
// through a 16-entry PSMCT32 CLUT) blended over it by the CLUT's alpha, and
// then halved level by level.
struct MipBuildImageDesc {
  uint32_t width = 0, height = 0, levels = 1;
  std::vector<uint8_t> pictureA;   // u * t / 2 bytes, two pixels a byte
  std::vector<uint8_t> pictureB;   // u/4 * t/4 bytes
  std::vector<uint32_t> clut256;   // index order, 0xAABBGGRR
  std::vector<uint32_t> clut16;
  std::optional<uint16_t> pageCount;                 // default: the levels' pages
  std::optional<std::vector<uint16_t>> pageOffsets;  // default: one level after the other
};

// The mip-building image's bytes; empty when the description cannot be written.
std::vector<uint8_t> WriteMipBuildImage(const MipBuildImageDesc& desc);

// The chunk payload of a "texture" resource: {int32 length, int32 width,
// int32 height} and the image.
std::vector<uint8_t> TextureChunkBody(const std::vector<uint8_t>& image, uint32_t width, uint32_t height);

}  // namespace tools

namespace tools {

// A "texture" resource of that name holding the image.
ChunkFileResource TextureResource(const std::string& name, const std::vector<uint8_t>& image, uint32_t width,
                                  uint32_t height);

// The sample data's picture: a side x side PSMT8 image (a checker of two
// colour ramps through a 256-entry CLUT) with its half-size level.
std::vector<uint8_t> SampleTextureImage(uint32_t side);

// A side x side PSMCT32 image of one level: a checker of 8 x 8 squares of
// colours a and b (0x00BBGGRR), starting with a in the first corner; one
// plain colour when both are the same.
std::vector<uint8_t> CheckerTextureImage(uint32_t side, uint32_t a, uint32_t b);

}  // namespace tools
