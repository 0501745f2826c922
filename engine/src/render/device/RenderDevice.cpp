#include "render/device/RenderDevice.h"

#include <cstdio>
#include <cstring>

#include "console/core/Address.h"
#include "console/core/Console.h"
#include "console/dma/Dmac.h"
#include "console/dma/Vif1.h"
#include "console/ee/Kernel.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"
#include "console/vu1/Vu1.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "render/textures/Texture.h"
#include "render/screen/BuiltinPasses.h"
#include "render/movies/MovieDma.h"
#include "render/device/Vu1ProgramCache.h"

using namespace rchain;
namespace gs = console::gs;
namespace dma = console::dma;

namespace {

constexpr int kIntcVBlankStart = 2;
constexpr int kIntcVif1 = 5;
constexpr uint64_t kDisplayNtsc = 0x1BE9FF0203227Cull;
constexpr uint64_t kDisplayPal = 0x1FE9FF02048290ull;
// Spins a wait for the hardware may take before it is reported as stuck.
constexpr uint32_t kMaxSpins = 1u << 22;

PS2RenderDevice* s_device = nullptr;     // read by game code
PS2RenderDevice* s_irqDevice = nullptr;  // read by the interrupt handlers
bool s_heapBypass = false;

// XYZF2 / UV / RGBAQ in the PACKED form.
void PackedXyz(uint32_t* q, uint32_t x16, uint32_t y16) {
  q[0] = x16;
  q[1] = y16;
  q[2] = 0;
  q[3] = 0;
}
void PackedUv(uint32_t* q, uint32_t u16, uint32_t v16) {
  q[0] = u16;
  q[1] = v16;
  q[2] = 0;
  q[3] = 0;
}
void PackedRgba(uint32_t* q, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  q[0] = r;
  q[1] = g;
  q[2] = b;
  q[3] = a;
}

uint64_t Scissor(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
  return uint64_t{x0} | uint64_t{x1} << 16 | uint64_t{y0} << 32 | uint64_t{y1} << 48;
}
uint64_t XyOffset(uint32_t x16, uint32_t y16) { return uint64_t{x16} | uint64_t{y16} << 32; }
// XYZ2 at Z 0: X in bits 0-15, Y in bits 16-31.
uint64_t Xyz(uint32_t x16, uint32_t y16) { return uint64_t{x16 & 0xFFFF} | uint64_t{y16 & 0xFFFF} << 16; }

// A block of EE memory for a packet the device sends itself, written through
// the uncached-accelerated view.
struct PacketBlock {
  explicit PacketBlock(uint32_t qwords) : raw(AllocRender(qwords * 16, 64, vrk::kMemDDRender)) {
    if (raw) q = console::FromAddr<uint32_t>(console::ToAddr(raw) | kUncachedAccel);
  }
  ~PacketBlock() { FreeRender(raw); }
  void* raw;
  uint32_t* q = nullptr;
};

void SendGifChain(const PacketBlock& block) {
  if (!block.q) return;
  dma::WriteChannel(dma::kChannelGif, dma::ChannelReg::TADR, console::ToAddr(block.q) & kAddrMask);
  dma::WriteChannel(dma::kChannelGif, dma::ChannelReg::QWC, 0);
  dma::WriteDStat(dma::DStatChannel(dma::kChannelGif));
  dma::WriteChannel(dma::kChannelGif, dma::ChannelReg::CHCR, 0x105);
}

}  // namespace

// ---------------------------------------------------------------------------
// Render memory.

void* AllocRender(uint32_t size, uint32_t alignment, vrk::MemCategory category) {
  if (alignment < 16) alignment = 16;
  if ((alignment & (alignment - 1)) != 0 || size > UINT32_MAX - alignment - 16) return nullptr;
  vrk::Alloc::EnsureInit();
  // The block's start is kept in the word before the aligned address.
  void* raw = vrk::Alloc::s_defAllocator->Alloc(size + alignment + 4, category);
  if (!raw) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + 4 + alignment - 1) & ~uintptr_t{alignment - 1};
  reinterpret_cast<uint32_t*>(aligned)[-1] = console::ToAddr(raw);
  return reinterpret_cast<void*>(aligned);
}

