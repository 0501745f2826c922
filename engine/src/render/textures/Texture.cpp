#include "render/textures/Texture.h"

#include <cstring>

#include "console/core/Address.h"
#include "foundation/Alloc.h"
#include "render/textures/TextureImage.h"

namespace vrk {

namespace ti = texture_image;

namespace {

bool s_partialUpload = true;
int32_t s_lodBias = 0;

// GS general registers the packets write.
constexpr uint64_t kRegTex0_1 = 0x06, kRegTex0_2 = 0x07, kRegUv = 0x03, kRegXyz2 = 0x05;
constexpr uint64_t kRegTex1_1 = 0x14, kRegMiptbp1_1 = 0x34, kRegMiptbp2_1 = 0x36;
constexpr uint64_t kRegTexflush = 0x3F, kRegFrame2 = 0x4D;
constexpr uint64_t kRegBitbltbuf = 0x50, kRegTrxreg = 0x52, kRegTrxdir = 0x53;
// GIF tag register descriptor A+D, formats.
constexpr uint64_t kGifAd = 0xE, kGifUv = 0x3, kGifXyz2 = 0x5;
constexpr uint64_t kGifImage = 2;
// DMA tag ids.
constexpr uint64_t kTagCnt = 1, kTagNext = 2, kTagRef = 3, kTagCall = 5;
// VIF codes.
constexpr uint32_t kVifDirect = 0x50000000u;
constexpr uint32_t kVifUnpackV4_32 = 0x6C000000u;
constexpr uint32_t kVu1TextureAddress = 0x38C;

void Put(uint8_t* at, uint64_t lo, uint64_t hi) {
  ImagePut64(at, 0, lo);
  ImagePut64(at, 8, hi);
}

uint64_t DmaTag(uint64_t id, uint32_t qwc, uint32_t addr) {
  return (static_cast<uint64_t>(addr & 0x0FFFFFFFu) << 32) | (id << 28) | (qwc & 0xFFFF);
}

uint64_t GifTag(uint32_t nloop, bool eop, uint64_t flg, uint32_t nreg, bool pre = false, uint32_t prim = 0) {
  return (nloop & 0x7FFF) | (static_cast<uint64_t>(eop) << 15) | (static_cast<uint64_t>(pre) << 46) |
         (static_cast<uint64_t>(prim & 0x7FF) << 47) | (flg << 58) | (static_cast<uint64_t>(nreg & 15) << 60);
}

uint64_t Bitbltbuf(uint32_t dbp, uint32_t dbw, uint32_t dpsm) {
  return (static_cast<uint64_t>(dbp & 0x3FFF) << 32) | (static_cast<uint64_t>(dbw & 0x3F) << 48) |
         (static_cast<uint64_t>(dpsm & 0x3F) << 56);
}

uint64_t Trxreg(uint32_t w, uint32_t h) { return (w & 0xFFF) | (static_cast<uint64_t>(h & 0xFFF) << 32); }

// The five quadwords of a host-to-local transfer set-up: GIF tag, BITBLTBUF,
// TRXREG, TRXDIR and the IMAGE tag of `qwords` quadwords.
void PutTransfer(uint8_t* at, uint32_t dbp, uint32_t dbw, uint32_t dpsm, uint32_t w, uint32_t h, uint32_t qwords) {
  Put(at, GifTag(3, false, 0, 1), kGifAd);
  Put(at + 16, Bitbltbuf(dbp, dbw, dpsm), kRegBitbltbuf);
  Put(at + 32, Trxreg(w, h), kRegTrxreg);
  Put(at + 48, 0, kRegTrxdir);
  Put(at + 64, GifTag(qwords, true, kGifImage, 0), 0);
}

uint32_t AtLeast1(uint32_t v) { return v ? v : 1; }

// IEEE exponent field of a float.
int32_t Exponent(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return static_cast<int32_t>((bits >> 23) & 0xFF);
}

uint64_t Tex0Fields(uint32_t tbp, uint32_t tbw, uint32_t psm, uint32_t tw, uint32_t th, uint32_t cbp, bool cld) {
  constexpr uint64_t kTcc = 1ull << 34, kDecal = 1ull << 35;
  return (tbp & 0x3FFF) | (static_cast<uint64_t>(tbw & 0x3F) << 14) | (static_cast<uint64_t>(psm & 0x3F) << 20) |
         (static_cast<uint64_t>(tw & 15) << 26) | (static_cast<uint64_t>(th & 15) << 30) | kTcc | kDecal |
         (static_cast<uint64_t>(cbp & 0x3FFF) << 37) | (static_cast<uint64_t>(cld) << 61);
}

uint64_t Frame(uint32_t fbp, uint32_t fbw, uint32_t mask) {
  return (fbp & 0x1FF) | (static_cast<uint64_t>(fbw & 0x3F) << 16) | (static_cast<uint64_t>(mask) << 32);
}

// PACKED UV and XYZ2 data: the second coordinate in bits 32 and up.
uint64_t Uv(uint32_t u16, uint32_t v16) { return (u16 & 0x3FFF) | (static_cast<uint64_t>(v16 & 0x3FFF) << 32); }
uint64_t Xy(uint32_t x, uint32_t y) { return ((x * 16) & 0xFFFF) | static_cast<uint64_t>((y * 16) & 0xFFFF) << 32; }

// The four texture registers, with the TCC rule of the state bits.
void PutRegisters(uint8_t* regs, uint64_t tex0, uint64_t tex1, uint64_t mip1, uint64_t mip2, uint32_t stateBits) {
  if (stateBits & kStateNoTextureAlpha) tex0 &= ~(1ull << 34);
  Put(regs, tex0, kRegTex0_1);
  Put(regs + 16, tex1, kRegTex1_1);
  Put(regs + 32, mip1, kRegMiptbp1_1);
  Put(regs + 48, mip2, kRegMiptbp2_1);
}

// The mip base pointers of three levels in a MIPTBP template.
uint64_t WithBases(uint64_t mip, uint32_t b0, uint32_t b1, uint32_t b2) {
  constexpr uint64_t kBases = 0x3FFFull | 0x3FFFull << 20 | 0x3FFFull << 40;
  return (mip & ~kBases) | (b0 & 0x3FFF) | static_cast<uint64_t>(b1 & 0x3FFF) << 20 |
         static_cast<uint64_t>(b2 & 0x3FFF) << 40;
}

// K stored as 12-bit signed sixteenths; TEX1's L and K fields replaced.
void StoreLod(uint8_t* image, int l, float k) {
  const uint32_t kRaw = static_cast<uint32_t>(static_cast<int32_t>(k * 16.0f)) & 0xFFF;
  ImagePut16(image, ti::kLodK, static_cast<uint16_t>(kRaw));
  ImagePut16(image, ti::kLodL, static_cast<uint16_t>(l));
  uint64_t tex1 = ImageU64(image, ti::kTex1);
  tex1 = (tex1 & ~(3ull << 19) & ~(0xFFFull << 32)) | (static_cast<uint64_t>(l & 3) << 19) |
         (static_cast<uint64_t>(kRaw) << 32);
  ImagePut64(image, ti::kTex1, tex1);
}

void LoadLod(const uint8_t* image, float& k, int& l) {
  int32_t raw = ImageU16(image, ti::kLodK) & 0xFFF;
  if (raw & 0x800) raw -= 0x1000;
  k = static_cast<float>(raw) / 16.0f;
  l = static_cast<int16_t>(ImageU16(image, ti::kLodL));
}

}  // namespace

void SetPartialTextureUpload(bool on) { s_partialUpload = on; }
void SetTextureLodBias(int32_t bias) { s_lodBias = bias; }

void* Texture::operator new(size_t size, const MemCategory& category) noexcept {
  Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), category);
}

