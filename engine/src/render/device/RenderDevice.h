// The render device: the one object through which drawing reaches the GS.
// It owns the GS set-up, a small pool of frames (DMA memory in EE memory)
// into which each frame's chains are written, and the VBlank, VIF1 and DMA
// interrupt handlers that send those chains to the hardware. The game builds
// frame N+1 between BeginFrame and EndFrame while frame N is on its way to
// the screen; each frame is shown for at least the frame interval (VBlanks).
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/String.h"
#include "render/models/Light.h"
#include "render/device/RenderFrame.h"
#include "render/device/RenderQueue.h"
#include "render/device/View.h"

namespace vrk {
class Texture;
}
struct ScreenPasses;

// ---------------------------------------------------------------------------
// Render memory: aligned blocks from the engine's default allocator.
void* AllocRender(uint32_t size, uint32_t alignment, vrk::MemCategory category);
void FreeRender(void* block);
uint32_t RenderBlockSize(const void* block);
// Stores the flag and gives the previous one (no separate render heap is
// installed, so it changes nothing else).
bool SetRenderHeapBypass(bool bypass);

// The base of every object the device creates and hands out. Objects that a
// frame in flight may reference are never deleted directly: Release puts
// them on the device's deferred-release list.
class RenderDeviceObject {
 public:
  virtual ~RenderDeviceObject() = default;
  virtual void Release();
  virtual uint32_t MemorySize() const { return 0; }
};

// Objects released while frames may still reference them; deleted two
// frames later. Bounded: an object that finds the list full is reported
// and kept (never deleted under a frame that may use it).
class DeferredReleaseList {
 public:
  static constexpr uint32_t kCapacity = 6000;
  DeferredReleaseList();
  ~DeferredReleaseList();  // three flushes
  // False (with a report) when the list is full.
  bool Add(RenderDeviceObject* object);
  // Deletes what was added two flushes ago.
  void Flush();
  uint32_t Count() const { return count_; }

 private:
  RenderDeviceObject** objects_;
  uint32_t capacity_ = kCapacity;
  uint32_t count_ = 0;
  uint32_t markA_ = 0;
  uint32_t markB_ = 0;
};

// One display mode under one video standard: the display packet (a DMA
// subroutine every frame chain calls first) and where textures start.
struct DisplaySetup {
  uint32_t packet = 0;      // address of the display packet (masked)
  uint32_t copyPart = 0;    // uncached-accelerated address of the 16 copy sprites' GIF data
  uint32_t offsetSlot = 0;  // mode 0: address of the packet's XYOFFSET_1 value
  uint32_t textureBase = 0; // GS word address
  int32_t mode = 0;
  bool pal = false;
};

// A callback drawn in the depth bucket: called with (GS page, page count,
// argument); may return the address of a DMA subroutine to call.
using DrawCallbackFn = uint32_t (*)(uint32_t page, uint32_t pages, void* argument);

class PS2RenderDevice {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemVrkRender;
  static constexpr uint32_t kDrawBuffer = 0x38000;     // GS word address (page 112)
  static constexpr uint32_t kDisplayBuffer = 0x70000;  // page 224
  static constexpr uint32_t kDisplayPacketQwords = 103;
  static constexpr uint32_t kWatchdogVBlanks = 16;

  PS2RenderDevice(bool tripleBuffer, uint32_t frameQwords);
  virtual ~PS2RenderDevice();