void FreeRender(void* block) {
  if (!block) return;
  vrk::Alloc::s_defAllocator->Free(console::FromAddr<void>(static_cast<uint32_t*>(block)[-1]));
}

uint32_t RenderBlockSize(const void* block) {
  if (!block) return 0;
  const uint32_t raw = static_cast<const uint32_t*>(block)[-1];
  const uint32_t offset = console::ToAddr(block) - raw;
  return vrk::Alloc::s_defAllocator->GetBlockSize(console::FromAddr<void>(raw)) - offset;
}

bool SetRenderHeapBypass(bool bypass) {
  const bool previous = s_heapBypass;
  s_heapBypass = bypass;
  return previous;
}

// ---------------------------------------------------------------------------
// Deferred releases.

void RenderDeviceObject::Release() {
  PS2RenderDevice* device = GetRenderDevice();
  if (!device) {
    delete this;
    return;
  }
  device->ReleaseList().Add(this);
}

DeferredReleaseList::DeferredReleaseList() {
  vrk::Alloc::EnsureInit();
  objects_ = static_cast<RenderDeviceObject**>(
      vrk::Alloc::s_defAllocator->Alloc(kCapacity * sizeof(RenderDeviceObject*), vrk::kMemVrkRender));
  if (!objects_) capacity_ = 0;
}

DeferredReleaseList::~DeferredReleaseList() {
  Flush();
  Flush();
  Flush();
  if (objects_) vrk::Alloc::s_defAllocator->Free(objects_);
}

bool DeferredReleaseList::Add(RenderDeviceObject* object) {
  if (!object) return true;
  if (count_ >= capacity_) {
    vrk::ReportError("DeferredReleaseList: full (%u objects released within two frames); one is kept\n", capacity_);
    return false;
  }
  objects_[count_++] = object;
  return true;
}

void DeferredReleaseList::Flush() {
  const uint32_t n = markB_;
  for (uint32_t i = 0; i < n; ++i) delete objects_[i];
  markB_ = markA_ - n;
  markA_ = count_ - n;
  count_ -= n;
  if (n) std::memmove(objects_, objects_ + n, count_ * sizeof(RenderDeviceObject*));
}

// ---------------------------------------------------------------------------
// Construction and destruction.

void* PS2RenderDevice::operator new(size_t size, const vrk::MemCategory& category) noexcept {
  vrk::Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), category);
}

void PS2RenderDevice::operator delete(void* p) noexcept {
  if (p) vrk::Alloc::s_defAllocator->Free(p);
}

void PS2RenderDevice::operator delete(void* p, const vrk::MemCategory&) noexcept { operator delete(p); }

PS2RenderDevice::PS2RenderDevice(bool tripleBuffer, uint32_t frameQwords)
    : tripleBuffer_(tripleBuffer), frameQwords_(frameQwords) {
  s_device = this;
  s_irqDevice = this;
  ClearGsMemory();
  if (GetVu1ChainHooks().upload) GetVu1ChainHooks().upload();
  SendInitialRegisters();

  const int frames = tripleBuffer ? 3 : 2;
  RenderFrame* made[3] = {};
  for (int i = 0; i < frames; ++i) {
    made[i] = new RenderFrame(frameQwords);
    if (made[i]) {
      made[i]->Reset(0, drawBuffer_, displayBuffer_, 0, nullptr);
      made[i]->Close();
    }
  }
  current_ = made[0];
  free_[0] = made[1];
  free_[1] = made[2];

  SemaParam sema{};
  sema.initCount = frames - 1;
  sema.maxCount = frames - 1;
  freeSema_ = CreateSema(&sema);

  BuildDisplayPackets();
  ResetGs();
  setup_ = &setups_[0];
  programmed_ = nullptr;
  InstallHandlers();
  MakeWhiteTexture();
  screenPasses_ = new ScreenPasses;  // screen passes
  SetPassRegisters(uint64_t{drawBuffer_ >> 11} | uint64_t{8} << 16, uint64_t{0x31} << 24);
}

void PS2RenderDevice::MakeWhiteTexture() {
  uint32_t size = 0;
  if (uint8_t* image = vrk::BuildDefaultTextureImage(&size)) whiteTexture_ = vrk::CreateTexture(image, size, "$white");
  if (!whiteTexture_) vrk::ReportError("Render device: the white texture could not be made\n");
}