void Texture::operator delete(void* p) noexcept {
  if (p) Alloc::s_defAllocator->Free(p);
}

void Texture::operator delete(void* p, const MemCategory&) noexcept { operator delete(p); }

uint32_t Texture::EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t* regs, uint32_t state,
                               uint32_t count) {
  if (regs && count >= static_cast<uint32_t>(kRegisterCount)) WriteRegisters(reinterpret_cast<uint8_t*>(regs), state);
  return LinkPackets(patchSlot, frame, state);
}

void Texture::Upload(RenderFrame& frame, float depth) {
  const uint32_t qwords = UploadQwords(depth);
  if (qwords == 0) return;
  if (auto* out = frame.AllocQwords<uint8_t>(qwords)) WriteUpload(out, depth);
}

namespace {

// Links a block of the frame at the patch slot; the block's first tag's ADDR
// field is the new patch slot.
uint32_t LinkBlock(uint32_t patchSlot, const uint8_t* block) {
  const uint32_t addr = RenderFrame::AddrOf(block);
  if (patchSlot) ImagePut32(console::FromAddr<uint8_t>(patchSlot), 0, addr & rchain::kAddrMask);
  return addr + 4;
}

}  // namespace

uint8_t* AllocTextureImage(uint32_t size) {
  Alloc::EnsureInit();
  return static_cast<uint8_t*>(Alloc::s_defAllocator->Alloc(size ? size : 1, kMemTexture));
}

