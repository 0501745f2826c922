// Textures from texture images: the upload packets run through DMA channel 2
// into the GS, the texture registers select them, and a sprite drawn with
// them shows each texel (through the CLUT for the palette formats) at its
// pixel. Also: partial uploads by distance, LOD settings, relocation, and bad
// images refused with a report.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/dma/Dmac.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureImage.h"
#include "render/textures/PixmapManager.h"
#include "console/ee/Kernel.h"
#include "foundation/ResourceInput.h"
#include "support/EeRunner.h"
#include "tools/TextureImageWriter.h"
#include "RenderTestUtil.h"

namespace {

using console::test::RunOnEe;
using namespace render_test;

constexpr uint32_t kTexturePage = 300;
constexpr uint32_t kFrameWidth = 4;  // 256 pixels, frame at page 0
constexpr uint64_t kTexa = 0x40 | (0x80ull << 32);  // TA0 0x40, TA1 0x80

struct TextureDeleter {
  void operator()(vrk::Texture* t) const { delete t; }
};
using TexturePtr = std::unique_ptr<vrk::Texture, TextureDeleter>;

TexturePtr MakeTexture(const std::vector<uint8_t>& bytes) {
  uint8_t* image = vrk::AllocTextureImage(static_cast<uint32_t>(bytes.size()));
  std::memcpy(image, bytes.data(), bytes.size());
  return TexturePtr(vrk::CreateTexture(image, static_cast<uint32_t>(bytes.size()), "test"));
}

void Upload(vrk::Texture& texture, float lodDepth) {
  const uint32_t qwords = texture.UploadQwords(lodDepth);
  EeBuffer buffer((qwords + 1) * 16);
  uint8_t* end = texture.WriteUpload(buffer.p, lodDepth);
  ASSERT_EQ(end, buffer.p + qwords * 16);
  RunGifChain(buffer.p, end);
}

// Draws the texture's level 0 unscaled at (0, 0), colours unchanged.
void DrawTexture(vrk::Texture& texture, uint32_t stateBits = 0) {
  uint8_t regs[4 * 16];
  texture.WriteRegisters(regs, stateBits);
  std::vector<std::pair<uint8_t, uint64_t>> writes = {
      {gs::FRAME_1, uint64_t(kFrameWidth) << 16},
      {gs::SCISSOR_1, 255ull << 16 | 255ull << 48},
      {gs::XYOFFSET_1, 0},
      {gs::TEST_1, 0x30000},  // Z test always
      {gs::ZBUF_1, 400ull | 1ull << 32},
      {gs::TEXA, kTexa},
      {gs::CLAMP_1, 0},
      {gs::PRMODECONT, 1},
  };
  for (int i = 0; i < 4; ++i) {
    uint64_t value, reg;
    std::memcpy(&value, regs + 16 * i, 8);
    std::memcpy(&reg, regs + 16 * i + 8, 8);
    writes.push_back({static_cast<uint8_t>(reg), value});
  }
  const uint32_t w = texture.GetWidth(), h = texture.GetHeight();
  writes.push_back({gs::PRIM, 6 | 1 << 4 | 1 << 8});  // sprite, textured, UV
  writes.push_back({gs::RGBAQ, 0x80808080ull | 0x3F800000ull << 32});
  writes.push_back({gs::UV, 0});
  writes.push_back({gs::XYZ2, 0});
  writes.push_back({gs::UV, (w * 16) | uint64_t(h * 16) << 16});
  writes.push_back({gs::XYZ2, (w * 16) | uint64_t(h * 16) << 16});
  SendAd(writes);
}

uint32_t FramePixel(int x, int y) { return gs::ReadPixel(0, kFrameWidth, gs::PSMCT32, x, y); }

uint32_t Expand16(uint32_t v) {
  const uint32_t a = (v & 0x8000) ? 0x80 : 0x40;
  return ((v & 31) << 3) | (((v >> 5) & 31) << 11) | (((v >> 10) & 31) << 19) | a << 24;
}

// Pixel bytes of a w x h level in the transfer order of the format, from
// raw texel values.
std::vector<uint8_t> Pack(uint8_t format, const std::vector<uint32_t>& texels) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < texels.size(); ++i) {
    const uint32_t v = texels[i];
    switch (format) {
      case tools::kTexCT32: out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); break;
      case tools::kTexCT24: out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)}); break;
      case tools::kTexCT16: out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); break;
      case tools::kTexT8: out.push_back(uint8_t(v)); break;
      default:
        if (i % 2 == 0) out.push_back(uint8_t(v & 15));
        else out.back() = static_cast<uint8_t>(out.back() | (v & 15) << 4);
    }
  }
  return out;
}