PS2RenderDevice::~PS2RenderDevice() {
  if (freeSema_ >= 0) DeleteSema(freeSema_);
  queueLocked_ = true;
  WaitForChains();
  delete whiteTexture_;  // no frame runs any more
  whiteTexture_ = nullptr;
  delete screenPasses_;  // screen passes
  screenPasses_ = nullptr;
  RemoveHandlers();
  ClearGsMemory();
  RenderFrame* frames[6] = {current_, free_[0], free_[1], queued_[0], queued_[1], building_};
  for (RenderFrame* f : frames) delete f;
  for (void*& p : packetMemory_) {
    FreeRender(p);
    p = nullptr;
  }
  FreeRenderQueueBlocks();
  // The program cache outlives the device and writes into every descriptor
  // it holds when it next resets: it empties now, while the descriptors its
  // frames selected still exist, rather than at the next device's first
  // frame, by when their owners may have freed them.
  GetVU1ProgramCache().Reset();
  if (s_irqDevice == this) s_irqDevice = nullptr;
  if (s_device == this) s_device = nullptr;
}

void PS2RenderDevice::WaitForChains() {
  for (uint32_t spins = 0; (gifBusy_ || vifBusy_) && spins < kMaxSpins; ++spins) console::SpinHook();
}

void PS2RenderDevice::ClearGsMemory() {
  MovieDma::ResetVif1();
  PacketBlock block(13);
  if (!block.q) return;
  uint32_t* q = block.q;
  WriteTag(q, kEnd, 12, 0, 0, 0);
  WriteGifTag(q + 4, 11, true, 0, false, 1, gs::kGifAd);
  WriteAd(q + 8, gs::FRAME_1, uint64_t{16} << 16);
  WriteAd(q + 12, gs::PRMODECONT, 1);
  WriteAd(q + 16, gs::SCANMSK, 0);
  WriteAd(q + 20, gs::SCISSOR_1, Scissor(0, 1023, 0, 1023));
  WriteAd(q + 24, gs::TEST_1, 0x30002);
  WriteAd(q + 28, gs::XYOFFSET_1, XyOffset(2048 << 4, 2048 << 4));
  WriteAd(q + 32, gs::ZBUF_1, uint64_t{1} << 32);
  WriteAd(q + 36, gs::PRIM, 6);
  WriteAd(q + 40, gs::RGBAQ, 0);
  WriteAd(q + 44, gs::XYZ2, Xyz((2048 - 512) << 4, (2048 - 512) << 4));
  WriteAd(q + 48, gs::XYZ2, Xyz((2048 + 1536) << 4, (2048 + 1536) << 4));
  SendGifChain(block);
  MovieDma::WaitUntilIdle("PS2RenderDevice");
}

void PS2RenderDevice::SendInitialRegisters() {
  PacketBlock block(10);
  if (!block.q) return;
  uint32_t* q = block.q;
  WriteTag(q, kEnd, 9, 0, 0, 0);
  WriteGifTag(q + 4, 8, true, 0, false, 1, gs::kGifAd);
  WriteAd(q + 8, gs::TRXPOS, 0);
  WriteAd(q + 12, gs::ALPHA_2, 0x89);
  WriteAd(q + 16, gs::CLAMP_2, 5);
  WriteAd(q + 20, gs::SCISSOR_2, Scissor(0, 511, 0, 511));
  WriteAd(q + 24, gs::TEST_2, 0x30000);
  WriteAd(q + 28, gs::TEX1_2, 0x261);
  WriteAd(q + 32, gs::XYOFFSET_2, 0);
  WriteAd(q + 36, gs::ZBUF_2, 0x131000000ull);
  SendGifChain(block);
  MovieDma::WaitUntilIdle("PS2RenderDevice");
}