void FreeTextureImage(uint8_t* image) {
  if (image) Alloc::s_defAllocator->Free(image);
}

// ---------------------------------------------------------------------------
// Direct textures.

DirectTexture::DirectTexture(uint8_t* image, uint32_t size) : image_(image), size_(size) {
  handle = static_cast<uint32_t>(ImageU16(image, ti::kPageCount)) << kHandlePagesShift;
  if (ImageU8(image, ti::kFormat) == kTexPsmCT24) handle |= kHandleFormatFlag;
  RelocateTextureImage(image_);
}

DirectTexture::~DirectTexture() { FreeTextureImage(image_); }

uint32_t DirectTexture::GetWidth() const { return ImageU16(image_, ti::kWidth); }
uint32_t DirectTexture::GetHeight() const { return ImageU16(image_, ti::kHeight); }

int DirectTexture::GetFormatCode() const {
  const bool clut32 = ImageU8(image_, ti::kClutFormat) == kTexPsmCT32;
  switch (ImageU8(image_, ti::kFormat)) {
    case kTexPsmCT32: return 5;
    case kTexPsmCT24: return 3;
    case kTexPsmCT16: return 1;
    case kTexPsmT8: return clut32 ? 9 : 7;
    case kTexPsmT4: return clut32 ? 6 : 8;
    default: return 0;
  }
}

void DirectTexture::SetLod(int l, float k) { StoreLod(image_, l, k); }
void DirectTexture::GetLod(float& k, int& l) const { LoadLod(image_, k, l); }

uint32_t DirectTexture::FirstLevel(float lodDepth) const {
  const int32_t last = static_cast<int32_t>(ImageU8(image_, ti::kLevelCount)) - 1;
  int32_t first = 0;
  if (s_partialUpload && lodDepth > 0.0f) {
    int32_t k = ImageU16(image_, ti::kLodK) & 0xFFF;
    if (k & 0x800) k -= 0x1000;
    const int32_t l = static_cast<int16_t>(ImageU16(image_, ti::kLodL));
    const float d2 = lodDepth * lodDepth;
    first = (k + 16 * l + s_lodBias + 4 * Exponent(d2 * d2) - 508) >> 4;
  }
  if (first > last) first = last;
  return static_cast<uint32_t>(first < 0 ? 0 : first);
}

uint32_t DirectTexture::UploadQwords(float lodDepth) const {
  const uint32_t count = ImageU8(image_, ti::kLevelCount);
  const uint32_t clut = TexturePsmIndexed(ImageU8(image_, ti::kFormat)) ? 1 : 0;
  return 6 * (count - FirstLevel(lodDepth) + clut);
}

