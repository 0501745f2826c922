#include "tools/TextureImageWriter.h"

namespace tools {

namespace {

constexpr uint32_t kHeaderSize = 144;
constexpr uint32_t kMaxLevels = 7;
constexpr uint64_t kTagRet = 6;

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  Put16(out, at, v & 0xFFFF);
  Put16(out, at + 2, v >> 16);
}
void Put64(std::vector<uint8_t>& out, size_t at, uint64_t v) {
  Put32(out, at, static_cast<uint32_t>(v));
  Put32(out, at + 4, static_cast<uint32_t>(v >> 32));
}

uint32_t Bits(uint8_t format) {
  switch (format) {
    case kTexCT32: return 32;
    case kTexCT24: return 24;
    case kTexCT16: return 16;
    case kTexT8: return 8;
    default: return 4;
  }
}

bool Indexed(uint8_t format) { return format == kTexT8 || format == kTexT4; }

uint32_t Log2(uint32_t v) {
  uint32_t n = 0;
  while (v > 1) {
    v >>= 1;
    ++n;
  }
  return n;
}

// Buffer width (64-pixel units) of a level of width w; palette formats use 2 at least.
uint32_t BufferWidth(uint8_t format, uint32_t w) {
  const uint32_t least = Indexed(format) ? 2 : 1;
  return w / 64 > least ? w / 64 : least;
}

// Whole GS pages a w x h rectangle of the format takes.
uint32_t PagesFor(uint8_t format, uint32_t w, uint32_t h) {
  uint32_t pw = 64, ph = 32;
  if (format == kTexCT16) ph = 64;
  if (format == kTexT8) pw = 128, ph = 64;
  if (format == kTexT4) pw = 128, ph = 128;
  return ((w + pw - 1) / pw) * ((h + ph - 1) / ph);
}

uint32_t Qwords(uint32_t w, uint32_t h, uint32_t bits) {
  return static_cast<uint32_t>((static_cast<uint64_t>(w) * h * bits + 127) / 128);
}

// Appends a ret-tag chain carrying `qwords` quadwords of data (zero padded);
// gives the chain's offset.
uint32_t AppendChain(std::vector<uint8_t>& out, const std::vector<uint8_t>& data, uint32_t qwords) {
  const uint32_t at = static_cast<uint32_t>(out.size());
  out.resize(out.size() + 16 + qwords * 16u, 0);
  Put64(out, at, (kTagRet << 28) | (qwords & 0xFFFF));
  for (size_t i = 0; i < data.size() && i < qwords * 16u; ++i) out[at + 16 + i] = data[i];
  return at;
}

void PutEntry(std::vector<uint8_t>& out, uint32_t index, uint32_t data, uint32_t block, uint32_t qwords,
              uint32_t size) {
  const size_t at = 48 + index * 12;
  Put32(out, at, data);
  Put16(out, at + 4, block);
  Put16(out, at + 6, qwords);
  Put32(out, at + 8, size);
}

// A CLUT's bytes in the order the GS reads a 16 x 16 (or 8 x 2) CLUT.
std::vector<uint8_t> ClutBytes(const std::vector<uint32_t>& palette, uint32_t bytes) {
  const size_t n = palette.size();
  std::vector<uint8_t> out(n * bytes, 0);
  for (size_t i = 0; i < n; ++i) {
    const size_t slot = n == 256 ? ((i & 0xE7) | ((i & 8) << 1) | ((i & 16) >> 1)) : i;
    for (uint32_t b = 0; b < bytes; ++b) out[slot * bytes + b] = static_cast<uint8_t>(palette[i] >> (8 * b));
  }
  return out;
}

}  // namespace