void PS2RenderDevice::BuildDisplayPackets() {
  for (int pal = 0; pal < 2; ++pal) {
    for (int mode = 0; mode < 3; ++mode) {
      DisplaySetup& s = setups_[mode + 3 * pal];
      s.mode = mode;
      s.pal = pal != 0;
      s.textureBase = mode == 0 ? 0x90000 : 0xB0000;
      void*& memory = packetMemory_[mode + 3 * pal];
      memory = AllocRender(kDisplayPacketQwords * 16, 64, vrk::kMemDDRender);
      if (!memory) continue;
      auto* q = console::FromAddr<uint32_t>(console::ToAddr(memory) | kUncachedAccel);
      const uint32_t height = pal ? 512 : 448;
      WriteTag(q, kRet, 102, 0, VifCode(kVifNop), VifCode(kVifDirect, 0, 102));
      WriteGifTag(q + 4, 20, true, 0, false, 1, gs::kGifAd);
      const struct {
        uint8_t reg;
        uint64_t value;
      } regs[20] = {
          {gs::XYOFFSET_1, XyOffset(2048 << 4, 2048 << 4)},
          {gs::FRAME_1, uint64_t{displayBuffer_ >> 11} | uint64_t{8} << 16},
          {gs::ZBUF_1, uint64_t{0x31} << 24 | uint64_t{1} << 32},
          {gs::SCISSOR_1, Scissor(0, 511, 0, height - 1)},
          {gs::PRMODECONT, 1},
          {gs::FBA_1, 0},
          {gs::SCANMSK, 0},
          {gs::ALPHA_1, 0x44},
          {gs::TEST_1, 0x30002},
          {gs::TEX0_1, 0x264020000ull | (drawBuffer_ >> 6)},
          {gs::TEX1_1, 0x60},
          {gs::CLAMP_1, 0x6FC00000008ull},
          {gs::COLCLAMP, 1},
          {gs::CLAMP_2, 5},
          {gs::SCISSOR_2, Scissor(0, 511, 0, 511)},
          {gs::TEST_2, 0x30000},
          {gs::TEX1_2, 0x261},
          {gs::XYOFFSET_2, 0},
          {gs::ZBUF_2, uint64_t{0x30} << 24 | uint64_t{1} << 32},
          {gs::ALPHA_2, 0x89},
      };
      for (int i = 0; i < 20; ++i) WriteAd(q + 8 + 4 * i, regs[i].reg, regs[i].value);
      uint32_t* sprites = q + 8 + 4 * 20;
      WriteGifTag(sprites, 16, true, 0x156, true, 5,
                  uint64_t{gs::kGifRgbaq} | uint64_t{gs::kGifUv} << 4 | uint64_t{gs::kGifXyzf2} << 8 |
                      uint64_t{gs::kGifUv} << 12 | uint64_t{gs::kGifXyzf2} << 16);
      uint32_t* v = sprites + 4;
      s.copyPart = console::ToAddr(v);
      for (uint32_t i = 0; i < 16; ++i, v += 20) {
        PackedRgba(v, 128, 128, 128, 0);
        if (mode < 2) {
          PackedUv(v + 4, (32 * i << 4) + 8, 1 << 4);
          PackedXyz(v + 8, (2048 + 32 * i) << 4, 2048 << 4);
          PackedUv(v + 12, ((32 * i + 32) << 4) + 8, 449 << 4);
          PackedXyz(v + 16, (2048 + 32 * i + 32) << 4, (2048 + height) << 4);
        } else {
          PackedUv(v + 4, (32 * i + 1) << 4, 1 << 4);
          PackedXyz(v + 8, (2048 + 256 + 16 * i) << 4, (2048 + height / 2) << 4);
          PackedUv(v + 12, (32 * i + 33) << 4, 449 << 4);
          PackedXyz(v + 16, (2048 + 272 + 16 * i) << 4, (2048 + height) << 4);
        }
      }
      s.offsetSlot = mode == 0 ? console::ToAddr(q + 8) : 0;
      s.packet = console::ToAddr(q) & kAddrMask;
    }
  }
}

void PS2RenderDevice::ResetGs() {
  // Wait for a VBlank, then reset the GS (interlaced, frame mode, the video
  // standard of the current set-up).
  gs::WritePriv(gs::Priv::CSR, gs::kCsrVsint);
  for (uint32_t spins = 0; !(gs::ReadPriv(gs::Priv::CSR) & gs::kCsrVsint) && spins < kMaxSpins; ++spins)
    console::SpinHook();
  gs::WritePriv(gs::Priv::CSR, gs::kCsrReset);
  gs::WritePriv(gs::Priv::SMODE2, 3);
  gs::WritePriv(gs::Priv::PMODE, 0);
}