struct FormatCase {
  const char* name;
  uint8_t format, clutFormat;
  uint32_t width, height;
  bool preSwizzled;
};

// A texel value of every kind of pixel.
uint32_t Texel(uint8_t format, uint32_t x, uint32_t y) {
  const uint32_t i = x * 7 + y * 13;
  switch (format) {
    case tools::kTexCT32: return 0x01000000u * (i & 0x7F) | 0x00010203u * (i & 63) | x << 2 | y << 18;
    case tools::kTexCT24: return (0x00030507u * i) & 0xFFFFFF;
    case tools::kTexCT16: return (0x1357u * i) & 0xFFFF;
    case tools::kTexT8: return i & 255;
    default: return i & 15;
  }
}

uint32_t PaletteEntry(uint8_t clutFormat, uint32_t i) {
  return clutFormat == tools::kTexCT16 ? (0x8000u | (i * 0x0421u)) & 0xFFFF
                                       : (0x40u + (i & 63)) << 24 | i << 16 | (255 - i) << 8 | (i * 3 & 255);
}

TEST(Texture, UploadsEveryFormatAndShowsEachTexelAtItsPixel) {
  const FormatCase cases[] = {
      {"PSMCT32", tools::kTexCT32, 0, 16, 16, false},
      {"PSMCT24", tools::kTexCT24, 0, 16, 8, false},
      {"PSMCT16", tools::kTexCT16, 0, 32, 16, false},
      {"PSMT8 with a PSMCT32 CLUT", tools::kTexT8, tools::kTexCT32, 32, 32, false},
      {"PSMT8 with a PSMCT16 CLUT", tools::kTexT8, tools::kTexCT16, 16, 16, false},
      {"PSMT4 with a PSMCT32 CLUT", tools::kTexT4, tools::kTexCT32, 32, 16, false},
      {"PSMT4 with a PSMCT16 CLUT", tools::kTexT4, tools::kTexCT16, 16, 16, false},
      {"PSMT8 pre-swizzled", tools::kTexT8, tools::kTexCT32, 128, 64, true},
  };
  RunOnEe([&] {
    for (const FormatCase& c : cases) {
      SCOPED_TRACE(c.name);
      ResetGs();
      std::vector<uint32_t> texels;
      for (uint32_t y = 0; y < c.height; ++y)
        for (uint32_t x = 0; x < c.width; ++x) texels.push_back(Texel(c.format, x, y));
      tools::TextureImageDesc desc;
      desc.format = c.format;
      desc.clutFormat = c.clutFormat;
      desc.width = c.width;
      desc.height = c.height;
      tools::TextureLevelDesc level;
      level.pixels = Pack(c.format, texels);
      if (c.preSwizzled) {
        // The bytes a PSMCT32 transfer must carry to land the 8-bit pixels
        // where the GS keeps them: written as PSMT8, read back as PSMCT32.
        for (uint32_t y = 0; y < c.height; ++y)
          for (uint32_t x = 0; x < c.width; ++x) gs::WritePixel(8000, 2, gs::PSMT8, x, y, texels[y * c.width + x]);
        std::vector<uint32_t> words;
        for (uint32_t y = 0; y < c.height / 2; ++y)
          for (uint32_t x = 0; x < c.width / 2; ++x) words.push_back(gs::ReadPixel(8000, 2, gs::PSMCT32, x, y));
        level.pixels = Pack(tools::kTexCT32, words);
        level.preSwizzled = true;
        level.sendWidth = c.width / 2;
        level.sendHeight = c.height / 2;
        ResetGs();
      }
      desc.levels.push_back(level);
      const uint32_t entries = c.format == tools::kTexT8 ? 256 : c.format == tools::kTexT4 ? 16 : 0;
      for (uint32_t i = 0; i < entries; ++i) desc.palette.push_back(PaletteEntry(c.clutFormat, i));

      TexturePtr texture = MakeTexture(tools::WriteTextureImage(desc));
      ASSERT_NE(texture, nullptr);
      *texture->GetHandle() |= kTexturePage;
      Upload(*texture, 0.0f);
      DrawTexture(*texture);

      for (uint32_t y = 0; y < c.height; ++y) {
        for (uint32_t x = 0; x < c.width; ++x) {
          const uint32_t t = texels[y * c.width + x];
          uint32_t expect;
          if (entries) {
            const uint32_t colour = PaletteEntry(c.clutFormat, t);
            expect = c.clutFormat == tools::kTexCT16 ? Expand16(colour) : colour;
          } else if (c.format == tools::kTexCT32) {
            expect = t;
          } else if (c.format == tools::kTexCT24) {
            expect = t | 0x40000000u;
          } else {
            expect = Expand16(t);
          }
          ASSERT_EQ(FramePixel(x, y), expect) << "pixel " << x << "," << y;
        }
      }
    }
  });
}

