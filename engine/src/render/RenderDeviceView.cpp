// The pass set-up the device writes at SetView: the GS registers of the pass
// over the draw buffer (512 x 448 around the centre offset), the clear of
// the view's clear kind with the fog colour, and the restart of the render
// queue with that packet. The camera and projection constants for VU1 and
// the lighting state join this packet with the view set-up.
#include <cstring>

#include "console/gs/Gif.h"
#include "console/gs/Gs.h"
#include "render/RenderDevice.h"

using namespace rchain;
namespace gs = console::gs;

void PS2RenderDevice::SetFog(const Fog& fog) {
  fog_ = fog;
  auto channel = [](float c) -> uint32_t {
    const float v = c * 255.0f;
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255u : static_cast<uint32_t>(v);
  };
  fogColour_ = channel(fog.red) | channel(fog.green) << 8 | channel(fog.blue) << 16;
}

void PS2RenderDevice::SetView(const View& view) {
  view_ = view;
  if (!inFrame_ || !building_) return;
  RenderFrame& frame = *building_;
  const int kind = view.clearKind;
  const bool clears = kind >= 1 && kind <= 5;
  const bool restores = kind >= 1 && kind <= 4;
  const uint64_t frame1 = uint64_t{drawBuffer_ >> 11} | uint64_t{8} << 16;
  const uint64_t zbuf1 = uint64_t{0x31} << 24;
  SetPassRegisters(frame1, zbuf1);
  uint64_t fbmsk = 0;
  if (kind == 2) fbmsk = 0xFF000000u;
  if (kind == 3) fbmsk = 0x00FFFFFFu;
  if (kind == 4) fbmsk = 0xFFFFFFFFu;
  const uint64_t zmsk = (kind >= 1 && kind <= 3) ? uint64_t{1} << 32 : 0;

  const uint32_t n = 5 + (clears ? 5 : 0) + (restores ? 2 : 0);
  uint32_t* q = frame.AllocQwords(n + 2);
  if (!q) return;
  WriteTag(q, kNext, n + 1, 0, VifCode(kVifFlush), VifCode(kVifDirect, 0, n + 1));
  WriteGifTag(q + 4, n, true, 6, true, 1, gs::kGifAd);
  uint32_t* r = q + 8;
  auto ad = [&r](uint8_t reg, uint64_t value) {
    WriteAd(r, reg, value);
    r += 4;
  };
  ad(gs::SCISSOR_1, uint64_t{511} << 16 | uint64_t{447} << 48);
  ad(gs::FOGCOL, fogColour_);
  if (clears) {
    ad(gs::TEST_1, 0x30000);
    ad(gs::ALPHA_1, 0x2A);
  }
  ad(gs::FRAME_1, frame1 | fbmsk << 32);
  ad(gs::ZBUF_1, zbuf1 | zmsk);
  frame.RecordXyOffset(reinterpret_cast<uint64_t*>(r));
  ad(gs::XYOFFSET_1, uint64_t{1792 << 4} | uint64_t{1824 << 4} << 32);
  if (clears) {
    ad(gs::RGBAQ, fogColour_ | uint64_t{0x3F800000} << 32);
    ad(gs::XYZF2, uint64_t{1792 << 4} | uint64_t{1792 << 4} << 16);
    ad(gs::XYZF2, uint64_t{2304 << 4} | uint64_t{2304 << 4} << 16);
  }
  if (restores) {
    ad(gs::FRAME_1, frame1);
    ad(gs::ZBUF_1, zbuf1);
  }
  RenderQueue::RestartBuckets(frame, RenderFrame::AddrOf(q), RenderFrame::AddrOf(q + 1));
  ForgetPassMarkers();
  passOpen_ = true;
}