void PS2RenderDevice::InstallHandlers() {
  dma1Handler_ = AddDmacHandler(dma::kChannelVif1, &PS2RenderDevice::OnDmaEnd, 0);
  dma2Handler_ = AddDmacHandler(dma::kChannelGif, &PS2RenderDevice::OnDmaEnd, 0);
  vif1Handler_ = AddIntcHandler(kIntcVif1, &PS2RenderDevice::OnVif1Interrupt, 0);
  EnableDmac(dma::kChannelVif1);
  EnableDmac(dma::kChannelGif);
  EnableIntc(kIntcVif1);
  vblankHandler_ = AddIntcHandler(kIntcVBlankStart, &PS2RenderDevice::OnVBlank, 0);
  EnableIntc(kIntcVBlankStart);
}

void PS2RenderDevice::RemoveHandlers() {
  if (vblankHandler_ > 0) RemoveIntcHandler(kIntcVBlankStart, vblankHandler_);
  DisableIntc(kIntcVif1);
  DisableDmac(dma::kChannelGif);
  DisableDmac(dma::kChannelVif1);
  if (vif1Handler_ > 0) RemoveIntcHandler(kIntcVif1, vif1Handler_);
  if (dma2Handler_ > 0) RemoveDmacHandler(dma::kChannelGif, dma2Handler_);
  if (dma1Handler_ > 0) RemoveDmacHandler(dma::kChannelVif1, dma1Handler_);
  vblankHandler_ = vif1Handler_ = dma1Handler_ = dma2Handler_ = 0;
}

void PS2RenderDevice::SelectDisplayMode(int32_t mode) {
  if (mode < 0 || mode > 2) return;
  setup_ = &setups_[mode + (setup_ && setup_->pal ? 3 : 0)];
}

int32_t PS2RenderDevice::GetDisplayMode() const { return setup_ ? setup_->mode : 0; }

void PS2RenderDevice::Suspend() {
  queueLocked_ = true;
  WaitForChains();
  RemoveHandlers();
}

void PS2RenderDevice::Resume() {
  ClearGsMemory();
  if (GetVu1ChainHooks().upload) GetVu1ChainHooks().upload();
  SendInitialRegisters();
  ResetGs();
  MovieDma::WaitUntilIdle("PS2RenderDevice");
  programmed_ = nullptr;
  queueLocked_ = false;
  vblanks_ = 0;
  InstallHandlers();
}

// ---------------------------------------------------------------------------
// The frame cycle.

bool PS2RenderDevice::IsFrameAvailable() {
  SemaParam info{};
  return building_ != nullptr || (ReferSemaStatus(freeSema_, &info) >= 0 && info.count > 0);
}

int PS2RenderDevice::BeginFrame(float dt) {
  frameTime_ = dt;
  if (!building_) {
    WaitSema(freeSema_);
    DI();
    building_ = free_[0];
    free_[0] = free_[1];
    free_[1] = nullptr;
    EI();
    releases_.Flush();
  }
  if (!building_) return 0;
  inFrame_ = true;
  if (screenPasses_) screenPasses_->BeginFrame(dt);  // screen passes
  const DisplaySetup* s = setup_;
  building_->Reset(s->packet, drawBuffer_, displayBuffer_, s->textureBase, s);
  // The frame carries its own copies of the tables the VU1 programs read.
  if (auto* table = building_->AllocQwords<float>(kDisplacementQwords)) {
    std::memcpy(table, displacementTable_, sizeof displacementTable_);
    displacement_ = table;
  }
  if (auto* block = building_->AllocQwords<float>(kLightingQwords)) {
    std::memcpy(block, lightingBlock_, sizeof lightingBlock_);
    lighting_ = block;
  }
  return 1;
}