TEST(Texture, DefaultTextureIsWhiteAndColourOnlyDropsTextureAlpha) {
  RunOnEe([] {
    ResetGs();
    uint32_t size = 0;
    uint8_t* image = vrk::BuildDefaultTextureImage(&size);
    TexturePtr texture(vrk::CreateTexture(image, size, "default"));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(vrk::HandlePages(*texture->GetHandle()), 1u);
    EXPECT_EQ(texture->GetFormatCode(), 1);
    *texture->GetHandle() |= kTexturePage;
    Upload(*texture, 0.0f);
    DrawTexture(*texture);
    EXPECT_EQ(FramePixel(0, 0), 0x80F8F8F8u);
    EXPECT_EQ(FramePixel(7, 7), 0x80F8F8F8u);
    EXPECT_EQ(FramePixel(8, 8), 0u);  // nothing outside the 8 x 8 texture
    // Colour only: TEX0's TCC cleared.
    uint8_t regs[64];
    texture->WriteRegisters(regs, vrk::kStateNoTextureAlpha);
    uint64_t tex0;
    std::memcpy(&tex0, regs, 8);
    EXPECT_EQ(tex0 >> 34 & 1, 0u);
    EXPECT_EQ(tex0 & 0x3FFF, kTexturePage * 32);
  });
}

// A 256 x 256 PSMT8 texture with four levels, each at its own place.
tools::TextureImageDesc MipmappedDesc() {
  tools::TextureImageDesc desc;
  desc.format = tools::kTexT8;
  desc.width = desc.height = 256;
  for (uint32_t i = 0; i < 4; ++i) {
    tools::TextureLevelDesc level;
    const uint32_t side = 256 >> i;
    level.pixels.assign(side * side, static_cast<uint8_t>(i + 1));
    desc.levels.push_back(level);
  }
  for (uint32_t i = 0; i < 256; ++i) desc.palette.push_back(0x80000000u | i);
  return desc;
}

TEST(Texture, FarDrawsUploadOnlyTheCoarseLevelsAndTheClut) {
  struct Case {
    float depth;
    bool partial;
    uint32_t first;
  };
  const Case cases[] = {{0.0f, true, 0}, {1.0f, true, 0}, {2.0f, true, 1}, {4.5f, true, 2},
                        {8.0f, true, 3}, {1e6f, true, 3}, {1e6f, false, 0}};
  RunOnEe([&] {
    TexturePtr texture = MakeTexture(tools::WriteTextureImage(MipmappedDesc()));
    ASSERT_NE(texture, nullptr);
    auto& direct = static_cast<vrk::DirectTexture&>(*texture);
    *texture->GetHandle() |= kTexturePage;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.depth);
      vrk::SetPartialTextureUpload(c.partial);
      EXPECT_EQ(direct.FirstLevel(c.depth), c.first);
      EXPECT_EQ(texture->UploadQwords(c.depth), 6 * (4 - c.first + 1));
      // Each level's upload calls into that level's own data and lands at
      // its own VRAM block; the last one is the CLUT's.
      ResetGs();
      Upload(*texture, c.depth);
      for (uint32_t i = 0; i < 4; ++i) {
        const vrk::TextureLevelEntry e = vrk::ReadLevelEntry(direct.Image(), i);
        const uint32_t got = gs::ReadPixel(kTexturePage * 32 + e.blockOffset, 2, gs::PSMT8, 0, 0);
        EXPECT_EQ(got, i >= c.first ? i + 1 : 0u) << "level " << i;
      }
      const vrk::TextureLevelEntry clut = vrk::ReadLevelEntry(direct.Image(), 4);
      EXPECT_EQ(gs::ReadPixel(kTexturePage * 32 + clut.blockOffset, 1, gs::PSMCT32, 1, 0), 0x80000001u);
    }
    vrk::SetPartialTextureUpload(true);
  });
}