  static void* operator new(size_t size, const vrk::MemCategory& category) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const vrk::MemCategory&) noexcept;

  // Mode 0, 1 or 2 under the current video standard; from the next
  // BeginFrame.
  void SelectDisplayMode(int32_t mode);
  // Stops the handlers kicking and waits for the hardware (movie playback).
  void Suspend();
  void Resume();

  bool IsFrameAvailable();
  int BeginFrame(float dt);
  // 1 when the frame was queued for display, 0 when it was discarded (its
  // DMA memory overflowed; the next BeginFrame rebuilds into it).
  int EndFrame();
  int FlushDrawLists();
  bool IsPassOpen() const { return passOpen_; }
  // VBlanks a frame stays on screen at least; gives the previous value.
  int32_t SetFrameInterval(int32_t vblanks);
  void PresentBlankFrames();

  void SetDisplayAlpha(float alpha);
  void SetDisplayColour(float r, float g, float b);
  // The display copy's colour factors (x 128, at most 255): red, green, blue.
  int32_t GetDisplayColour(int channel) const { return channel == 0 ? copyRed_ : channel == 1 ? copyGreen_ : copyBlue_; }
  // ---- full-screen blur (cinematics) ----
  // The share of each new frame in the picture shown (1 = no blur): the
  // display copy's alpha, factor x 128 truncated and kept to a byte.
  void SetBlurFactor(float factor) { SetDisplayAlpha(factor); }
  int32_t GetBlurFactor() const { return copyAlpha_; }
  // ---- end of full-screen blur ----

  // Files a callback in the depth bucket of the pass (pages GS pages for it
  // to use); the callback runs when the pass's chain is built.
  void AddDrawCallback(DrawCallbackFn callback, uint32_t pages, void* argument, float depth);

  // A still of the current frame as 32-bit pixels (red and blue exchanged,
  // alpha 255), width x height: 2048 x 1792 from 4 x 4 sub-pixel renders of
  // the frame when it allows them, else 512 x 448. The caller frees it with
  // FreeRender. Null when memory is short.
  uint32_t* GrabScreen(int32_t* width, int32_t* height);

  // The lighting block (13 quadwords) and the displacement table (64
  // quadwords) that the VU1 programs read: while a frame is built, the
  // frame's own copies (taken at BeginFrame; the lighting block is copied
  // back at EndFrame), else the device's.
  static constexpr uint32_t kLightingQwords = 13;
  static constexpr uint32_t kDisplacementQwords = 64;
  float* LightingBlock() { return lighting_; }
  float* DisplacementTable() { return displacement_; }

  int32_t IncrementFrameNumber() { return ++frameNumber_; }
  int32_t GetFrameNumber() const { return frameNumber_; }

  // --- The view of the pass (its full form belongs to the view set-up).
  // The view that drawing goes through: a 4x4 matrix (row 3 the
  // translation) and the size of the screen it maps onto; clearKind 5 clears
  // colour, alpha and Z with the fog colour.
  struct View {
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float width = 640.0f;
    float height = 480.0f;
    int32_t clearKind = 5;
  };
  struct Fog {
    float start = 500.0f, end = 1000.0f;
    float red = 0.0f, green = 0.0f, blue = 0.0f;
    uint8_t enabled = 0;
  };
  void SetView(const View& view);
  const View& GetView() const { return view_; }
  void SetFog(const Fog& fog);
  uint32_t GetFogColour() const { return fogColour_; }
  // The full view set-up: derives the pass's matrices, clip planes and GS
  // images from the record (writing the draw buffer's size back into a
  // record without a target of its own), writes the pass packet with the
  // VU1 view constants and restarts the render queue with it. Only inside
  // a frame.
  void SetView(vrk::ViewRecord& record);
  vrk::ViewState& GetViewState() { return viewState_; }
  vrk::LightingState& GetLighting() { return lightingState_; }
  // The lighting block the VU1 programs read (LightingBlock()), first
  // rebuilt from the lighting state when a light changed since: in the
  // frame's copy while a frame is built.
  const float* GetLightingBlock();
  // The white texture made with the device: the handle for missing textures
  // and untextured draws (null only when it could not be made).
  vrk::Texture* GetWhiteTexture() const { return whiteTexture_; }
  // The pass's point-light block (6 quadwords) in the frame, made once per
  // pass from the pass's view-projection; null outside a frame.
  const float* GetPointLightBlock();
  // Displacement vector index 0-63 as (x, y, z, 0), into DisplacementTable()
  // (the frame's copy while a frame is built); other indexes are ignored.
  void SetDisplacementVector(int index, const vrk::Vector3& v);
  // ---- environment: the level that rain sets, stored x 128 (values out of
  // the integer range, and NaN, are clamped; NaN to 0) ----
  void SetRainLevel(float level) {
    const float v = level * 128.0f;
    rainLevel_ = v != v ? 0 : v <= -2147483648.0f ? INT32_MIN : v >= 2147483520.0f ? INT32_MAX : static_cast<int32_t>(v);
  }
  int32_t GetRainLevel() const { return rainLevel_; }
  // ---- end of environment ----
  // The GS register images of the current pass that state changes start
  // from (FRAME_1 and ZBUF_1 without masks).
  uint64_t GetPassFrameRegister() const { return passFrame1_; }
  uint64_t GetPassZbufRegister() const { return passZbuf1_; }
  void SetPassRegisters(uint64_t frame1, uint64_t zbuf1) {
    passFrame1_ = frame1;
    passZbuf1_ = zbuf1;
  }

  // Draws a texture over the rectangle (x, y, w, h) of the view's screen in
  // fractions of it, tinted with colour (0xAARRGGBB).
  void DrawTexturedQuad(const void* texture, float x, float y, float w, float h, uint32_t colour);
  uint32_t GetQuadsDrawn() const { return quadsDrawn_; }

  // --- Immediate primitives: loose geometry copied into the frame and
  // queued like meshes. 3D positions are world coordinates; 2D positions are
  // fractions of the view (x right, y down, 0-1) and, in an orthographic
  // view, a depth z in world units.
  struct ImmediateVertex {
    float position[4];  // x, y, z; w not read
    float u, v;
    float unused;
    uint32_t colour;  // bytes R, G, B, A in memory order; 0x80 = full intensity
  };
  struct ImmediateLitVertex {
    float position[4];
    float u, v;
    float unused;
    uint32_t colour;  // not drawn: lit triangles take the lighting's colour
    float normal[4];  // unit normal x, y, z
  };
  struct ImmediateLineVertex {
    float position[3];
    uint32_t colour;  // bytes B, G, R, A in memory order; 0xFF = full intensity
  };
  // Draw flags of the immediate primitives (the low 16 bits are material
  // flags, as for meshes).
  static constexpr uint32_t kImmNoFog = 0x0010;
  static constexpr uint32_t kImmDoubleSided = 0x0040;
  static constexpr uint32_t kImmGivenDepth = 0x1000;
  static constexpr uint32_t kImmQuads = 0x10000;
  static constexpr uint32_t kImmStrip = 0x20000;
  static constexpr uint32_t kImmGlow = 0x40000;
  static constexpr uint32_t kImmGlowOnly = 0x80000;
  static constexpr uint32_t kImm2D = 0x40000000;
  // Triangles (count primitives; with kImmQuads four vertices each, with
  // kImmStrip a strip of count vertices) drawn by rigid program 0; a null
  // texture draws with the white texture.
  void DrawTriangles3D(vrk::Texture* texture, const ImmediateVertex* vertices, uint32_t count, uint32_t flags,
                       float depth);
  void DrawTriangles2D(vrk::Texture* texture, const ImmediateVertex* vertices, uint32_t count, uint32_t flags,
                       float depth);
  // The same with normals, lit by the pass's lighting block (rigid program 1).
  void DrawLitTriangles3D(vrk::Texture* texture, const ImmediateLitVertex* vertices, uint32_t count, uint32_t flags,
                          float depth);
  void DrawLitTriangles2D(vrk::Texture* texture, const ImmediateLitVertex* vertices, uint32_t count, uint32_t flags,
                          float depth);
  // Lines (two vertices each), clipped on the EE and sent to the GS directly.
  void DrawLines3D(const ImmediateLineVertex* vertices, uint32_t lines, uint32_t flags);
  void DrawLines2D(const ImmediateLineVertex* vertices, uint32_t lines, uint32_t flags);
  // A rotated sprite: world centre, angle in radians, colour (1.0 = full),
  // size, and the draw-buffer offset (du, dv) that only DrawBufferSprites sends.
  struct ImmediateSprite {
    float x, y, z;
    float angle;
    float r, g, b, a;
    float width, height;
    float du, dv;
  };
  static constexpr uint32_t kImmBehindPass = 0x100000;  // DrawBufferSprites: sorted behind the pass
  // Camera-facing sprites expanded by the first sprite program, 32 a batch.
  void DrawSprites(vrk::Texture* texture, const ImmediateSprite* sprites, uint32_t count, uint32_t flags,
                   float depth);
  // Sprites drawn twice by the second sprite program, 16 a batch: with their
  // texture, then with the pass's copy of the draw buffer; the draw buffer
  // stays resident for the rest of the pass.
  void DrawBufferSprites(vrk::Texture* texture, const ImmediateSprite* sprites, uint32_t count, uint32_t flags);
  void SetupOption(float a, float b, float c);
  // --- Screen quad lists (text and other flat screen art): four vertices a
  // quad in screen fractions (x right, y down, 0-1); texture v counts from
  // the pixmap's bottom row, as font glyph rectangles do. z is not drawn
  // with: the quads go over the pass without a depth test, sorted in the
  // depth bucket by depthBias (the overlay flag puts them after the pass's
  // other screen art). The low flag bits are material flags (kQuadBlend,
  // kQuadClamp); a null texture draws white.
  struct QuadVertex {
    float x, y, z;
    uint32_t colour;  // A8R8G8B8, 0xFF = full intensity
    float u, v;
    uint32_t pad[2];  // never read
  };
  static constexpr uint32_t kQuadBlend = 0x0002;  // alpha blended
  static constexpr uint32_t kQuadClamp = 0x0020;  // texture coordinates clamped
  static constexpr uint32_t kQuadOverlay = 0x0100;
  static constexpr uint32_t kQuadList = 0x10000;
  void DrawQuadList(vrk::Texture* texture, const QuadVertex* vertices, uint32_t quads, uint32_t flags,
                    float depthBias);

  // --- State for tests, tools and the game's loop.
  int32_t GetFrameInterval() const { return interval_; }
  int32_t GetDisplayMode() const;
  uint32_t GetFramesShown() const { return framesShown_; }
  bool InFrame() const { return inFrame_; }
  RenderFrame* BuildingFrame() const { return building_; }
  RenderFrame* CurrentFrame() const { return current_; }
  RenderFrame* QueuedFrame(int i) const { return queued_[i]; }
  const DisplaySetup& GetDisplaySetup(int32_t mode, bool pal) const { return setups_[mode + (pal ? 3 : 0)]; }
  // The set-up in use (the movie player reads its video standard).
  const DisplaySetup* CurrentDisplaySetup() const { return setup_; }
  DeferredReleaseList& ReleaseList() { return releases_; }
  uint32_t GetVBlankCount() const { return vblanks_; }

  // The interrupt side (also called by tests through the console).
  static int OnVBlank(int cause);
  static int OnVif1Interrupt(int cause);
  static int OnDmaEnd(int channel);

 private:
  void WaitForChains();
  void ClearGsMemory();
  void MakeWhiteTexture();
  void SendInitialRegisters();
  void BuildDisplayPackets();
  void ResetGs();
  void InstallHandlers();
  void RemoveHandlers();
  void VBlank();
  void ReportDmaStall();
  void ReadDrawBuffer(uint32_t* staging);
  void WriteCopyColour(const RenderFrame& frame);
  void ProgramDisplay(const RenderFrame& frame);
  friend class RenderFrame;

  bool tripleBuffer_;
  uint32_t frameQwords_;
  volatile uint32_t vblanks_ = 0;
  int32_t interval_ = 1;
  DisplaySetup setups_[6];
  void* packetMemory_[6] = {};
  const DisplaySetup* setup_ = nullptr;
  const DisplaySetup* programmed_ = nullptr;
  uint32_t drawBuffer_ = kDrawBuffer;
  uint32_t displayBuffer_ = kDisplayBuffer;
  bool passOpen_ = false;
  bool inFrame_ = false;
  volatile bool queueLocked_ = false;
  volatile bool gifBusy_ = false;
  volatile bool vifBusy_ = false;
  RenderFrame* current_ = nullptr;
  RenderFrame* free_[2] = {};
  RenderFrame* queued_[2] = {};
  RenderFrame* building_ = nullptr;
  int freeSema_ = -1;
  int32_t copyAlpha_ = 128, copyRed_ = 128, copyGreen_ = 128, copyBlue_ = 128;
  int dma1Handler_ = 0, dma2Handler_ = 0, vif1Handler_ = 0, vblankHandler_ = 0;
  int32_t frameNumber_ = 0;
  float frameTime_ = 0.0f;
  DeferredReleaseList releases_;
  vrk::Texture* whiteTexture_ = nullptr;
  uint32_t stallColour_ = 0;
  uint32_t framesShown_ = 0;

  alignas(16) float lightingBlock_[kLightingQwords * 4] = {};
  alignas(16) float displacementTable_[kDisplacementQwords * 4] = {};
  float* lighting_ = lightingBlock_;
  float* displacement_ = displacementTable_;

  View view_;
  uint32_t fogColour_ = 0;
  uint64_t passFrame1_ = 0;
  uint64_t passZbuf1_ = 0;
  Fog fog_;
  vrk::ViewState viewState_;
  vrk::LightingState lightingState_;
  bool lightingCurrent_ = false;    // LightingBlock() holds the state's block
  float* passPointLights_ = nullptr;  // the pass's point-light block (null: none yet)
  uint32_t quadsDrawn_ = 0;
  float options_[3] = {1.0f, 1.0f, 1.0f};

  // --- Screen passes: full-screen post-processing of the draw buffer.
 public:
  // Configures the main screen passes from a full-screen effect state block
  // with a weight. Settings last for the current device pass (SetView to
  // FlushDrawLists).
  void ApplyRenderSettings(const uint8_t* block, float weight);
  // The haze from the block's 32-byte pre-pass part (offset 7264).
  void ApplyOverlaySettings(const uint8_t* overlay, float weight);
  // Files a full-screen clear in the depth bucket: flags bit 7 clears only
  // the colour (to black), bit 8 only the alpha (to 0), neither both.
  void ClearScreenChannels(uint32_t flags, float depth);
  ScreenPasses* GetScreenPasses() { return screenPasses_; }

 private:
  ScreenPasses* screenPasses_ = nullptr;
  // --- end of screen passes
  // ---- environment ----
  int32_t rainLevel_ = 0;
  // ---- end of environment ----
};

// Creates the render device (triple-buffer flag, frame size in quadwords);
// start-up passes 0, 61,440.
PS2RenderDevice* CreateRenderDevice(bool tripleBuffer, uint32_t frameQwords);
// The render device, or null.
PS2RenderDevice* GetRenderDevice();
// Deletes the render device when it exists.
void DestroyRenderDevice();