int PS2RenderDevice::EndFrame() {
  if (!inFrame_ || !building_) return 0;
  inFrame_ = false;
  passOpen_ = false;
  if (lighting_ != lightingBlock_) std::memcpy(lightingBlock_, lighting_, sizeof lightingBlock_);
  lighting_ = lightingBlock_;
  displacement_ = displacementTable_;
  building_->Close();
  if (!building_->ok) return 0;
  DI();
  if (!queued_[0]) queued_[0] = building_;
  else queued_[1] = building_;
  EI();
  building_ = nullptr;
  return 1;
}

int PS2RenderDevice::FlushDrawLists() {
  passOpen_ = false;
  if (inFrame_ && building_ && screenPasses_) screenPasses_->Flush(*building_);  // screen passes
  if (inFrame_ && building_) RenderQueue::BuildFrameChain(*building_);
  return 1;
}

int32_t PS2RenderDevice::SetFrameInterval(int32_t vblanks) {
  const int32_t previous = interval_;
  interval_ = vblanks < 1 ? 1 : vblanks;
  return previous;
}

void PS2RenderDevice::PresentBlankFrames() {
  for (int i = 0; i < 3; ++i) {
    BeginFrame(0.0333f);
    EndFrame();
  }
}

namespace {

// A display copy component on the GS scale (1.0 = 128), kept to a byte.
int32_t CopyScale(float c) {
  const float v = c * 128.0f;
  if (!(v > 0.0f)) return 0;
  return v >= 256.0f ? 255 : static_cast<int32_t>(v);
}

}  // namespace

void PS2RenderDevice::SetDisplayAlpha(float alpha) { copyAlpha_ = CopyScale(alpha); }

void PS2RenderDevice::SetDisplayColour(float r, float g, float b) {
  copyRed_ = CopyScale(r);
  copyGreen_ = CopyScale(g);
  copyBlue_ = CopyScale(b);
}

void PS2RenderDevice::SetupOption(float a, float b, float c) {
  options_[0] = a;
  options_[1] = b;
  options_[2] = c;
}

namespace {

// The state object of one AddDrawCallback: released to the deferred list at
// once, so it lives until the frames that may reach it are done.
class DrawCallbackState : public RenderDeviceObject, public RenderState {
 public:
  DrawCallbackState(DrawCallbackFn fn, uint32_t pages, void* argument)
      : RenderState(MakeHandle(pages, Residency::Cached)), fn_(fn), argument_(argument) {}
  uint32_t EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t*, uint32_t, uint32_t) override {
    const uint32_t subroutine = fn_ ? fn_(Page(), Pages(), argument_) : 0;
    if (!subroutine) return patchSlot;
    uint32_t* q = frame.AllocQwords(2);
    if (!q) return patchSlot;
    WriteTag(q, kCall, 0, subroutine, 0, 0);
    WriteTag(q + 4, kNext, 0, 0, 0, 0);
    *console::FromAddr<uint32_t>(patchSlot) = RenderFrame::AddrOf(q) & kAddrMask;
    return RenderFrame::AddrOf(q + 5);
  }

 private:
  DrawCallbackFn fn_;
  void* argument_;
};

}  // namespace

void PS2RenderDevice::AddDrawCallback(DrawCallbackFn callback, uint32_t pages, void* argument, float depth) {
  if (!inFrame_ || !building_) return;
  auto* state = new DrawCallbackState(callback, pages, argument);
  RenderQueue::Add(*building_, 0, 0, state, 0, depth);
  state->Release();
}

// ---------------------------------------------------------------------------
// The screen grab.

void PS2RenderDevice::ReadDrawBuffer(uint32_t* staging) {
  constexpr uint32_t kHalfQwords = 512 * 224 * 4 / 16;
  for (uint32_t half = 0; half < 2; ++half) {
    PacketBlock block(6);
    if (!block.q) return;
    uint32_t* q = block.q;
    WriteTag(q, kEnd, 5, 0, 0, 0);
    WriteGifTag(q + 4, 4, true, 0, false, 1, gs::kGifAd);
    WriteAd(q + 8, gs::BITBLTBUF, uint64_t{drawBuffer_ >> 6} | uint64_t{8} << 16);
    WriteAd(q + 12, gs::TRXPOS, uint64_t{224 * half} << 16);
    WriteAd(q + 16, gs::TRXREG, uint64_t{512} | uint64_t{224} << 32);
    WriteAd(q + 20, gs::TRXDIR, 1);
    SendGifChain(block);
    MovieDma::WaitUntilIdle("PS2RenderDevice");
    gs::GifReadback(staging + half * kHalfQwords * 4, kHalfQwords);
  }
}