TEST(Texture, LodSettingsAndMipBasesReachTheRegisters) {
  RunOnEe([] {
    tools::TextureImageDesc desc = MipmappedDesc();
    desc.lodK = 8;
    TexturePtr texture = MakeTexture(tools::WriteTextureImage(desc));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetFormatCode(), 9);
    float k = 0;
    int l = -1;
    texture->GetLod(k, l);
    EXPECT_EQ(k, 0.5f);
    auto& direct = static_cast<vrk::DirectTexture&>(*texture);
    EXPECT_EQ(direct.FirstLevel(4.0f), 2u);
    texture->SetLod(1, -1.5f);
    texture->GetLod(k, l);
    EXPECT_EQ(k, -1.5f);
    EXPECT_EQ(l, 1);
    // At the same distance the GS now selects level 1: the upload starts there.
    EXPECT_EQ(direct.FirstLevel(4.0f), 1u);

    *texture->GetHandle() |= kTexturePage;
    uint8_t regs[64];
    texture->WriteRegisters(regs, 0);
    uint64_t v[8];
    std::memcpy(v, regs, sizeof v);
    const uint8_t* image = direct.Image();
    auto block = [&](uint32_t i) { return kTexturePage * 32 + vrk::ReadLevelEntry(image, i).blockOffset; };
    EXPECT_EQ(v[1], uint64_t(gs::TEX0_1));
    EXPECT_EQ(v[0] & 0x3FFF, block(0));
    EXPECT_EQ(v[0] >> 37 & 0x3FFF, block(4));  // the CLUT
    EXPECT_EQ(v[3], uint64_t(gs::TEX1_1));
    EXPECT_EQ(v[2] >> 19 & 3, 1u);
    EXPECT_EQ(v[2] >> 32 & 0xFFF, 0xFE8u);  // -1.5 in sixteenths
    EXPECT_EQ(v[5], uint64_t(gs::MIPTBP1_1));
    EXPECT_EQ(v[4] & 0x3FFF, block(1));
    EXPECT_EQ(v[4] >> 14 & 0x3F, 2u);  // level 1's buffer width
    EXPECT_EQ(v[4] >> 20 & 0x3FFF, block(2));
    EXPECT_EQ(v[4] >> 40 & 0x3FFF, block(3));
    EXPECT_EQ(v[7], uint64_t(gs::MIPTBP2_1));
  });
}

TEST(Texture, RelocationHappensOnce) {
  RunOnEe([] {
    const std::vector<uint8_t> bytes = tools::WriteTextureImage(MipmappedDesc());
    uint8_t* image = vrk::AllocTextureImage(static_cast<uint32_t>(bytes.size()));
    std::memcpy(image, bytes.data(), bytes.size());
    const uint32_t offset = vrk::ReadLevelEntry(image, 2).data;
    vrk::RelocateTextureImage(image);
    EXPECT_EQ(vrk::ReadLevelEntry(image, 2).data, Addr(image) + offset);
    vrk::RelocateTextureImage(image);
    EXPECT_EQ(vrk::ReadLevelEntry(image, 2).data, Addr(image) + offset);
    // A relocated image still passes the check, and a texture made from it
    // keeps its addresses.
    TexturePtr texture(vrk::CreateTexture(image, static_cast<uint32_t>(bytes.size()), "relocated"));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(vrk::ReadLevelEntry(image, 2).data, Addr(image) + offset);
  });
}

struct BadCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> spoil;
  const char* report;
};

// Each case spoils a copy of good: the image is refused, and the report
// holds the case's words (and prefix).
template <size_t N>
void ExpectEachRefused(const std::vector<uint8_t>& good, const BadCase (&cases)[N], const char* prefix) {
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    c.spoil(bytes);
    testing::internal::CaptureStderr();
    TexturePtr texture = MakeTexture(bytes);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(texture, nullptr);
    EXPECT_NE(report.find(prefix), std::string::npos) << report;
    EXPECT_NE(report.find(c.report), std::string::npos) << report;
  }
}

