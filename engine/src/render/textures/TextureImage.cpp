#include "render/textures/TextureImage.h"

#include "console/core/Address.h"
#include "foundation/DebugOutput.h"

namespace vrk {

namespace ti = texture_image;

namespace {

// DMA tag ids a level's data chain may use: data in line (cnt) and the
// closing ret. Any other tag would send the upload elsewhere in memory.
constexpr uint32_t kTagCnt = 1;
constexpr uint32_t kTagRet = 6;

// Largest texture side the GS addresses (TW and TH up to 10).
constexpr uint32_t kMaxSide = 1024;
// GS pages a texture may ask for: the texture region runs from page 288 to 511.
constexpr uint32_t kMaxPages = 224;

// Block order inside a GS page: 8 x 4 blocks for the 32- and 8-bit formats,
// 4 x 8 blocks for the 16- and 4-bit ones.
constexpr uint8_t kOrder32[32] = {0, 1, 4, 5, 16, 17, 20, 21, 2,  3,  6,  7,  18, 19, 22, 23,
                                  8, 9, 12, 13, 24, 25, 28, 29, 10, 11, 14, 15, 26, 27, 30, 31};
constexpr uint8_t kOrder16[32] = {0, 2, 8,  10, 1,  3,  9,  11, 4,  6,  12, 14, 5,  7,  13, 15,
                                  16, 18, 24, 26, 17, 19, 25, 27, 20, 22, 28, 30, 21, 23, 29, 31};

struct PageShape {
  uint32_t pageW, pageH, blockW, blockH, blockCols;
  const uint8_t* order;
};

PageShape ShapeOf(uint32_t psm) {
  switch (psm) {
    case kTexPsmCT16: return {64, 64, 16, 8, 4, kOrder16};
    case kTexPsmT8: return {128, 64, 16, 16, 8, kOrder32};
    case kTexPsmT4: return {128, 128, 32, 16, 4, kOrder16};
    default: return {64, 32, 8, 8, 8, kOrder32};
  }
}

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

uint32_t Bits(uint64_t v, int lo, int n) { return static_cast<uint32_t>((v >> lo) & ((1ull << n) - 1)); }

// The offset of an entry's data inside the image: stored as an offset, or as
// an address once the image was relocated. ~0u when it cannot lie inside.
uint32_t DataOffset(const uint8_t* image, uint32_t stored) {
  if (!(ImageU8(image, ti::kFlags) & ti::kFlagRelocated)) return stored;
  const uintptr_t base = reinterpret_cast<uintptr_t>(image);
  const uintptr_t at = stored;
  return at >= base && at - base <= UINT32_MAX ? static_cast<uint32_t>(at - base) : ~0u;
}

class Checker {
 public:
  Checker(const uint8_t* image, uint32_t size, const char* name) : image_(image), size_(size), name_(name) {}

  bool Fail(const char* what, uint32_t value) const {
    ReportError("Texture image \"%s\": %s (%u); the texture is not made.\n", name_ ? name_ : "", what, value);
    return false;
  }

  // A data chain of cnt tags closed by a ret tag, all inside the image,
  // carrying exactly `qwords` quadwords.
  bool Chain(uint32_t stored, uint32_t qwords, uint32_t entry) const {
    uint32_t at = DataOffset(image_, stored);
    if (at == ~0u || at < ti::kHeaderSize || at % 16 != 0 || at >= size_)
      return Fail("level data lies outside the image", entry);
    uint32_t carried = 0;
    for (;;) {
      if (size_ - at < 16) return Fail("level data chain runs past the end", entry);
      const uint64_t tag = ImageU64(image_, at);
      const uint32_t id = Bits(tag, 28, 3);
      const uint32_t qwc = Bits(tag, 0, 16);
      if (id != kTagCnt && id != kTagRet) return Fail("level data chain has a tag other than cnt or ret", entry);
      at += 16;
      if ((size_ - at) / 16 < qwc) return Fail("level data chain runs past the end", entry);
      at += qwc * 16;
      carried += qwc;
      if (carried > qwords) break;
      if (id == kTagRet) break;
    }
    if (carried != qwords) return Fail("level data chain does not carry the level's pixels", entry);
    return true;
  }