uint32_t* PS2RenderDevice::GrabScreen(int32_t* width, int32_t* height) {
  for (uint32_t spins = 0; queued_[0] && spins < kMaxSpins; ++spins) console::SpinHook();
  queueLocked_ = true;
  WaitForChains();
  RenderFrame* frame = current_;
  int n = frame && frame->poster ? 4 : 1;
  const bool reports = vrk::Alloc::s_reportOutOfMemory;
  vrk::Alloc::s_reportOutOfMemory = false;
  constexpr uint32_t kStagingBytes = 917504;
  void* staging = AllocRender(kStagingBytes, 16, kCategory);
  void* image = AllocRender(512u * n * 448u * n * 4, 16, kCategory);
  if (!image && staging && n == 4) {
    frame->poster = false;
    n = 1;
    image = AllocRender(512u * 448u * 4, 16, kCategory);
  }
  vrk::Alloc::s_reportOutOfMemory = reports;
  if (!image || !staging || !frame) {
    FreeRender(image);
    FreeRender(staging);
    queueLocked_ = false;
    return nullptr;
  }
  const int w = 512 * n, h = 448 * n;
  auto* out = static_cast<uint32_t*>(image);
  auto* in = static_cast<uint32_t*>(staging);
  for (int u = 0; u < n; ++u) {
    for (int v = 0; v < n; ++v) {
      if (n == 4) {
        // Sub-pixel offsets of (v, u) quarters of a pixel in every pass.
        for (uint32_t i = 0; i < frame->xyOffsetCount; ++i) {
          auto* xy = console::FromAddr<uint32_t>(frame->xyOffsets[i]);
          xy[0] = (xy[0] & ~0xFu) | static_cast<uint32_t>(v * 16 / n);
          xy[1] = (xy[1] & ~0xFu) | static_cast<uint32_t>(u * 16 / n);
        }
        frame->kicked = false;
        vifBusy_ = true;
        gifBusy_ = frame->gifChainCount > 0;
        frame->Kick();
        WaitForChains();
      }
      ReadDrawBuffer(in);
      for (int y = 0; y < 448; ++y) {
        for (int x = 0; x < 512; ++x) {
          const uint32_t p = in[y * 512 + x];
          const uint32_t swapped = (p & 0x0000FF00u) | (p & 0xFFu) << 16 | (p >> 16 & 0xFFu) | 0xFF000000u;
          out[(n * y + u) * w + n * x + v] = swapped;
        }
      }
    }
  }
  FreeRender(staging);
  queueLocked_ = false;
  if (width) *width = w;
  if (height) *height = h;
  return out;
}

// ---------------------------------------------------------------------------
// The interrupt side.

void PS2RenderDevice::WriteCopyColour(const RenderFrame& frame) {
  if (!frame.setup || !frame.setup->copyPart) return;
  auto* v = console::FromAddr<uint32_t>(frame.setup->copyPart);
  for (int i = 0; i < 16; ++i, v += 20)
    PackedRgba(v, static_cast<uint32_t>(copyRed_), static_cast<uint32_t>(copyGreen_),
               static_cast<uint32_t>(copyBlue_), static_cast<uint32_t>(copyAlpha_));
}

void PS2RenderDevice::ProgramDisplay(const RenderFrame& frame) {
  const DisplaySetup* s = frame.setup;
  if (!s) return;
  if (s != programmed_) {
    gs::WritePriv(gs::Priv::PMODE, 0xFFA1);
    gs::WritePriv(gs::Priv::SMODE2, s->mode == 0 ? 3 : 1);
    const uint64_t dispfb = (frame.displayBuffer >> 11) | 0x9000;
    gs::WritePriv(gs::Priv::DISPFB1, dispfb);
    gs::WritePriv(gs::Priv::DISPFB2, dispfb);
    programmed_ = s;
  }
  gs::WritePriv(gs::Priv::BGCOLOR, 0);
  const uint64_t display = s->pal ? kDisplayPal : kDisplayNtsc;
  gs::WritePriv(gs::Priv::DISPLAY1, display);
  gs::WritePriv(gs::Priv::DISPLAY2, display);
  if (s->mode == 0 && s->offsetSlot) {
    const bool odd = gs::ReadPriv(gs::Priv::CSR) & gs::kCsrField;
    *console::FromAddr<uint32_t>(s->offsetSlot + 4) = odd ? (2048 << 4) + 8 : 2048 << 4;
  }
}

