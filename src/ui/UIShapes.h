// The UI's flat shapes: the flat rectangle ("uiflatrectitem", a filled and
// optionally textured quad between two package locators, with optional cut
// lower corners and a bracket-shaped frame; also built without a record as
// the text items' backdrop), the outline rectangle ("uioutlinerectitem",
// four lines between two locators) and the lines item ("uilinesitem", a
// polyline through two to six locators). When the element's animation
// moves the locators' models, the shapes follow.
//
// The shapes keep screen fractions: x_s = (x + 320) / 640, y_s =
// (240 - y) / 480, z_s = -z from the package's layout units. Colours are
// packed alpha << 24 | red << 16 | green << 8 | blue after clamping each
// channel to 0..1, so a bright record colour cannot spill into the next
// channel.
//
// Records (32-bit words and floats, pointers in 32-bit slots):
//   flat rectangle (92 bytes): corner A, corner B, texture (C strings),
//     u extent, v extent, swap axes, colour RGBA, blend mode, colourable,
//     no overlay, ignore HUD alpha, frame, bevel A, bevel B, frame colour
//     RGBA, animation set pointer, animation style name
//   outline (40 bytes): corner A, corner B, colour RGBA, blend mode,
//     colourable, animation set pointer, animation style name
//   lines (68 bytes): colour RGBA, blend mode, colourable, no overlay, six
//     point names, skip third segment, alternate segments, animation set
//     pointer, animation style name
// Blend modes 1 to 4 select the render modes 2, 3, 4 and 7; others 0.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "foundation/Vector.h"
#include "render/device/RenderDevice.h"
#include "ui/UIElement.h"
#include "ui/UIRecord.h"

namespace vrk {
class ModelSetInst;
class Pixmap;
}  // namespace vrk

using UIShapeVertex = PS2RenderDevice::QuadVertex;
using UIShapePoint = PS2RenderDevice::ImmediateLineVertex;

// The packed colour of c (x red, y green, z blue, w alpha): the text's
// packing (UIGlyphBatch.h), each channel clamped to 0..1.
uint32_t PackUIColour(const vrk::Vector4& c);
// A layout position (or, without the shift, an offset) in screen fractions.
vrk::Vector3 LayoutToScreen(const vrk::Vector3& layout);
vrk::Vector3 LayoutOffsetToScreen(const vrk::Vector3& offset);
// The render mode of a record's blend mode field.
uint32_t UIBlendRenderMode(uint32_t blendMode);

// The draw calls of a shape, gathered before they go to the render device.
class UIShapeDrawList {
 public:
  struct Call {
    bool lines = false;
    vrk::Texture* texture = nullptr;
    const void* vertices = nullptr;  // UIShapeVertex quads or UIShapePoint pairs
    uint32_t count = 0;              // quads or segments
    uint32_t flags = 0;
  };
  static constexpr int kCapacity = 8;
  void AddQuads(vrk::Texture* texture, const UIShapeVertex* vertices, uint32_t quads, uint32_t flags);
  void AddLines(const UIShapePoint* points, uint32_t segments, uint32_t flags);
  int GetCount() const { return count_; }
  const Call& operator[](int i) const { return calls_[i]; }
  // Hands every call to the render device (nothing without one).
  void Submit() const;

 private:
  Call calls_[kCapacity];
  int count_ = 0;
};

// A locator resolved for a shape: the model instance of the package entry
// (owned when the package made it), kept to follow its animation.
struct UIShapeAnchor {
  bool owned = false;
  vrk::ModelSetInst* model = nullptr;
  void Clear();
};

class UIFlatRectItem : public UIElement {
 public:
  static constexpr uint32_t kRecordSize = 92;
  static constexpr uint32_t kBaseRenderFlags = 0x10040;

  explicit UIFlatRectItem(const UIRecord& record = UIRecord());
  // A backdrop without record, texture or animation (screen fractions).
  UIFlatRectItem(const vrk::Vector3& a, const vrk::Vector3& b, const vrk::Vector4& colour, bool frame,
                 const vrk::Vector4& frameColour, bool bevelA, bool bevelB);
  ~UIFlatRectItem() override;

  bool Load(UIPackage* package) override;
  void ResetPosition() override;
  void Update(float seconds) override;
  void Draw() override;
  void DrawOverlay() override;
  void MoveBy(const vrk::Vector3& offset) override;
  void SetColour(const vrk::Vector4& colour) override;
  void RestoreColour() override;
  void ModulateColour(const vrk::Vector4& colour) override;

  void SetGeometry(const vrk::Vector3& a, const vrk::Vector3& b, const vrk::Vector4& colour, bool bevelA, bool bevelB,
                   float u, float v);
  void SetFrame(const vrk::Vector3& a, const vrk::Vector3& b, const vrk::Vector4& colour, bool bevelA, bool bevelB);
  vrk::Vector4 GetColour() const;
  vrk::Vector4 GetFrameColour() const;
  // The calls Draw (or DrawOverlay) makes.
  void CollectDraws(bool overlay, UIShapeDrawList& out) const;