void Set16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Set16(b, at, static_cast<uint16_t>(v));
  Set16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(Texture, BadImagesAreRefusedWithAReport) {
  // Level entries: 48 + 12 i {data, block offset, quadwords, size}; the
  // mipmapped image's CLUT entry is entry 4.
  const BadCase cases[] = {
      {"shorter than the header", [](auto& b) { b.resize(100); }, "shorter than its header"},
      {"no levels", [](auto& b) { b[44] = 0; }, "level count"},
      {"eight levels", [](auto& b) { b[44] = 8; }, "level count"},
      {"unknown format", [](auto& b) { b[45] = 7; }, "unknown pixel format"},
      {"width not a power of two", [](auto& b) { Set16(b, 34, 200); }, "width"},
      {"height too large", [](auto& b) { Set16(b, 36, 2048); }, "height"},
      {"no VRAM pages", [](auto& b) { Set16(b, 32, 0); }, "page count"},
      {"too few VRAM pages", [](auto& b) { Set16(b, 32, 4); }, "does not fit"},
      {"TEX0 of another format", [](auto& b) { b[2] = static_cast<uint8_t>(b[2] & 0x0F); b[3] = 0; }, "TEX0"},
      {"TEX1 selects a fifth level", [](auto& b) { b[8] = static_cast<uint8_t>(4 << 2); }, "TEX1"},
      {"level of the wrong size", [](auto& b) { Set32(b, 48 + 12 + 8, 64 | 128 << 16); }, "level size"},
      {"wrong quadword count", [](auto& b) { Set16(b, 48 + 12 + 6, 100); }, "quadword count"},
      {"data inside the header", [](auto& b) { Set32(b, 48 + 24, 64); }, "outside the image"},
      {"data past the end", [](auto& b) { Set32(b, 48 + 24, 0x7FFFFFF0u); }, "outside the image"},
      {"unaligned data", [](auto& b) { Set32(b, 48 + 24, Get32(b, 48 + 24) + 4); }, "outside the image"},
      {"chain with a ref tag",
       [](auto& b) { b[Get32(b, 48 + 36) + 3] = 0x30; }, "tag other than cnt or ret"},
      {"chain longer than the image",
       [](auto& b) { Set16(b, Get32(b, 48 + 36), 0xFFFF); }, "runs past the end"},
      {"level placed beyond the pages", [](auto& b) { Set16(b, 48 + 36 + 4, 0x2000); }, "does not fit"},
      {"CLUT missing", [](auto& b) { Set32(b, 48 + 48, 0); }, "CLUT entry missing"},
      {"CLUT of a bad format", [](auto& b) { b[46] = 1; }, "CLUT pixel format"},
      {"CLUT with the wrong quadword count", [](auto& b) { Set16(b, 48 + 48 + 6, 32); }, "CLUT quadword count"},
      {"relocated to elsewhere", [](auto& b) { b[47] = 2; }, "outside the image"},
  };
  RunOnEe([&] {
    const std::vector<uint8_t> good = tools::WriteTextureImage(MipmappedDesc());
    {
      TexturePtr texture = MakeTexture(good);
      ASSERT_NE(texture, nullptr);
    }
    ExpectEachRefused(good, cases, "Texture image \"test\"");
  });
}

TEST(Texture, BadMipBuildingImagesAreRefusedWithAReport) {
  // Offsets: 32 page count, 34/36 size, 44 levels, 48 level page offsets,
  // 64 and 72 the pictures' width, height and format.
  const BadCase cases[] = {
      {"shorter than its pictures", [](auto& b) { b.resize(b.size() - 1); }, "shorter than its pictures"},
      {"too many levels", [](auto& b) { b[44] = 7; }, "more levels"},
      {"picture A of another size", [](auto& b) { Set16(b, 64, 32); }, "picture A"},
      {"picture B not 8-bit", [](auto& b) { Set16(b, 76, 0x14); }, "picture B"},
      {"a level beyond the pages", [](auto& b) { Set16(b, 48 + 2, 40); }, "level does not fit"},
  };
  RunOnEe([&] {
    tools::MipBuildImageDesc desc;
    desc.width = desc.height = 64;
    desc.levels = 3;
    desc.pictureA.assign(64 * 64 / 2, 0);
    desc.pictureB.assign(16 * 16, 0);
    desc.clut256.assign(256, 0);
    desc.clut16.assign(16, 0);
    const std::vector<uint8_t> good = tools::WriteMipBuildImage(desc);
    ASSERT_NE(MakeTexture(good), nullptr);
    ExpectEachRefused(good, cases, "");
  });
}

