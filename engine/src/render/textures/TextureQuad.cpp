// A pixmap drawn as one sprite over a rectangle of the pass's target: a
// DIRECT packet in the frame, filed in the depth bucket under the texture,
// whose registers and upload the render queue puts in front of it.
#include <cstdint>

#include "render/device/RenderDevice.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureImage.h"
#include "render/textures/PixmapManager.h"

using namespace rchain;

namespace {

// Sprite, textured, alpha blended, UV coordinates, context 1.
constexpr uint32_t kQuadPrim = 6 | 1 << 4 | 1 << 6 | 1 << 8;
constexpr uint64_t kGifRgbaq = 0x1, kGifUv = 0x3, kGifXyz2 = 0x5;
// Drawn after everything else of the pass.
constexpr float kQuadDepth = -1.0e8f;

// 0-255 to the GS scale (128 = 1.0).
uint64_t Gs(uint32_t c) { return (c & 0xFF) * 128 / 255; }

uint32_t Fixed(float pixels) {
  const float v = pixels * 16.0f;
  if (!(v > 0.0f)) return 0;
  return v >= 65535.0f ? 0xFFFFu : static_cast<uint32_t>(v);
}

}  // namespace

void PS2RenderDevice::DrawTexturedQuad(const void* texture, float x, float y, float w, float h, uint32_t colour) {
  if (!texture || !inFrame_ || !building_ || !passOpen_) return;
  const auto* pixmap = dynamic_cast<const vrk::Pixmap*>(static_cast<const vrk::RefObject*>(texture));
  vrk::Texture* tex = pixmap ? pixmap->GetTexture() : nullptr;
  if (!tex) return;
  RenderFrame& frame = *building_;
  auto* q = frame.AllocQwords<uint8_t>(7);
  if (!q) return;
  // The pass's target around the centre offset: pixel coordinates of its rectangle.
  const vrk::ViewRecord& view = viewState_.GetView();
  const float left = 2048.0f - static_cast<float>(view.targetWidth / 2);
  const float top = 2048.0f - static_cast<float>(view.targetHeight / 2);
  const float x0 = left + x * static_cast<float>(view.targetWidth), x1 = x0 + w * static_cast<float>(view.targetWidth);
  const float y0 = top + y * static_cast<float>(view.targetHeight), y1 = y0 + h * static_cast<float>(view.targetHeight);
  const uint32_t tw = tex->GetWidth() * 16, th = tex->GetHeight() * 16;

  WriteTag(reinterpret_cast<uint32_t*>(q), kNext, 6, 0, VifCode(kVifNop), VifCode(kVifDirect, 0, 6));
  WriteGifTag(reinterpret_cast<uint32_t*>(q + 16), 1, true, kQuadPrim, true, 5,
              kGifRgbaq | kGifUv << 4 | kGifXyz2 << 8 | kGifUv << 12 | kGifXyz2 << 16);
  auto put = [](uint8_t* at, uint64_t lo, uint64_t hi) {
    vrk::ImagePut64(at, 0, lo);
    vrk::ImagePut64(at, 8, hi);
  };
  put(q + 32, Gs(colour >> 16) | Gs(colour >> 8) << 32, Gs(colour) | Gs(colour >> 24) << 32);
  // PACKED UV and XYZ2: the second coordinate in bits 32 and up, Z 0.
  put(q + 48, 0, 0);
  put(q + 64, Fixed(x0) | static_cast<uint64_t>(Fixed(y0)) << 32, 0);
  put(q + 80, tw | static_cast<uint64_t>(th) << 32, 0);
  put(q + 96, Fixed(x1) | static_cast<uint64_t>(Fixed(y1)) << 32, 0);
  const uint32_t state = rstate::Blend(2) | rstate::kDepthTestOff | rstate::kZMasked;
  RenderQueue::Add(frame, RenderFrame::AddrOf(q), RenderFrame::AddrOf(q) + 4, tex, rstate::Key(0, state), kQuadDepth);
  ++quadsDrawn_;
}