std::vector<uint8_t> WriteTextureImage(const TextureImageDesc& desc) {
  const uint32_t count = static_cast<uint32_t>(desc.levels.size());
  if (count == 0 || count > kMaxLevels) return {};
  const bool indexed = Indexed(desc.format);
  if (indexed && desc.palette.size() != (desc.format == kTexT8 ? 256u : 16u)) return {};

  std::vector<uint8_t> out(kHeaderSize, 0);
  uint32_t nextPage = 0;
  uint64_t miptbp[2] = {0, 0};
  for (uint32_t i = 0; i < count; ++i) {
    const TextureLevelDesc& level = desc.levels[i];
    const uint32_t w = desc.width >> i ? desc.width >> i : 1;
    const uint32_t h = desc.height >> i ? desc.height >> i : 1;
    const uint32_t sw = level.preSwizzled ? level.sendWidth : w;
    const uint32_t sh = level.preSwizzled ? level.sendHeight : h;
    const uint8_t sendFormat = level.preSwizzled ? static_cast<uint8_t>(kTexCT32) : desc.format;
    const uint32_t qwords = Qwords(sw, sh, Bits(sendFormat));
    const uint32_t block = level.blockOffset ? *level.blockOffset : nextPage * 32;
    const uint32_t taken = block / 32 + PagesFor(sendFormat, sw, sh);
    if (taken > nextPage) nextPage = taken;
    const uint32_t data = AppendChain(out, level.pixels, qwords);
    PutEntry(out, i, data, block, qwords, (sw & 0xFFFF) | (sh & 0x7FFF) << 16 | (level.preSwizzled ? 1u << 31 : 0));
    if (i >= 1) miptbp[(i - 1) / 3] |= static_cast<uint64_t>(BufferWidth(desc.format, w)) << (14 + 20 * ((i - 1) % 3));
  }
  if (indexed) {
    const bool t8 = desc.format == kTexT8;
    const uint32_t bits = desc.clutFormat == kTexCT16 ? 16 : 32;
    const uint32_t qwords = Qwords(t8 ? 16 : 8, t8 ? 16 : 2, bits);
    const uint32_t block = desc.clutBlockOffset ? *desc.clutBlockOffset : nextPage * 32;
    if (block / 32 + 1 > nextPage) nextPage = block / 32 + 1;
    const uint32_t data = AppendChain(out, ClutBytes(desc.palette, desc.clutFormat == kTexCT16 ? 2 : 4), qwords);
    PutEntry(out, count, data, block, qwords, t8 ? (16 | 16 << 16) : (8 | 2 << 16));
  }

  const uint64_t tex0 = static_cast<uint64_t>(BufferWidth(desc.format, desc.width)) << 14 |
                        static_cast<uint64_t>(desc.format) << 20 | static_cast<uint64_t>(Log2(desc.width)) << 26 |
                        static_cast<uint64_t>(Log2(desc.height)) << 30 | 1ull << 34 |
                        (indexed ? static_cast<uint64_t>(desc.clutFormat) << 51 | 1ull << 61 : 0);
  const uint64_t tex1 = desc.tex1 ? *desc.tex1
                                  : static_cast<uint64_t>(count - 1) << 2 | (count > 1 ? 2ull << 6 : 0) |
                                        static_cast<uint64_t>(desc.lodL & 3) << 19 |
                                        static_cast<uint64_t>(static_cast<uint16_t>(desc.lodK) & 0xFFF) << 32;
  Put64(out, 0, tex0);
  Put64(out, 8, tex1);
  Put64(out, 16, miptbp[0]);
  Put64(out, 24, miptbp[1]);
  Put16(out, 32, desc.pageCount ? *desc.pageCount : nextPage);
  Put16(out, 34, desc.width);
  Put16(out, 36, desc.height);
  Put16(out, 40, static_cast<uint16_t>(desc.lodK) & 0xFFF);
  Put16(out, 42, desc.lodL);
  out[44] = static_cast<uint8_t>(count);
  out[45] = desc.format;
  out[46] = indexed ? desc.clutFormat : 0;
  out[47] = desc.flags;
  return out;
}