  bool Place(uint32_t blockOffset, uint32_t blocks, uint32_t pages, uint32_t entry) const {
    if (blockOffset + blocks > pages * 32) return Fail("level does not fit the texture's VRAM pages", entry);
    return true;
  }

  bool Direct() const;
  bool MipBuild() const;

 private:
  const uint8_t* image_;
  uint32_t size_;
  const char* name_;
};

bool Checker::Direct() const {
  const uint32_t count = ImageU8(image_, ti::kLevelCount);
  const uint32_t psm = ImageU8(image_, ti::kFormat);
  const uint32_t width = ImageU16(image_, ti::kWidth);
  const uint32_t height = ImageU16(image_, ti::kHeight);
  const uint32_t pages = ImageU16(image_, ti::kPageCount);
  const uint64_t tex0 = ImageU64(image_, ti::kTex0);
  const uint64_t tex1 = ImageU64(image_, ti::kTex1);
  const int bits = TexturePsmBits(psm);

  if (count < 1 || count > ti::kMaxLevels) return Fail("level count out of range", count);
  if (bits == 0) return Fail("unknown pixel format", psm);
  if (!IsPowerOfTwo(width) || width > kMaxSide) return Fail("width is not a power of two up to 1024", width);
  if (!IsPowerOfTwo(height) || height > kMaxSide) return Fail("height is not a power of two up to 1024", height);
  if (pages < 1 || pages > kMaxPages) return Fail("VRAM page count out of range", pages);
  if (Bits(tex0, 20, 6) != psm) return Fail("TEX0 template names another pixel format", Bits(tex0, 20, 6));
  if (Bits(tex0, 26, 4) != SideExponent(width) || Bits(tex0, 30, 4) != SideExponent(height))
    return Fail("TEX0 template's size differs from the image's", Bits(tex0, 26, 8));
  if (Bits(tex1, 2, 3) >= count) return Fail("TEX1 template selects levels the image lacks", Bits(tex1, 2, 3));

  for (uint32_t i = 0; i < count; ++i) {
    const TextureLevelEntry e = ReadLevelEntry(image_, i);
    const uint32_t levelW = width >> i ? width >> i : 1;
    const uint32_t levelH = height >> i ? height >> i : 1;
    const uint32_t w = e.Width(), h = e.Height();
    const uint32_t sendPsm = e.PreSwizzled() ? static_cast<uint32_t>(kTexPsmCT32) : psm;
    if (e.PreSwizzled()) {
      if (w == 0 || h == 0 || static_cast<uint64_t>(w) * h * 32 != static_cast<uint64_t>(levelW) * levelH * bits)
        return Fail("pre-swizzled level's size does not hold the level", i);
    } else if (w != levelW || h != levelH) {
      return Fail("level size differs from the image's", i);
    }
    const uint32_t bw = LevelBufferWidth(psm, w);
    if (w > bw * 64 || w > 2047 || h > 2047) return Fail("level wider than its buffer", i);
    if (e.qwords != PixelQwords(w, h, TexturePsmBits(sendPsm))) return Fail("level quadword count is wrong", i);
    if (!Chain(e.data, e.qwords, i)) return false;
    if (!Place(e.blockOffset, TextureFootprintBlocks(sendPsm, bw, w, h), pages, i)) return false;
  }

  if (TexturePsmIndexed(psm)) {
    const uint32_t cpsm = ImageU8(image_, ti::kClutFormat);
    if (cpsm != kTexPsmCT32 && cpsm != kTexPsmCT16) return Fail("CLUT pixel format is not PSMCT32 or PSMCT16", cpsm);
    if (Bits(tex0, 51, 4) != cpsm) return Fail("TEX0 template names another CLUT format", Bits(tex0, 51, 4));
    const TextureLevelEntry clut = ReadLevelEntry(image_, count);
    const uint32_t cw = psm == kTexPsmT8 ? 16 : 8, ch = psm == kTexPsmT8 ? 16 : 2;
    const uint32_t qwords = PixelQwords(cw, ch, TexturePsmBits(cpsm));
    if (clut.data == 0) return Fail("CLUT entry missing", count);
    if (clut.qwords != qwords) return Fail("CLUT quadword count is wrong", clut.qwords);
    if (!Chain(clut.data, qwords, count)) return false;
    if (!Place(clut.blockOffset, TextureFootprintBlocks(cpsm, 1, cw, ch), pages, count)) return false;
  }
  return true;
}

// The mip-building layout: a 4-bit picture of the full size and an 8-bit
// picture of a quarter of each side, composed and reduced on the GS.
bool Checker::MipBuild() const {
  const uint32_t count = ImageU8(image_, ti::kLevelCount);
  const uint32_t u = ImageU16(image_, ti::kWidth);
  const uint32_t t = ImageU16(image_, ti::kHeight);
  const uint32_t pages = ImageU16(image_, ti::kPageCount);
  if (size_ < ti::kMipData) return Fail("image shorter than its header", size_);
  if (count < 1 || count > ti::kMaxLevels) return Fail("level count out of range", count);
  if (!IsPowerOfTwo(u) || u < 4 || u > kMaxSide) return Fail("width is not a power of two from 4 to 1024", u);
  if (!IsPowerOfTwo(t) || t < 4 || t > kMaxSide) return Fail("height is not a power of two from 4 to 1024", t);
  if ((u / 4) * (t / 4) % 16 != 0) return Fail("picture B does not fill whole quadwords", u * t);
  if ((u >> (count - 1)) < 2 || (t >> (count - 1)) < 2) return Fail("more levels than the size allows", count);
  if (pages < 1 || pages > kMaxPages) return Fail("VRAM page count out of range", pages);
  if (ImageU16(image_, ti::kMipPictureA) != u || ImageU16(image_, ti::kMipPictureA + 2) != t ||
      ImageU16(image_, ti::kMipPictureA + 4) != kTexPsmT4)
    return Fail("picture A is not a 4-bit picture of the texture's size", ImageU16(image_, ti::kMipPictureA));
  if (ImageU16(image_, ti::kMipPictureB) != u / 4 || ImageU16(image_, ti::kMipPictureB + 2) != t / 4 ||
      ImageU16(image_, ti::kMipPictureB + 4) != kTexPsmT8)
    return Fail("picture B is not an 8-bit picture of a quarter size", ImageU16(image_, ti::kMipPictureB));
  const uint64_t need = ti::kMipData + ti::kMipClut256Bytes + (u / 4) * (t / 4) + ti::kMipClut16Bytes + u * t / 2;
  if (size_ < need) return Fail("image shorter than its pictures", size_);
  // Every level at its page offset, and the CLUTs and pictures above level
  // 0, inside the pages the texture takes (its own and four more).
  const uint32_t limit = (pages + 4) * 32;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t w = u >> i, h = t >> i;
    const uint32_t offset = ImageU16(image_, ti::kMipPageOffsets + 2 * i);
    const uint32_t blocks = TextureFootprintBlocks(kTexPsmCT32, w / 64 ? w / 64 : 1, w, h);
    if (offset * 32 + blocks > limit) return Fail("level does not fit the texture's VRAM pages", i);
  }
  const auto atLeast1 = [](uint32_t v) { return v ? v : 1u; };
  const uint32_t clut = atLeast1(u / 64) * atLeast1(t / 32) * 32;
  const uint32_t pictureA = clut + 32, pictureB = pictureA + atLeast1(t / 128) * atLeast1(u / 128) * 32;
  if (pictureA + TextureFootprintBlocks(kTexPsmT4, atLeast1(u / 64), u, t) > limit ||
      pictureB + TextureFootprintBlocks(kTexPsmT8, atLeast1(u / 256), u / 4, t / 4) > limit)
    return Fail("pictures do not fit the texture's VRAM pages", pages);
  return true;
}

}  // namespace