void PS2RenderDevice::ReportDmaStall() {
  if (vblanks_ < kWatchdogVBlanks) return;
  gs::WritePriv(gs::Priv::PMODE, 0);
  gs::WritePriv(gs::Priv::BGCOLOR, stallColour_++);
  if (vblanks_ % 30 != 0) return;
  std::fprintf(stderr, "PS2RenderDevice VBlank timeout : VIF1_MARK=%x, VIF1_STAT=%x, VIF1_ERR=%x, VIF1_CODE=%x \n",
               dma::ReadVif1(dma::Vif1Reg::MARK), dma::ReadVif1(dma::Vif1Reg::STAT),
               dma::ReadVif1(dma::Vif1Reg::ERR), dma::ReadVif1(dma::Vif1Reg::CODE));
  auto reg = [](dma::ChannelReg r) { return dma::ReadChannel(dma::kChannelVif1, r); };
  std::fprintf(stderr, "D1_TADR = 0x%x, D1_QWC = 0x%x, D1_MADR = 0x%x, D1_ASR0 = 0x%x, D1_ASR1 = 0x%x, D1_CHCR = 0x%x\n",
               reg(dma::ChannelReg::TADR), reg(dma::ChannelReg::QWC), reg(dma::ChannelReg::MADR),
               reg(dma::ChannelReg::ASR0), reg(dma::ChannelReg::ASR1), reg(dma::ChannelReg::CHCR));
}

void PS2RenderDevice::VBlank() {
  vblanks_ = vblanks_ + 1;
  if (queueLocked_) return;
  if (vifBusy_ || gifBusy_) {
    ReportDmaStall();
    return;
  }
  if (vblanks_ >= static_cast<uint32_t>(interval_) && queued_[0]) {
    if (!free_[0]) free_[0] = current_;
    else free_[1] = current_;
    iSignalSema(freeSema_);
    vblanks_ = 0;
    current_ = queued_[0];
    queued_[0] = queued_[1];
    queued_[1] = nullptr;
    ++framesShown_;
  }
  RenderFrame* f = current_;
  if (!f) return;
  const bool start = (f->setup && f->setup->mode == 0) || !f->kicked;
  if (!start) return;
  WriteCopyColour(*f);
  vifBusy_ = true;
  gifBusy_ = f->gifChainCount > 0;
  f->Kick();
}

int PS2RenderDevice::OnVBlank(int) {
  if (s_irqDevice) s_irqDevice->VBlank();
  return -1;
}

int PS2RenderDevice::OnVif1Interrupt(int) {
  PS2RenderDevice* d = s_irqDevice;
  if (d && d->current_) d->current_->KickGifChain();
  dma::WriteVif1(dma::Vif1Reg::FBRST, dma::kVifFbrstStc);
  return -1;
}

int PS2RenderDevice::OnDmaEnd(int channel) {
  PS2RenderDevice* d = s_irqDevice;
  if (!d) return -1;
  if (channel == dma::kChannelVif1) {
    d->vifBusy_ = false;
  } else if (channel == dma::kChannelGif) {
    if (!d->current_ || d->current_->gifChainIndex >= d->current_->gifChainCount) d->gifBusy_ = false;
  }
  return -1;
}

// ---------------------------------------------------------------------------

PS2RenderDevice* CreateRenderDevice(bool tripleBuffer, uint32_t frameQwords) {
  if (!s_device) new (PS2RenderDevice::kCategory) PS2RenderDevice(tripleBuffer, frameQwords);
  return s_device;
}

PS2RenderDevice* GetRenderDevice() { return s_device; }

void DestroyRenderDevice() { delete s_device; }