uint32_t DirectTexture::LevelBlock(uint32_t index) const {
  return VramPage() * 32 + ReadLevelEntry(image_, index).blockOffset;
}

uint8_t* DirectTexture::WriteUpload(uint8_t* out, float lodDepth) {
  const uint32_t count = ImageU8(image_, ti::kLevelCount);
  const uint32_t psm = ImageU8(image_, ti::kFormat);
  for (uint32_t i = FirstLevel(lodDepth); i < count; ++i) {
    const TextureLevelEntry e = ReadLevelEntry(image_, i);
    const uint32_t dpsm = e.PreSwizzled() ? static_cast<uint32_t>(kTexPsmCT32) : psm;
    Put(out, DmaTag(kTagCall, 5, e.data), 0);
    PutTransfer(out + 16, LevelBlock(i), LevelBufferWidth(psm, e.Width()), dpsm, e.Width(), e.Height(), e.qwords);
    out += 96;
  }
  if (TexturePsmIndexed(psm)) {
    const TextureLevelEntry e = ReadLevelEntry(image_, count);
    const bool t8 = psm == kTexPsmT8;
    Put(out, DmaTag(kTagCall, 5, e.data), 0);
    PutTransfer(out + 16, LevelBlock(count), 1, ImageU8(image_, ti::kClutFormat), t8 ? 16 : 8, t8 ? 16 : 2, e.qwords);
    out += 96;
  }
  return out;
}

void DirectTexture::WriteRegisters(uint8_t* regs, uint32_t stateBits) {
  const uint32_t count = ImageU8(image_, ti::kLevelCount);
  uint64_t tex0 = ImageU64(image_, ti::kTex0) & ~(0x3FFFull | 0x3FFFull << 37);
  tex0 |= LevelBlock(0) & 0x3FFF;
  if (TexturePsmIndexed(ImageU8(image_, ti::kFormat))) tex0 |= static_cast<uint64_t>(LevelBlock(count) & 0x3FFF) << 37;
  const uint64_t mip1 = WithBases(ImageU64(image_, ti::kMiptbp1), LevelBlock(1), LevelBlock(2), LevelBlock(3));
  const uint64_t mip2 = WithBases(ImageU64(image_, ti::kMiptbp2), LevelBlock(4), LevelBlock(5), LevelBlock(6));
  PutRegisters(regs, tex0, ImageU64(image_, ti::kTex1), mip1, mip2, stateBits);
}

void DirectTexture::WriteVu1Registers(uint8_t* out) const {
  uint64_t tex0 = ImageU64(image_, ti::kTex0) & ~(0x3FFFull | 0x3FFFull << 37);
  tex0 |= LevelBlock(0) & 0x3FFF;
  if (TexturePsmIndexed(ImageU8(image_, ti::kFormat)))
    tex0 |= static_cast<uint64_t>(LevelBlock(ImageU8(image_, ti::kLevelCount)) & 0x3FFF) << 37;
  const uint32_t unpack = kVifUnpackV4_32 | (1u << 16) | kVu1TextureAddress;
  Put(out, DmaTag(kTagNext, 1, 0), static_cast<uint64_t>(unpack) << 32);
  Put(out + 16, tex0 & ~(7ull << 61), ImageU64(image_, ti::kTex1));
}

uint32_t DirectTexture::LinkPackets(uint32_t patchSlot, RenderFrame& frame, uint32_t state) {
  if (!(state & kStateVu1Textures)) return patchSlot;
  auto* q = frame.AllocQwords<uint8_t>(2);
  if (!q) return patchSlot;
  WriteVu1Registers(q);
  return LinkBlock(patchSlot, q);
}

// ---------------------------------------------------------------------------
// Mip-building textures.

MipBuildTexture::MipBuildTexture(uint8_t* image, uint32_t size) : image_(image), size_(size) {
  handle = static_cast<uint32_t>(ImageU16(image, ti::kPageCount) + kExtraPages) << kHandlePagesShift;
}

