// Texture images: a texture's pixels in main memory, laid out for the GS.
//
// A 144-byte little-endian header (GS register templates, sizes, formats and
// eight 12-byte level entries) is followed by the data of every level and,
// for the palette formats, of the CLUT. Each level's data is a DMA chain that
// ends with a ret tag, so an upload packet can call straight into it.
//
// Images come from files: an image is checked once (CheckTextureImage)
// before a texture is made from it, and a bad one is refused with a report.
// The accessors below assume a checked image.
#pragma once
#include <cstdint>
#include <cstring>

namespace vrk {

namespace texture_image {

inline constexpr uint32_t kHeaderSize = 144;
inline constexpr uint32_t kMaxLevels = 7;
inline constexpr uint32_t kEntryCount = 8;
inline constexpr uint32_t kEntrySize = 12;

// Header offsets.
inline constexpr uint32_t kTex0 = 0;
inline constexpr uint32_t kTex1 = 8;
inline constexpr uint32_t kMiptbp1 = 16;
inline constexpr uint32_t kMiptbp2 = 24;
inline constexpr uint32_t kPageCount = 32;
inline constexpr uint32_t kWidth = 34;
inline constexpr uint32_t kHeight = 36;
inline constexpr uint32_t kLodK = 40;
inline constexpr uint32_t kLodL = 42;
inline constexpr uint32_t kLevelCount = 44;
inline constexpr uint32_t kFormat = 45;
inline constexpr uint32_t kClutFormat = 46;
inline constexpr uint32_t kFlags = 47;
inline constexpr uint32_t kEntries = 48;

// Flag bits.
inline constexpr uint8_t kFlagMipBuild = 1u << 0;
inline constexpr uint8_t kFlagRelocated = 1u << 1;

// Size-word bit of a level stored pre-swizzled (sent as PSMCT32).
inline constexpr uint32_t kSizePreSwizzled = 1u << 31;

// The mip-building layout: after offset 46 the level page offsets, the two
// pictures' sizes and their data.
inline constexpr uint32_t kMipPageOffsets = 48;  // seven 16-bit page offsets
inline constexpr uint32_t kMipPictureA = 64;     // width, height, format (16-bit each)
inline constexpr uint32_t kMipPictureB = 72;
inline constexpr uint32_t kMipData = 80;
inline constexpr uint32_t kMipClut256Bytes = 1024;
inline constexpr uint32_t kMipClut16Bytes = 64;

}  // namespace texture_image

// Pixel formats of texture images (GS PSM codes).
enum TexturePsm : uint8_t {
  kTexPsmCT32 = 0x00,
  kTexPsmCT24 = 0x01,
  kTexPsmCT16 = 0x02,
  kTexPsmT8 = 0x13,
  kTexPsmT4 = 0x14,
};

// Bits a pixel of the format takes (0 for a format images may not use).
int TexturePsmBits(uint32_t psm);
// True for the palette formats PSMT8 and PSMT4.
inline bool TexturePsmIndexed(uint32_t psm) { return psm == kTexPsmT8 || psm == kTexPsmT4; }

// One level entry (or the CLUT entry) as stored.
struct TextureLevelEntry {
  uint32_t data = 0;         // offset of the DMA chain (an address once relocated); 0: absent
  uint16_t blockOffset = 0;  // 256-byte blocks above the texture's VRAM base
  uint16_t qwords = 0;       // quadwords of pixel data
  uint32_t size = 0;         // width bits 0-15, height bits 16-30, bit 31 pre-swizzled

  uint32_t Width() const { return size & 0xFFFF; }
  uint32_t Height() const { return (size >> 16) & 0x7FFF; }
  bool PreSwizzled() const { return (size & texture_image::kSizePreSwizzled) != 0; }
};

// Little-endian field access of an image in memory.
inline uint8_t ImageU8(const uint8_t* image, uint32_t offset) { return image[offset]; }
inline uint16_t ImageU16(const uint8_t* image, uint32_t offset) {
  return static_cast<uint16_t>(image[offset] | image[offset + 1] << 8);
}
inline uint32_t ImageU32(const uint8_t* image, uint32_t offset) {
  return static_cast<uint32_t>(ImageU16(image, offset)) | static_cast<uint32_t>(ImageU16(image, offset + 2)) << 16;
}
inline uint64_t ImageU64(const uint8_t* image, uint32_t offset) {
  return static_cast<uint64_t>(ImageU32(image, offset)) | static_cast<uint64_t>(ImageU32(image, offset + 4)) << 32;
}
void ImagePut16(uint8_t* image, uint32_t offset, uint16_t value);
void ImagePut32(uint8_t* image, uint32_t offset, uint32_t value);
void ImagePut64(uint8_t* image, uint32_t offset, uint64_t value);

// Entry i (0-7) of an image's header.
TextureLevelEntry ReadLevelEntry(const uint8_t* image, uint32_t index);

// Checks an image of `size` bytes: header fields, formats, sizes, every
// level's data chain and VRAM place, and the CLUT entry. A bad image is
// reported (naming `name`) and refused: false.
bool CheckTextureImage(const uint8_t* image, uint32_t size, const char* name);

// Turns the data offsets of the level entries into addresses, once: an image
// already relocated is left alone. The image must lie in EE memory.
void RelocateTextureImage(uint8_t* image);

// VRAM blocks (256 bytes) a w x h rectangle of the format takes from its
// buffer base with buffer width bw (64-pixel units): one more than the
// highest block the rectangle touches.
uint32_t TextureFootprintBlocks(uint32_t psm, uint32_t bw, uint32_t w, uint32_t h);

// The buffer width (64-pixel units) an upload of a level of width w uses.
inline uint32_t LevelBufferWidth(uint32_t psm, uint32_t w) {
  const uint32_t bw = w / 64;
  const uint32_t least = TexturePsmIndexed(psm) ? 2u : 1u;
  return bw > least ? bw : least;
}

// The exponent of a power of two (floor of log2 for other values, 0 for 0).
inline uint32_t SideExponent(uint32_t v) {
  uint32_t n = 0;
  while (v > 1) {
    v >>= 1;
    ++n;
  }
  return n;
}

// Quadwords of a w x h image of `bits` per pixel, rounded up.
inline uint32_t PixelQwords(uint32_t w, uint32_t h, int bits) {
  const uint64_t total = static_cast<uint64_t>(w) * h * static_cast<uint32_t>(bits);
  return static_cast<uint32_t>((total + 127) / 128);
}

}  // namespace vrk