int TexturePsmBits(uint32_t psm) {
  switch (psm) {
    case kTexPsmCT32: return 32;
    case kTexPsmCT24: return 24;
    case kTexPsmCT16: return 16;
    case kTexPsmT8: return 8;
    case kTexPsmT4: return 4;
    default: return 0;
  }
}

void ImagePut16(uint8_t* image, uint32_t offset, uint16_t value) {
  image[offset] = static_cast<uint8_t>(value);
  image[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void ImagePut32(uint8_t* image, uint32_t offset, uint32_t value) {
  ImagePut16(image, offset, static_cast<uint16_t>(value));
  ImagePut16(image, offset + 2, static_cast<uint16_t>(value >> 16));
}

void ImagePut64(uint8_t* image, uint32_t offset, uint64_t value) {
  ImagePut32(image, offset, static_cast<uint32_t>(value));
  ImagePut32(image, offset + 4, static_cast<uint32_t>(value >> 32));
}

TextureLevelEntry ReadLevelEntry(const uint8_t* image, uint32_t index) {
  const uint32_t at = ti::kEntries + index * ti::kEntrySize;
  TextureLevelEntry e;
  e.data = ImageU32(image, at);
  e.blockOffset = ImageU16(image, at + 4);
  e.qwords = ImageU16(image, at + 6);
  e.size = ImageU32(image, at + 8);
  return e;
}

uint32_t TextureFootprintBlocks(uint32_t psm, uint32_t bw, uint32_t w, uint32_t h) {
  if (w == 0 || h == 0) return 0;
  const PageShape s = ShapeOf(psm);
  const uint32_t pagesPerRow = (bw * 64) / s.pageW ? (bw * 64) / s.pageW : 1;
  uint32_t highest = 0;
  // Only the blocks of the last page row and column can hold the highest
  // block; walk the blocks of the rectangle's last page row.
  const uint32_t lastPageRow = (h - 1) / s.pageH;
  for (uint32_t y = lastPageRow * s.pageH; y < h; y += s.blockH) {
    for (uint32_t x = 0; x < w; x += s.blockW) {
      const uint32_t page = lastPageRow * pagesPerRow + x / s.pageW;
      const uint32_t bx = (x % s.pageW) / s.blockW, by = (y % s.pageH) / s.blockH;
      const uint32_t block = page * 32 + s.order[by * s.blockCols + bx];
      if (block > highest) highest = block;
    }
  }
  return highest + 1;
}

bool CheckTextureImage(const uint8_t* image, uint32_t size, const char* name) {
  Checker check(image, size, name);
  if (!image || size < ti::kHeaderSize) return check.Fail("image shorter than its header", size);
  if (ImageU8(image, ti::kFlags) & ti::kFlagMipBuild) return check.MipBuild();
  return check.Direct();
}

void RelocateTextureImage(uint8_t* image) {
  if (ImageU8(image, ti::kFlags) & ti::kFlagRelocated) return;
  const uint32_t base = console::ToAddr(image);
  for (uint32_t i = 0; i < ti::kEntryCount; ++i) {
    const uint32_t at = ti::kEntries + i * ti::kEntrySize;
    const uint32_t offset = ImageU32(image, at);
    if (offset != 0) ImagePut32(image, at, base + offset);
  }
  image[ti::kFlags] = static_cast<uint8_t>(image[ti::kFlags] | ti::kFlagRelocated);
}

}  // namespace vrk
