// The render device: frames begin and end on it, and a frame is shown at the
// VBlank that ends its frame interval, so the frame loop runs at the
// display's pace (every second VBlank with the game's interval of 2).
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/String.h"

class PS2RenderDevice {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemVrkRender;

  PS2RenderDevice(int32_t mode, uint32_t bufferSize);
  virtual ~PS2RenderDevice();

  void SelectFrameBufferLayout(int32_t layout) { layout_ = layout; }
  // VBlanks per frame (at least 1).
  void SetFrameInterval(int32_t vblanks) { interval_ = vblanks < 1 ? 1 : vblanks; }
  void SetupOption(float a, float b, float c);
  void BeginFrame(float dt);
  void FlushDrawLists();
  // Ends the frame: waits until the frame interval has passed since the
  // previous frame was shown.
  void EndFrame();
  void PresentBlankFrames();

  // The view that drawing goes through: a 4x4 matrix (row 3 the
  // translation) and the size of the screen it maps onto.
  struct View {
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float width = 640.0f;
    float height = 480.0f;
  };
  void SetView(const View& view) { view_ = view; }
  const View& GetView() const { return view_; }
  // Draws a texture over the rectangle (x, y, w, h) of the view's screen in
  // fractions of it, tinted with colour (0xAARRGGBB).
  void DrawTexturedQuad(const void* texture, float x, float y, float w, float h, uint32_t colour);
  uint32_t GetQuadsDrawn() const { return quadsDrawn_; }

  int32_t GetFrameInterval() const { return interval_; }
  int32_t GetFrameBufferLayout() const { return layout_; }
  uint32_t GetFramesShown() const { return framesShown_; }
  bool InFrame() const { return inFrame_; }

  static void* operator new(size_t size, const vrk::MemCategory& category) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const vrk::MemCategory&) noexcept;

 private:
  static int OnVBlankStart(int cause);
  void WaitForFrameInterval();

  int32_t mode_;
  uint32_t bufferSize_;
  int32_t layout_ = 0;
  int32_t interval_ = 1;
  float options_[3] = {1.0f, 1.0f, 1.0f};
  bool inFrame_ = false;
  uint32_t framesShown_ = 0;
  View view_;
  uint32_t quadsDrawn_ = 0;
  uint32_t lastShownVBlank_ = 0;
  int vblankSema_ = -1;
  int vblankHandler_ = -1;
};

// Creates the render device (mode, buffer size); start-up passes 0, 0xF000.
PS2RenderDevice* CreateRenderDevice(int32_t mode, uint32_t bufferSize);
// The render device, or null.
PS2RenderDevice* GetRenderDevice();
// Deletes the render device when it exists.
void DestroyRenderDevice();

// The text with the pixmap font's escapes replaced by glyph codes; escapes
// without a macro stay as they are.
vrk::String ExpandTextEscapes(const vrk::String& text);