MipBuildTexture::~MipBuildTexture() { FreeTextureImage(image_); }

uint32_t MipBuildTexture::GetWidth() const { return ImageU16(image_, ti::kWidth); }
uint32_t MipBuildTexture::GetHeight() const { return ImageU16(image_, ti::kHeight); }
void MipBuildTexture::SetLod(int l, float k) { StoreLod(image_, l, k); }
void MipBuildTexture::GetLod(float& k, int& l) const { LoadLod(image_, k, l); }
uint32_t MipBuildTexture::Levels() const { return ImageU8(image_, ti::kLevelCount); }

uint32_t MipBuildTexture::ClutBlock() const {
  const uint32_t u = GetWidth(), t = GetHeight();
  return (VramPage() + AtLeast1(u / 64) * AtLeast1(t / 32)) * 32;
}

uint32_t MipBuildTexture::PictureABlock() const { return ClutBlock() + 32; }

uint32_t MipBuildTexture::PictureBBlock() const {
  const uint32_t u = GetWidth(), t = GetHeight();
  return ClutBlock() + 32 + AtLeast1(t / 128) * AtLeast1(u / 128) * 32;
}

uint32_t MipBuildTexture::UploadQwords(float) const { return 4 * kGenericUploadQwords; }

uint8_t* MipBuildTexture::WriteUpload(uint8_t* out, float) {
  const uint32_t u = GetWidth(), t = GetHeight();
  const uint32_t e = ClutBlock();
  uint32_t data = console::ToAddr(image_) + ti::kMipData;
  data = WriteGenericUpload(out, e, 16, 16, kTexPsmCT32, data);
  data = WriteGenericUpload(out + 112, PictureBBlock(), u / 4, t / 4, kTexPsmT8, data);
  data = WriteGenericUpload(out + 224, e + 4, 8, 2, kTexPsmCT32, data);
  WriteGenericUpload(out + 336, PictureABlock(), u, t, kTexPsmT4, data);
  levelsToBuild_ = true;
  return out + 4 * kGenericUploadQwords * 16;
}

void MipBuildTexture::WriteRegisters(uint8_t* regs, uint32_t stateBits) {
  auto level = [this](uint32_t i) {
    return (VramPage() + ImageU16(image_, ti::kMipPageOffsets + 2 * i)) * 32;
  };
  uint64_t tex0 = ImageU64(image_, ti::kTex0) & ~(0x3FFFull | 0x3FFFull << 37);
  tex0 |= level(0) & 0x3FFF;
  const uint64_t mip1 = WithBases(ImageU64(image_, ti::kMiptbp1), level(1), level(2), level(3));
  const uint64_t mip2 = WithBases(ImageU64(image_, ti::kMiptbp2), level(4), level(5), level(6));
  PutRegisters(regs, tex0, ImageU64(image_, ti::kTex1), mip1, mip2, stateBits);
}

uint32_t MipBuildTexture::LinkPackets(uint32_t patchSlot, RenderFrame& frame, uint32_t) {
  const uint32_t qwords = BuildQwords();
  if (qwords == 0) return patchSlot;
  auto* q = frame.AllocQwords<uint8_t>(qwords);
  if (!q) return patchSlot;
  WriteBuild(q);
  return LinkBlock(patchSlot, q);
}

uint32_t MipBuildTexture::BuildQwords() const { return levelsToBuild_ ? 8 * Levels() + 7 : 0; }