TEST(Texture, MipBuildingTextureIsComposedAndReducedOnTheGs) {
  RunOnEe([] {
    ResetGs();
    // Context 2 as every frame chain leaves it: Cd x As blending, bilinear,
    // no Z writes, no offset.
    SendAd({{gs::ALPHA_2, 0x89}, {gs::TEX1_2, 0x261}, {gs::TEST_2, 0x30000}, {gs::ZBUF_2, 1ull << 32},
            {gs::XYOFFSET_2, 0}, {gs::SCISSOR_2, 511ull << 16 | 511ull << 48}, {gs::CLAMP_2, 5},
            {gs::PRMODECONT, 1}});
    // Picture B a single colour; picture A's upper half opaque, its lower
    // half at half alpha, which halves level 0's colour there.
    tools::MipBuildImageDesc desc;
    desc.width = desc.height = 64;
    desc.levels = 3;
    desc.pictureB.assign(16 * 16, 5);
    desc.pictureA.assign(64 * 64 / 2, 0x11);
    std::fill(desc.pictureA.begin() + 64 * 32 / 2, desc.pictureA.end(), 0x22);
    desc.clut256.assign(256, 0);
    desc.clut256[5] = 0x80285AC8u;  // (200, 90, 40)
    desc.clut16.assign(16, 0);
    desc.clut16[1] = 0x80FFFFFFu;
    desc.clut16[2] = 0x40FFFFFFu;
    TexturePtr texture = MakeTexture(tools::WriteMipBuildImage(desc));
    ASSERT_NE(texture, nullptr);
    auto& mip = static_cast<vrk::MipBuildTexture&>(*texture);
    EXPECT_EQ(texture->GetFormatCode(), 11);
    EXPECT_EQ(vrk::HandlePages(*texture->GetHandle()), 2u + 1u + 1u + vrk::MipBuildTexture::kExtraPages);
    *texture->GetHandle() |= kTexturePage;

    Upload(*texture, 0.0f);
    ASSERT_TRUE(mip.LevelsToBuild());
    const uint32_t qwords = mip.BuildQwords();
    EXPECT_EQ(qwords, 8u * 3 + 7);
    EeBuffer build((qwords + 1) * 16);
    ASSERT_EQ(mip.WriteBuild(build.p), build.p + qwords * 16);
    RunVif1Chain(build.p, build.p + 4, build.p + qwords * 16);
    EXPECT_FALSE(mip.LevelsToBuild());
    EXPECT_EQ(mip.BuildQwords(), 0u);

    const uint32_t opaque = 0x80285AC8u, halved = 0x80142D64u;
    struct Probe {
      uint32_t level, bp, x, y, colour;
    };
    // Level pages one after another: level 0 two pages, then one each.
    const Probe probes[] = {{0, kTexturePage * 32, 5, 5, opaque},         {0, kTexturePage * 32, 60, 60, halved},
                            {1, (kTexturePage + 2) * 32, 3, 3, opaque},   {1, (kTexturePage + 2) * 32, 28, 28, halved},
                            {2, (kTexturePage + 3) * 32, 1, 1, opaque},   {2, (kTexturePage + 3) * 32, 14, 14, halved}};
    for (const Probe& p : probes)
      EXPECT_EQ(gs::ReadPixel(p.bp, 1, gs::PSMCT32, p.x, p.y), p.colour) << "level " << p.level << " at " << p.x;

    uint8_t regs[64];
    texture->WriteRegisters(regs, 0);
    uint64_t v[8];
    std::memcpy(v, regs, sizeof v);
    EXPECT_EQ(v[0] & 0x3FFF, kTexturePage * 32);
    EXPECT_EQ(v[4] & 0x3FFF, (kTexturePage + 2) * 32);
    EXPECT_EQ(v[4] >> 20 & 0x3FFF, (kTexturePage + 3) * 32);
  });
}

}  // namespace