  uint32_t GetRenderFlags() const { return renderFlags_; }
  uint32_t GetFrameFlags() const { return frameFlags_; }
  const UIShapeVertex* GetQuad() const { return quad_; }
  const UIShapeVertex* GetBevelQuad() const { return bevelQuadCount_ ? bevel_ : nullptr; }
  const vrk::Vector4& GetCurrentColour() const { return colour_; }

 private:
  struct Fields {
    const char* cornerA = nullptr;
    const char* cornerB = nullptr;
    const char* texture = nullptr;
    float u = 1.0f, v = 1.0f;
    uint32_t swapAxes = 0;
    vrk::Vector4 colour{1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t blendMode = 0, colourable = 0, noOverlay = 0, ignoreHudAlpha = 0;
    uint32_t frame = 0, bevelA = 0, bevelB = 0;
    vrk::Vector4 frameColour{1.0f, 1.0f, 1.0f, 1.0f};
  };
  bool ReadFields();
  bool Colourable() const { return !hasRecord_ || fields_.colourable != 0; }
  void Rebuild(const vrk::Vector3& a, const vrk::Vector3& b, bool bevelA, bool bevelB);

  UIRecord record_;
  bool hasRecord_ = false;
  Fields fields_;
  vrk::RefPtr<vrk::Pixmap> texture_;
  UIShapeVertex quad_[4] = {};
  uint32_t renderFlags_ = kBaseRenderFlags;
  UIShapeAnchor cornerA_, cornerB_;
  uint32_t frameFlags_ = 0;
  uint32_t leftFrameCount_ = 0, rightFrameCount_ = 0;
  UIShapePoint leftFrame_[10] = {}, rightFrame_[10] = {};
  uint32_t bevelQuadCount_ = 0;
  UIShapeVertex bevel_[4] = {};
  vrk::Vector4 colour_{1.0f, 1.0f, 1.0f, 1.0f};
};

class UIOutlineRectItem : public UIElement {
 public:
  static constexpr uint32_t kRecordSize = 40;
  explicit UIOutlineRectItem(const UIRecord& record) : record_(record) {}
  ~UIOutlineRectItem() override;

  bool Load(UIPackage* package) override;
  void Update(float seconds) override;
  void Draw() override;
  void MoveBy(const vrk::Vector3& offset) override;
  void SetColour(const vrk::Vector4& colour) override;
  void RestoreColour() override;
  void ModulateColour(const vrk::Vector4& colour) override;

  void SetOutline(const vrk::Vector3& a, const vrk::Vector3& b);
  void CollectDraws(UIShapeDrawList& out) const;
  uint32_t GetRenderFlags() const { return renderFlags_; }
  const UIShapePoint* GetPoints() const { return points_; }

 private:
  UIRecord record_;
  bool loaded_ = false;
  vrk::Vector4 recordColour_{1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t colourable_ = 1;
  UIShapeAnchor cornerA_, cornerB_;
  UIShapePoint points_[8] = {};
  uint32_t renderFlags_ = 0x40;
  vrk::Vector4 colour_{1.0f, 1.0f, 1.0f, 1.0f};
};

class UILinesItem : public UIElement {
 public:
  static constexpr uint32_t kRecordSize = 68;
  static constexpr int kMaxPoints = 6;
  explicit UILinesItem(const UIRecord& record) : record_(record) {}
  ~UILinesItem() override;

  bool Load(UIPackage* package) override;
  void Update(float seconds) override;
  void Draw() override;
  void DrawOverlay() override;
  void MoveBy(const vrk::Vector3& offset) override;
  void SetColour(const vrk::Vector4& colour) override;
  void RestoreColour() override;
  void ModulateColour(const vrk::Vector4& colour) override;

  // The segments (p0, p1), (p1, p2), ... as consecutive pairs.
  void SetPoints(const vrk::Vector3* points, int count);
  void CollectDraws(bool overlay, UIShapeDrawList& out) const;
  uint32_t GetRenderFlags() const { return renderFlags_; }
  uint32_t GetStoredPoints() const { return storedPoints_; }
  const UIShapePoint* GetPoints() const { return points_; }

 private:
  void WriteColour(uint32_t packed);

  UIRecord record_;
  vrk::Vector4 recordColour_{1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t colourable_ = 1, noOverlay_ = 0, skipThird_ = 0, alternate_ = 0;
  UIShapeAnchor anchors_[kMaxPoints];
  vrk::Vector3 places_[kMaxPoints];
  int pointCount_ = 0;
  UIShapePoint points_[10] = {};
  uint32_t storedPoints_ = 0;
  uint32_t shownColour_ = 0;
  uint32_t renderFlags_ = 0x40;
  vrk::Vector4 colour_{1.0f, 1.0f, 1.0f, 1.0f};
};

// Registers "uiflatrectitem", "uioutlinerectitem" and "uilinesitem"; how many
// were new.
int RegisterShapeTypes();