uint8_t* MipBuildTexture::WriteBuild(uint8_t* out) {
  if (!levelsToBuild_) return out;
  levelsToBuild_ = false;
  const uint32_t u = GetWidth(), t = GetHeight(), p = VramPage(), levels = Levels(), e = ClutBlock();
  constexpr uint32_t kSprite = 0x316, kSpriteBlended = 0x356;
  constexpr uint64_t kRegs6 = kGifAd | kGifAd << 4 | kGifUv << 8 | kGifXyz2 << 12 | kGifUv << 16 | kGifXyz2 << 20;
  constexpr uint64_t kRegs7 = kGifAd | kGifAd << 4 | kGifAd << 8 | kGifUv << 12 | kGifXyz2 << 16 | kGifUv << 20 |
                              kGifXyz2 << 24;
  const uint32_t qwc = 8 * levels + 6;
  Put(out, DmaTag(kTagNext, qwc, 0), static_cast<uint64_t>(kVifDirect | qwc) << 32);
  uint8_t* q = out + 16;
  auto put = [&q](uint64_t lo, uint64_t hi) {
    Put(q, lo, hi);
    q += 16;
  };
  // Picture B through the 256-entry CLUT, four times enlarged into level 0.
  put(GifTag(1, true, 0, 6, true, kSprite), kRegs6);
  put(Tex0Fields(PictureBBlock(), AtLeast1(u / 256), kTexPsmT8, SideExponent(u) - 2, SideExponent(t) - 2, e, true), kRegTex0_2);
  put(Frame(p, AtLeast1(u / 64), 0), kRegFrame2);
  put(Uv(2, 2), 0);
  put(Xy(0, 0), 0);
  put(Uv((u / 4) * 16 + 2, (t / 4) * 16 + 2), 0);
  put(Xy(u, t), 0);
  // Picture A through the 16-entry CLUT, blended over it, alpha kept.
  put(GifTag(1, true, 0, 6, true, kSpriteBlended), kRegs6);
  put(Tex0Fields(PictureABlock(), AtLeast1(u / 64), kTexPsmT4, SideExponent(u), SideExponent(t), e + 4, true), kRegTex0_2);
  put(Frame(p, AtLeast1(u / 64), 0xFF000000u), kRegFrame2);
  put(Uv(8, 8), 0);
  put(Xy(0, 0), 0);
  put(Uv(u * 16 + 8, t * 16 + 8), 0);
  put(Xy(u, t), 0);
  // Each level halved into the next.
  for (uint32_t i = 0; i + 1 < levels; ++i) {
    const uint32_t f = u >> i, g = t >> i;
    const uint32_t from = p + ImageU16(image_, ti::kMipPageOffsets + 2 * i);
    const uint32_t to = p + ImageU16(image_, ti::kMipPageOffsets + 2 * (i + 1));
    put(GifTag(1, true, 0, 7, true, kSprite), kRegs7);
    put(0, kRegTexflush);
    put(Tex0Fields(from * 32, AtLeast1(f / 64), kTexPsmCT32, SideExponent(f), SideExponent(g), 0, false), kRegTex0_2);
    put(Frame(to, AtLeast1(f / 128), 0), kRegFrame2);
    put(Uv(16, 16), 0);
    put(Xy(0, 0), 0);
    put(Uv((f + 1) * 16, (g + 1) * 16), 0);
    put(Xy(f / 2, g / 2), 0);
  }
  return q;
}

// ---------------------------------------------------------------------------
// Render-target textures.

RenderTargetTexture::RenderTargetTexture(uint32_t width, uint32_t height, uint32_t format)
    : width_(width), height_(height), format_(format) {
  // Whole pages: a target smaller than a page still takes one.
  const uint64_t area = static_cast<uint64_t>(width) * height;
  const uint32_t pages = static_cast<uint32_t>(format == kTexPsmCT16 ? (area + 4095) >> 12 : (area + 2047) >> 11);
  handle = (pages > 0xFF ? 0xFFu : pages) << kHandlePagesShift;
  constexpr uint64_t kTcc = 1ull << 34;
  tex0_ = static_cast<uint64_t>(AtLeast1(width / 64) & 0x3F) << 14 | static_cast<uint64_t>(format & 0x3F) << 20 |
          static_cast<uint64_t>(SideExponent(width) & 15) << 26 | static_cast<uint64_t>(SideExponent(height) & 15) << 30 | kTcc;
}