namespace {

// The render queue's side: uploads go into the frame's memory, the VU1
// register packet and the mip build are linked behind the registers.
TEST(Texture, QueueSideWritesIntoTheFrameAndLinksItsPackets) {
  RunOnEe([] {
    RenderFrame frame(512);
    ASSERT_TRUE(frame.ok);
    TexturePtr texture = MakeTexture(tools::WriteTextureImage(MipmappedDesc()));
    ASSERT_NE(texture, nullptr);
    *texture->GetHandle() |= kTexturePage;
    EXPECT_EQ(texture->GetRegisterCount(), 4u);
    const uint32_t before = frame.cursor;
    texture->Upload(frame, 8.0f);
    EXPECT_EQ(frame.cursor - before, texture->UploadQwords(8.0f) * 16);

    EeBuffer slot(16);
    uint32_t regs[16] = {};
    uint32_t patch = texture->EmitRegisters(Addr(slot.p), frame, regs, 0, 4);
    EXPECT_EQ(patch, Addr(slot.p));  // nothing linked
    EXPECT_EQ(regs[2], uint32_t(gs::TEX0_1));
    patch = texture->EmitRegisters(Addr(slot.p), frame, regs, vrk::kStateVu1Textures, 4);
    uint32_t linked;
    std::memcpy(&linked, slot.p, 4);
    EXPECT_EQ(linked, (patch - 4) & 0x0FFFFFFFu);
    const uint8_t* packet = console::FromAddr<uint8_t>(patch - 4);
    uint32_t words[4];
    std::memcpy(words, packet, 16);
    EXPECT_EQ(words[0], 0x20000001u);  // next, 1 quadword
    EXPECT_EQ(words[3], 0x6C000000u | 1u << 16 | 0x38Cu);
    uint64_t tex0;
    std::memcpy(&tex0, packet + 16, 8);
    EXPECT_EQ(tex0 >> 61, 0u);
    EXPECT_EQ(tex0 & 0x3FFF, kTexturePage * 32);

    // A mip-building texture links its build once after each upload.
    tools::MipBuildImageDesc desc;
    desc.width = desc.height = 16;
    desc.pictureA.assign(16 * 16 / 2, 0);
    desc.pictureB.assign(4 * 4, 0);
    desc.clut256.assign(256, 0);
    desc.clut16.assign(16, 0);
    TexturePtr mip = MakeTexture(tools::WriteMipBuildImage(desc));
    ASSERT_NE(mip, nullptr);
    patch = mip->EmitRegisters(Addr(slot.p), frame, regs, 0, 4);
    EXPECT_NE(patch, Addr(slot.p));
    EXPECT_EQ(mip->EmitRegisters(patch, frame, regs, 0, 4), patch);
    mip->Upload(frame, 0.0f);
    EXPECT_NE(mip->EmitRegisters(patch, frame, regs, 0, 4), patch);
  });
}

}  // namespace

namespace {

// Waits (the clock jumping to the next event) until n more VBlanks began.
void WaitVBlanks(uint32_t n) { render_test::VBlankCounter().Wait(n); }

// Through the render device: a pixmap from a "texture" chunk drawn as a quad
// over a cleared pass reaches the draw buffer at its rectangle, texel by
// texel, uploaded by the texture page cache on the way.
TEST(Texture, PixmapQuadDrawnThroughTheDeviceShowsInTheDrawBuffer) {
  RunOnEe([] {
    tools::TextureImageDesc desc;
    desc.width = desc.height = 4;
    std::vector<uint32_t> texels;
    for (uint32_t i = 0; i < 16; ++i) texels.push_back(0x80000000u | (i * 16) | (255 - i * 16) << 8 | 0x40u << 16);
    tools::TextureLevelDesc level;
    level.pixels = Pack(tools::kTexCT32, texels);
    desc.levels.push_back(level);
    const std::vector<uint8_t> chunk = tools::TextureChunkBody(tools::WriteTextureImage(desc), 4, 4);

    // The chunk as the "texture" type reads it.
    vrk::MemoryInputStream input(chunk.data(), static_cast<uint32_t>(chunk.size()));
    vrk::PixmapManager type;
    vrk::RefPtr<vrk::RefObject> pixmap(type.Read(input, vrk::Symbol("sample/quad")));
    ASSERT_NE(pixmap.Get(), nullptr);
    EXPECT_EQ(type.FindPixmap(vrk::Symbol("sample/quad")), pixmap.Get());

    PS2RenderDevice* device = CreateRenderDevice(false, 0xF000);
    device->SelectDisplayMode(1);  // the game's mode: textures from page 352
    PS2RenderDevice::Fog fog;
    fog.red = 1.0f;
    device->SetFog(fog);
    ASSERT_EQ(device->BeginFrame(1.0f / 30), 1);
    vrk::ViewRecord view;
    device->SetView(view);
    // 64 x 64 pixels from (128, 112) of the 512 x 448 target.
    device->DrawTexturedQuad(pixmap.Get(), 0.25f, 0.25f, 0.125f, 64.0f / 448.0f, 0xFFFFFFFFu);
    EXPECT_EQ(device->GetQuadsDrawn(), 1u);
    device->FlushDrawLists();
    ASSERT_EQ(device->EndFrame(), 1);
    // Until the frame has been sent: a few VBlanks.
    WaitVBlanks(4);
    const uint32_t drawBlock = PS2RenderDevice::kDrawBuffer >> 6;
    for (uint32_t v = 0; v < 4; ++v)
      for (uint32_t u = 0; u < 4; ++u)
        EXPECT_EQ(gs::ReadPixel(drawBlock, 8, gs::PSMCT32, 128 + 16 * u + 8, 112 + 16 * v + 8), texels[v * 4 + u])
            << u << "," << v;
    EXPECT_EQ(gs::ReadPixel(drawBlock, 8, gs::PSMCT32, 100, 100) & 0xFFFFFF, 0x0000FFu);  // the fog colour
    DestroyRenderDevice();
  });
}

}  // namespace

