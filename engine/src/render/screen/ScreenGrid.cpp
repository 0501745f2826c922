#include "render/screen/ScreenGrid.h"

#include <cmath>

#include "console/gs/Gs.h"
#include "render/device/RenderQueue.h"
#include "render/screen/ScreenPass.h"

namespace vrk {

namespace gs = console::gs;
using namespace screenwork;
using namespace rchain;
using screengrid::Clamp01;
using screengrid::ColourByte;

int32_t GetScreenGridDefault(int32_t code) {
  switch (code) {
    case 1:
    case 2:
    case 8:
      return -1;
    case 9:
    case 10:
    case 13:
    case 15:
      return 1;
    default:
      return 0;
  }
}

namespace {

// After the frame's geometry, with the other screen passes.
constexpr float kGridDepth = -20000000.0f;
constexpr uint32_t kGridState = 0x800530;

// One cell's sample point and colour.
struct Cell {
  float u, v;
  uint32_t rgba;   // modulating colour, 0x80 = 1.0
  uint32_t alpha;  // share of the sampled picture over the frame, 0x80 = all
};

class ScreenGridPass : public RenderDeviceObject, public RenderState {
 public:
  ScreenGridPass(int32_t columns, int32_t rows, uint32_t halvings)
      : RenderState(MakeHandle(0, Residency::Cached)), columns_(columns), rows_(rows), halvings_(halvings) {}

  Cell& At(int32_t c, int32_t r) { return cells_[r * screengrid::kMaxCells + c]; }

  uint32_t EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t*, uint32_t, uint32_t) override {
    uint32_t slot = patchSlot;
    if (GetVu1ChainHooks().select) slot = GetVu1ChainHooks().select(frame, console::ToAddr(ScreenPassProgram()), slot);
    int flushed = 0;
    const uint32_t first = TexturePageCache::ReservePages(screengrid::kCapturePages, &flushed);
    if (flushed) slot = RenderQueue::LinkSyncBlock(frame, slot);
    uint32_t* tag = frame.AllocQwords(1);
    if (!tag) return slot;
    WriteTag(tag, kNext, 0, 0, VifCode(kVifNop), VifCode(kVifFlush));
    *console::FromAddr<uint32_t>(slot) = RenderFrame::AddrOf(tag) & kAddrMask;
    BeginScreenWork(frame);
    const ScreenBuffer draw{kDrawWidth, kDrawHeight, frame.drawBuffer / 2048};
    const ScreenBuffer capture{kDrawWidth >> halvings_, kDrawHeight >> halvings_, first};
    const float scale = static_cast<float>(1u << halvings_);
    const RegisterWrite take[6] = {{gs::TEX1_1, 0x261},
                                   {gs::ALPHA_1, AlphaFix(0xA8, 0x80)},
                                   {gs::RGBAQ, 0x3F80000080808080ull},
                                   {gs::XYOFFSET_1, XyOffsetRegister(kOrigin, kOrigin)},
                                   {gs::TEST_1, 0x30000},
                                   {gs::TEXFLUSH, 0}};
    ScreenBlit(capture, draw, frame, 6, take, nullptr, 0.5f * (scale - 1.0f), 0.5f * (scale - 1.0f));
    const float cellW = static_cast<float>(kDrawWidth) / static_cast<float>(columns_);
    const float cellH = static_cast<float>(kDrawHeight) / static_cast<float>(rows_);
    for (int32_t r = 0; r < rows_; ++r) {
      for (int32_t c = 0; c < columns_; ++c) {
        const Cell& cell = At(c, r);
        const float x0 = std::floor(static_cast<float>(c) * cellW), y0 = std::floor(static_cast<float>(r) * cellH);
        const float x1 = std::floor(static_cast<float>(c + 1) * cellW), y1 = std::floor(static_cast<float>(r + 1) * cellH);
        // The cell keeps its size; its picture comes from the sample point.
        const CopyGeometry g{static_cast<float>(kOrigin) + x0,
                             static_cast<float>(kOrigin) + y0,
                             x1 - x0,
                             y1 - y0,
                             64.0f + cell.u * static_cast<float>(capture.width),
                             32.0f + cell.v * static_cast<float>(capture.height),
                             (x1 - x0) / scale,
                             (y1 - y0) / scale};
        const RegisterWrite put[2] = {{gs::ALPHA_1, AlphaFix(0x64, cell.alpha)},
                                      {gs::RGBAQ, uint64_t{cell.rgba} | uint64_t{0x3F800000} << 32}};
        CopyBatch(frame, FrameRegister(draw), MarginTex0(capture), MarginClamp(capture), g, 1, 2, put);
      }
    }
    EndScreenWork(frame);
    const uint32_t start = RenderFrame::AddrOf(tag) + 16;
    const uint32_t at = frame.cursor & kAddrMask;
    const uint32_t qwc = frame.ok && at >= (start & kAddrMask) ? (at - (start & kAddrMask)) / 16 : 0;
    tag[0] = TagWord(kNext, qwc);
    return RenderFrame::AddrOf(tag + 1);
  }

 private:
  int32_t columns_, rows_;
  uint32_t halvings_;
  Cell cells_[screengrid::kMaxCells * screengrid::kMaxCells];
};

}  // namespace

bool DrawScreenGrid(PS2RenderDevice* device, ScreenGridQueryFn query, void* user, float seconds) {
  if (device == nullptr || query == nullptr || !device->InFrame() || device->BuildingFrame() == nullptr) return false;
  if (query(screengrid::kActive, user) == 0) return false;
  auto vertex = reinterpret_cast<ScreenGridVertexFn>(query(screengrid::kVertexFunction, user));
  if (vertex == nullptr) return false;
  const int32_t columns = screengrid::ClampSide(query(screengrid::kColumns, user));
  const int32_t rows = screengrid::ClampSide(query(screengrid::kRows, user));
  const auto asked = static_cast<int32_t>(query(screengrid::kHalvings, user));
  const uint32_t halvings = asked < 1 ? 1u : asked > 3 ? 3u : static_cast<uint32_t>(asked);
  auto* pass = new ScreenGridPass(columns, rows, halvings);
  if (pass == nullptr) return false;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      const float x = static_cast<float>(c) / static_cast<float>(columns);
      const float y = static_cast<float>(r) / static_cast<float>(rows);
      float u = x, v = y, extra = 1.0f;
      float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      vertex(x, y, seconds, &u, &v, &extra, rgba);
      Cell& cell = pass->At(c, r);
      cell.u = Clamp01(u);
      cell.v = Clamp01(v);
      cell.rgba = ColourByte(rgba[0]) | ColourByte(rgba[1]) << 8 | ColourByte(rgba[2]) << 16 | 0x80u << 24;
      cell.alpha = ColourByte(rgba[3]);
    }
  }
  RenderQueue::Add(*device->BuildingFrame(), 0, 0, pass, rstate::Key(0, kGridState), kGridDepth);
  pass->Release();
  return true;
}

}  // namespace vrk
