// Render objects that work on the finished frame instead of on geometry:
// the draw-callback object, which redraws the frame buffer through a grid
// warped by its owner's vertex function, and the two vision effects, which
// send the frame through a colour lookup table (a blue ramp and a
// flickering green ramp). All are queued after everything else of a pass.
// The draw-callback object asks its owner the same query codes as the
// screen-grid pass (render/ScreenGrid.h).
#pragma once
#include <cstdint>

#include "foundation/Singleton.h"
#include "render/device/RenderDevice.h"
#include "render/screen/ScreenGrid.h"

namespace vrk {

namespace fbfx {
inline constexpr uint64_t kKey = 0x800000;   // sort key: every GS register rewritten
inline constexpr float kDepth = -2.0e8f;     // behind everything else of the pass
inline constexpr int kLayer = 3;             // the depth bucket
inline constexpr uint32_t kMaxHalvings = 3;
inline constexpr uint32_t kFullCopyPages = 112;  // a 512 x 448 PSMCT32 copy
// Screen origin of the device's drawing (XYOFFSET_1), 12.4 fixed point.
inline constexpr uint32_t kOriginX = 0x7000, kOriginY = 0x7200;
inline constexpr uint32_t kLineOffset = 16;  // copies sit one line down
}  // namespace fbfx

// Per grid vertex: (x, y) in 0..1 are given in place and replaced by the
// screen position (0..1); it also gives the depth t (0..1, 0 nearest), the
// texture position (u, v, clamped to 0..1) and an RGBA colour (1.0 = as is).
using GridVertexFn = void (*)(float* x, float* y, float* t, float* u, float* v, float* rgba);

// What the owner of a draw-callback object answered for one draw.
struct DrawCallbackAnswers {
  bool active = false;
  uint32_t mode = 0;      // 0 no copy, 1 copy every draw, 2 copy once then copy back, 3 copy once
  uint32_t halvings = 0;  // of the 512 x 448 copy, at most fbfx::kMaxHalvings
  int32_t columns = 1, rows = 1;
  GridVertexFn vertex = nullptr;
  uint32_t depthTest = 0, destAlphaTest = 0, alphaTest = 0;
  bool depthWrite = false, copy32 = false;
  uint32_t copyBackColour = 0;
  uint32_t blend[5] = {0, 1, 0, 1, 0};
  uint32_t textureFunction = 0;

  uint32_t CopyWidth() const { return 512u >> halvings; }
  uint32_t CopyHeight() const { return 448u >> halvings; }
};

class DrawCallbackObject : public RenderDeviceObject, public RenderState, public CategoryAllocated<DrawCallbackObject> {
 public:
  static constexpr MemCategory kCategory = kMemVrkRender;
  static constexpr uint32_t kMaxPatches = 24;

  DrawCallbackObject(ScreenGridQueryFn callback, void* userData);

  // Both active codes (20 and 18) answer non-zero.
  bool IsActive() const;
  // GS pages of the copy: 112 when inactive, else 112 >> (2 x halvings).
  uint32_t PageCount() const;
  // Asks the owner for this draw (codes 4 and 20; the others only when
  // active; 9 and 10 always).
  DrawCallbackAnswers Ask() const;
  // Writes the copy, grid and restore packets and queues them. False (nothing
  // queued) outside a frame, without a vertex function, or when the frame's
  // memory is short.
  bool Draw(PS2RenderDevice* device);
  bool FirstDraw() const { return firstDraw_; }

  // The copy's VRAM is known once the queue has placed the object: it is
  // written into the waiting FRAME_1 and TEX0_1 values.
  uint32_t EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t* regs, uint32_t state,
                         uint32_t count) override;

 private:
  // An A+D quadword of this object's packet waiting for the page.
  struct Patch {
    uint32_t* word;
    uint32_t kind;     // 0: FBP (page), 1: TBP0 (page x 32)
    uint32_t written;  // its low value word as written
    uint32_t reg;
  };
  uint32_t* WriteCopyBlock(uint32_t* q, const DrawCallbackAnswers& a, uint64_t test, uint32_t drawBuffer);
  void AddPatch(uint32_t* word, uint32_t kind);
  bool PatchStillOurs(const Patch& p, const RenderFrame& frame) const;

  ScreenGridQueryFn callback_;
  void* userData_;
  bool firstDraw_ = true;
  Patch patches_[kMaxPatches] = {};
  uint32_t patchCount_ = 0;
  const RenderFrame* patchFrame_ = nullptr;  // the frame the waiting patches are in
};

// A null callback gives null.
DrawCallbackObject* CreateDrawCallback(ScreenGridQueryFn callback, void* userData);

// A colour-remapping vision effect.
class VisionEffect : public RenderDeviceObject, public RenderState, public CategoryAllocated<VisionEffect> {
 public:
  static constexpr MemCategory kCategory = kMemVrkRender;
  static constexpr uint32_t kPages = 65;  // the copy, the remapped copy and the CLUTs
  static constexpr uint32_t kClutBytes = 2048;
  static constexpr float kMinBrightness = 128.0f, kMaxBrightness = 240.0f;
  enum Kind { kBlue, kGreen };
  enum Channel : uint32_t { kRed = 1, kGreenChannel = 2, kBlueChannel = 4 };

  explicit VisionEffect(Kind kind);

  // Queues the effect after everything else of the pass; false outside a
  // frame.
  bool Draw(PS2RenderDevice* device);

  uint32_t GetRegisterCount() override { return 4; }
  // Builds the effect's packets (the green ramp is rebuilt first).
  uint32_t EmitRegisters(uint32_t patchSlot, RenderFrame& frame, uint32_t* regs, uint32_t state,
                         uint32_t count) override;
  // The two CLUTs (one 16 x 32 PSMCT32 transfer).
  void Upload(RenderFrame& frame, float depth) override;

  // Entry i of the first CLUT for the current brightness (not reordered).
  uint32_t RampEntry(uint32_t i) const;
  // The green ramp's brightness takes one random step in [-5, 5), kept in
  // [128, 240]; then the CLUTs are rebuilt.
  void Flicker();
  // The CLUT buffer: two 256-entry CLUTs in GS CSM1 order.
  const uint32_t* Clut() const { return clut_; }
  float Brightness() const { return brightness_; }
  void SetChannels(uint32_t flags) { channels_ = flags & 7u; }
  uint32_t Channels() const { return channels_; }

 private:
  void BuildClut();

  Kind kind_;
  float brightness_;
  uint32_t channels_ = kRed | kGreenChannel | kBlueChannel;
  alignas(16) uint32_t clut_[kClutBytes / 4] = {};
};

VisionEffect* CreateBlueVision();
VisionEffect* CreateGreenVision();

}  // namespace vrk