namespace {

// A render target takes the drawing into its page (and nowhere else), and
// the packet that samples it later gets its page in TEX0.
TEST(Texture, RenderTargetTakesTheDrawingAndIsSampledFromItsPage) {
  RunOnEe([] {
    ResetGs();
    vrk::RenderTargetTexture target(64, 32, gs::PSMCT16);
    EXPECT_EQ(vrk::HandlePages(*target.GetHandle()), 1u);
    EXPECT_EQ(target.UploadQwords(0.0f), 0u);
    EXPECT_EQ(target.GetFormatCode(), 0);
    vrk::RenderTargetTexture big(256, 256, gs::PSMCT32);
    EXPECT_EQ(vrk::HandlePages(*big.GetHandle()), 32u);
    *target.GetHandle() |= kTexturePage;

    RenderFrame frame(16);
    EeBuffer waiting(16);
    target.SetWaitingTex0(waiting.p);
    uint32_t regs[16];
    EXPECT_EQ(target.EmitRegisters(0, frame, regs, 0, 4), 0u);
    uint64_t tex0;
    std::memcpy(&tex0, waiting.p, 8);
    EXPECT_EQ(tex0, target.Tex0() | kTexturePage * 32);

    // A flat sprite far larger than the target, through its registers.
    std::vector<std::pair<uint8_t, uint64_t>> writes;
    for (int i = 0; i < 4; ++i) {
      uint64_t value, reg;
      std::memcpy(&value, reinterpret_cast<uint8_t*>(regs) + 16 * i, 8);
      std::memcpy(&reg, reinterpret_cast<uint8_t*>(regs) + 16 * i + 8, 8);
      writes.push_back({static_cast<uint8_t>(reg), value});
    }
    writes.insert(writes.end(), {{gs::TEST_1, 0x30000},
                                 {gs::PRMODECONT, 1},
                                 {gs::PRIM, 6},
                                 {gs::RGBAQ, 0x80F80000u},  // blue
                                 {gs::XYZ2, 1000 * 16 | uint64_t(1000 * 16) << 16},
                                 {gs::XYZ2, 3000 * 16 | uint64_t(3000 * 16) << 16}});
    SendAd(writes);
    EXPECT_EQ(gs::ReadPixel(kTexturePage * 32, 1, gs::PSMCT16, 0, 0), 0xFC00u);
    EXPECT_EQ(gs::ReadPixel(kTexturePage * 32, 1, gs::PSMCT16, 63, 31), 0xFC00u);
    EXPECT_EQ(gs::ReadPixel(kTexturePage * 32, 1, gs::PSMCT16, 0, 32), 0u);  // outside it
    EXPECT_EQ(gs::ReadPixel(0, 1, gs::PSMCT32, 0, 0), 0u);

    // Sampled with the patched TEX0 into a frame at page 0.
    SendAd({{gs::FRAME_1, 1ull << 16},
            {gs::SCISSOR_1, 63ull << 16 | 31ull << 48},
            {gs::XYOFFSET_1, 0},
            {gs::ZBUF_1, 1ull << 32},
            {gs::TEXA, kTexa},
            {gs::TEX0_1, tex0},
            {gs::TEX1_1, 0},
            {gs::PRIM, 6 | 1 << 4 | 1 << 8},
            {gs::RGBAQ, 0x80808080u},
            {gs::UV, 0},
            {gs::XYZ2, 0},
            {gs::UV, 64 * 16 | uint64_t(32 * 16) << 16},
            {gs::XYZ2, 64 * 16 | uint64_t(32 * 16) << 16}});
    EXPECT_EQ(gs::ReadPixel(0, 1, gs::PSMCT32, 10, 10), 0x80F80000u);
  });
}

}  // namespace