std::vector<uint8_t> WriteMipBuildImage(const MipBuildImageDesc& desc) {
  const uint32_t u = desc.width, t = desc.height;
  if (desc.levels < 1 || desc.levels > kMaxLevels || u < 4 || t < 4) return {};
  if (desc.clut256.size() != 256 || desc.clut16.size() != 16) return {};
  if (desc.pictureA.size() != u * t / 2 || desc.pictureB.size() != (u / 4) * (t / 4)) return {};
  std::vector<uint8_t> out(80, 0);
  uint32_t page = 0;
  for (uint32_t i = 0; i < desc.levels; ++i) {
    const uint32_t offset = desc.pageOffsets && i < desc.pageOffsets->size() ? (*desc.pageOffsets)[i] : page;
    Put16(out, 48 + 2 * i, offset);
    page = offset + PagesFor(kTexCT32, u >> i, t >> i);
  }
  uint64_t miptbp[2] = {0, 0};
  for (uint32_t i = 1; i < desc.levels; ++i)
    miptbp[(i - 1) / 3] |= static_cast<uint64_t>(BufferWidth(kTexCT32, u >> i)) << (14 + 20 * ((i - 1) % 3));
  Put64(out, 0, static_cast<uint64_t>(BufferWidth(kTexCT32, u)) << 14 | static_cast<uint64_t>(Log2(u)) << 26 |
                    static_cast<uint64_t>(Log2(t)) << 30 | 1ull << 34);
  Put64(out, 8, static_cast<uint64_t>(desc.levels - 1) << 2 | (desc.levels > 1 ? 2ull << 6 : 0));
  Put64(out, 16, miptbp[0]);
  Put64(out, 24, miptbp[1]);
  Put16(out, 32, desc.pageCount ? *desc.pageCount : page);
  Put16(out, 34, u);
  Put16(out, 36, t);
  out[44] = static_cast<uint8_t>(desc.levels);
  out[45] = kTexCT32;
  out[47] = 1;  // mip-building
  Put16(out, 64, u);
  Put16(out, 66, t);
  Put16(out, 68, kTexT4);
  Put16(out, 72, u / 4);
  Put16(out, 74, t / 4);
  Put16(out, 76, kTexT8);
  for (const std::vector<uint8_t>& part : {ClutBytes(desc.clut256, 4), desc.pictureB, ClutBytes(desc.clut16, 4),
                                           desc.pictureA})
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::vector<uint8_t> TextureChunkBody(const std::vector<uint8_t>& image, uint32_t width, uint32_t height) {
  std::vector<uint8_t> out(12, 0);
  Put32(out, 0, static_cast<uint32_t>(image.size()));
  Put32(out, 4, width);
  Put32(out, 8, height);
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

}  // namespace tools

namespace tools {

ChunkFileResource TextureResource(const std::string& name, const std::vector<uint8_t>& image, uint32_t width,
                                  uint32_t height) {
  ChunkFileResource resource;
  resource.tag = "texture";
  resource.name = name;
  resource.body = TextureChunkBody(image, width, height);
  return resource;
}

std::vector<uint8_t> SampleTextureImage(uint32_t side) {
  TextureImageDesc desc;
  desc.format = kTexT8;
  desc.width = desc.height = side;
  for (uint32_t level = 0; level < 2; ++level) {
    const uint32_t s = side >> level;
    TextureLevelDesc l;
    for (uint32_t y = 0; y < s; ++y)
      for (uint32_t x = 0; x < s; ++x) {
        const uint32_t ramp = s > 1 ? (x + y) * 127 / (2 * (s - 1)) : 0;
        const bool dark = ((x * 8 / s) + (y * 8 / s)) % 2 != 0;
        l.pixels.push_back(static_cast<uint8_t>(dark ? ramp : 128 + ramp));
      }
    desc.levels.push_back(l);
  }
  // Entries 0-127: blue to green; 128-255: orange to white.
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t t = (i & 127) * 2;
    const uint32_t colour = i < 128 ? (0x40u | (t << 8) | ((255 - t) << 16)) : (0xFFu | ((96 + t * 159 / 255) << 8) | (t << 16));
    desc.palette.push_back(0x80000000u | colour);
  }
  return WriteTextureImage(desc);
}

std::vector<uint8_t> CheckerTextureImage(uint32_t side, uint32_t a, uint32_t b) {
  TextureImageDesc desc;
  desc.format = kTexCT32;
  desc.width = desc.height = side;
  TextureLevelDesc level;
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      const uint32_t square = side >= 8 ? (x * 8 / side) + (y * 8 / side) : x + y;
      // Alpha 0x80 is the GS's full strength.
      const uint32_t colour = 0x80000000u | ((square % 2 == 0 ? a : b) & 0xFFFFFFu);
      for (int k = 0; k < 4; ++k) level.pixels.push_back(static_cast<uint8_t>(colour >> (8 * k)));
    }
  desc.levels.push_back(level);
  return WriteTextureImage(desc);
}

}  // namespace tools