void RenderTargetTexture::WriteRegisters(uint8_t* regs, uint32_t) {
  constexpr uint64_t kRegFrame1 = 0x4C, kRegZbuf1 = 0x4E, kRegScissor1 = 0x40, kRegXyoffset1 = 0x18;
  Put(regs, (VramPage() & 0x1FF) | static_cast<uint64_t>((width_ / 64) & 0x3F) << 16 |
                static_cast<uint64_t>(format_ & 0x3F) << 24,
      kRegFrame1);
  Put(regs + 16, 1ull << 32, kRegZbuf1);
  Put(regs + 32, static_cast<uint64_t>((width_ - 1) & 0x7FF) << 16 | static_cast<uint64_t>((height_ - 1) & 0x7FF) << 48,
      kRegScissor1);
  Put(regs + 48, static_cast<uint64_t>(((2048 - width_ / 2) * 16) & 0xFFFF) |
                     static_cast<uint64_t>(((2048 - height_ / 2) * 16) & 0xFFFF) << 32,
      kRegXyoffset1);
}

uint32_t RenderTargetTexture::LinkPackets(uint32_t patchSlot, RenderFrame&, uint32_t) {
  if (waitingTex0_) ImagePut64(waitingTex0_, 0, (tex0_ & ~0x3FFFull) | ((VramPage() * 32) & 0x3FFF));
  return patchSlot;
}

// ---------------------------------------------------------------------------

uint32_t WriteGenericUpload(uint8_t* out, uint32_t dbp, uint32_t width, uint32_t height, uint32_t psm,
                            uint32_t pixels) {
  const uint32_t area = width * height;
  const uint32_t qwords = psm == kTexPsmT4 ? (area + 31) >> 5 : psm == kTexPsmT8 ? (area + 15) >> 4 : (area + 3) >> 2;
  Put(out, DmaTag(kTagCnt, 5, 0), 0);
  PutTransfer(out + 16, dbp, AtLeast1(width / 64), psm, width, height, qwords);
  Put(out + 96, DmaTag(kTagRef, qwords, pixels), 0);
  return pixels + qwords * 16;
}

Texture* CreateTexture(uint8_t* image, uint32_t size, const char* name) {
  if (!CheckTextureImage(image, size, name)) {
    FreeTextureImage(image);
    return nullptr;
  }
  if (ImageU8(image, ti::kFlags) & ti::kFlagMipBuild) return new (Texture::kCategory) MipBuildTexture(image, size);
  return new (Texture::kCategory) DirectTexture(image, size);
}

uint8_t* BuildDefaultTextureImage(uint32_t* size) {
  constexpr uint32_t kSide = 8, kLevelData = ti::kHeaderSize;
  constexpr uint32_t kQwords = kSide * kSide * 2 / 16;
  const uint32_t total = kLevelData + 16 + kQwords * 16;
  uint8_t* image = AllocTextureImage(total);
  std::memset(image, 0, total);
  // 8 x 8 PSMCT16, buffer width 1, colour and alpha from the texture.
  const uint64_t tex0 = (1ull << 14) | (static_cast<uint64_t>(kTexPsmCT16) << 20) | (3ull << 26) | (3ull << 30) |
                        (1ull << 34);
  ImagePut64(image, ti::kTex0, tex0);
  ImagePut64(image, ti::kTex1, 0x221);
  ImagePut16(image, ti::kPageCount, 1);
  ImagePut16(image, ti::kWidth, kSide);
  ImagePut16(image, ti::kHeight, kSide);
  image[ti::kLevelCount] = 1;
  image[ti::kFormat] = kTexPsmCT16;
  ImagePut32(image, ti::kEntries, kLevelData);
  ImagePut16(image, ti::kEntries + 6, kQwords);
  ImagePut32(image, ti::kEntries + 8, kSide | kSide << 16);
  ImagePut64(image, kLevelData, DmaTag(6, kQwords, 0));
  std::memset(image + kLevelData + 16, 0xFF, kQwords * 16);
  if (size) *size = total;
  return image;
}

}  // namespace vrk
