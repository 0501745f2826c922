#include "ui/UIShapes.h"

#include <algorithm>

#include "foundation/DebugOutput.h"
#include "render/textures/PixmapManager.h"
#include "ui/HUDManager.h"
#include "ui/UIGlyphBatch.h"
#include "ui/UIItemAnimation.h"
#include "world/models/ModelSetInst.h"

namespace {

constexpr float kPixelX = 0.0015625f;     // 1/640
constexpr float kPixelY = 0.0020833334f;  // 1/480
constexpr float kCut = 0.014583334f;      // 7/480: the bevel's height
constexpr float kInset = 0.0125f;         // 8/640: the bevel's width
constexpr uint32_t kOverlayFlag = 0x100;

vrk::Vector4 Times(const vrk::Vector4& a, const vrk::Vector4& b) {
  return vrk::Vector4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
}

// Runs the animation (when there is one) and multiplies its colour into c.
void Animate(UIAnimation* animation, float seconds, vrk::Vector4& c) {
  if (animation == nullptr) return;
  animation->Update(seconds);
  float rgba[4] = {c.x, c.y, c.z, c.w};
  animation->ApplyColour(rgba);
  c = vrk::Vector4(rgba[0], rgba[1], rgba[2], rgba[3]);
}

// The locator's position (layout units) and, when the package made one,
// its model instance, bound to the animation under the locator's name.
bool Resolve(UIPackage* package, const char* name, UIShapeAnchor& anchor, vrk::Vector3& position,
             UIAnimation* animation) {
  if (name == nullptr) return false;
  const vrk::Matrix* transform = nullptr;
  const UIPackage::Found found = UIPackage::FindLocator(package, vrk::Symbol(name), &transform);
  anchor.Clear();
  anchor.owned = found.owned != 0;
  anchor.model = found.model;
  if (anchor.model != nullptr && anchor.model->GetTransform() != nullptr) transform = anchor.model->GetTransform();
  if (transform == nullptr) return false;
  position = vrk::Vector3(transform->m[3][0], transform->m[3][1], transform->m[3][2]);
  if (animation != nullptr && anchor.model != nullptr) animation->AddTarget(anchor.model, vrk::Symbol(name));
  return true;
}

// The anchor's animated position in screen fractions.
bool Follow(const UIAnimation* animation, const UIShapeAnchor& anchor, vrk::Vector3& out) {
  vrk::Vector3 at;
  if (animation == nullptr || anchor.model == nullptr || !animation->FindTarget(anchor.model, at)) return false;
  out = LayoutToScreen(at);
  return true;
}

void Shift(UIShapePoint* points, int count, const vrk::Vector3& d) {
  for (int i = 0; i < count; ++i) {
    points[i].position[0] += d.x;
    points[i].position[1] += d.y;
    points[i].position[2] += d.z;
  }
}

void Shift(UIShapeVertex* vertices, int count, const vrk::Vector3& d) {
  for (int i = 0; i < count; ++i) {
    vertices[i].x += d.x;
    vertices[i].y += d.y;
    vertices[i].z += d.z;
  }
}

UIShapeVertex Vertex(float x, float y, float z, uint32_t colour, float u, float v) {
  UIShapeVertex out{};
  out.x = x;
  out.y = y;
  out.z = z;
  out.colour = colour;
  out.u = u;
  out.v = v;
  return out;
}

UIShapePoint Point(float x, float y, float z, uint32_t colour) { return UIShapePoint{{x, y, z}, colour}; }

bool Fail(const char* type, const char* why) {
  vrk::ReportError("%s: %s\n", type, why);
  return false;
}

}  // namespace

uint32_t PackUIColour(const vrk::Vector4& c) {
  const float rgba[4] = {c.x, c.y, c.z, c.w};
  return PackUIColour(rgba);
}

vrk::Vector3 LayoutToScreen(const vrk::Vector3& p) {
  return vrk::Vector3((p.x + 320.0f) * kPixelX, (p.y - 240.0f) * -kPixelY, -p.z);
}

vrk::Vector3 LayoutOffsetToScreen(const vrk::Vector3& d) { return vrk::Vector3(d.x * kPixelX, d.y * -kPixelY, -d.z); }

uint32_t UIBlendRenderMode(uint32_t blendMode) {
  static constexpr uint32_t kModes[] = {0, 2, 3, 4, 7};
  return blendMode >= 1 && blendMode <= 4 ? kModes[blendMode] : 0;
}

// ---- draw lists ----

void UIShapeDrawList::AddQuads(vrk::Texture* texture, const UIShapeVertex* vertices, uint32_t quads, uint32_t flags) {
  if (count_ < kCapacity) calls_[count_++] = Call{false, texture, vertices, quads, flags};
}

void UIShapeDrawList::AddLines(const UIShapePoint* points, uint32_t segments, uint32_t flags) {
  if (count_ < kCapacity && segments > 0) calls_[count_++] = Call{true, nullptr, points, segments, flags};
}

void UIShapeDrawList::Submit() const {
  PS2RenderDevice* device = GetRenderDevice();
  if (device == nullptr) return;
  for (int i = 0; i < count_; ++i) {
    const Call& call = calls_[i];
    if (call.lines)
      device->DrawLines2D(static_cast<const UIShapePoint*>(call.vertices), call.count, call.flags);
    else
      device->DrawQuadList(call.texture, static_cast<const UIShapeVertex*>(call.vertices), call.count, call.flags,
                           0.0f);
  }
}

void UIShapeAnchor::Clear() {
  if (owned) delete model;
  owned = false;
  model = nullptr;
}

// ---- the flat rectangle ----

UIFlatRectItem::UIFlatRectItem(const UIRecord& record) : record_(record), hasRecord_(record.IsValid()) {}

UIFlatRectItem::UIFlatRectItem(const vrk::Vector3& a, const vrk::Vector3& b, const vrk::Vector4& colour, bool frame,
                               const vrk::Vector4& frameColour, bool bevelA, bool bevelB) {
  SetGeometry(a, b, colour, bevelA, bevelB, 1.0f, 1.0f);
  if (frame) SetFrame(a, b, frameColour, bevelA, bevelB);
}

UIFlatRectItem::~UIFlatRectItem() {
  cornerA_.Clear();
  cornerB_.Clear();
}

bool UIFlatRectItem::ReadFields() {
  const UIRecord& r = record_;
  Fields& f = fields_;
  uint32_t* words[] = {&f.blendMode, &f.colourable, &f.noOverlay, &f.ignoreHudAlpha, &f.frame, &f.bevelA, &f.bevelB};
  bool ok = r.GetRemaining() >= kRecordSize && r.String(0, f.cornerA) && r.String(4, f.cornerB) &&
            r.String(8, f.texture) && r.Float(12, f.u) && r.Float(16, f.v) && r.Word(20, f.swapAxes) &&
            r.Colour(24, f.colour) && r.Colour(68, f.frameColour);
  for (uint32_t i = 0; ok && i < 7; ++i) ok = r.Word(40 + 4 * i, *words[i]);
  return ok;
}

bool UIFlatRectItem::Load(UIPackage* package) {
  if (!hasRecord_ || !ReadFields()) return Fail("uiflatrectitem", "record outside its block");
  colour_ = fields_.colour;
  if (!LoadItemAnimation(*this, record_, 84, 88, "uiflatrectitem")) return false;
  vrk::Vector3 a, b;
  if (!Resolve(package, fields_.cornerA, cornerA_, a, animation) ||
      !Resolve(package, fields_.cornerB, cornerB_, b, animation))
    return Fail("uiflatrectitem", "a corner locator the package lacks");
  a = LayoutToScreen(a);
  b = LayoutToScreen(b);
  if (fields_.texture != nullptr && vrk::PixmapManager::Get() != nullptr)
    texture_ = vrk::RefPtr<vrk::Pixmap>(vrk::PixmapManager::Get()->GetTexture(fields_.texture));
  renderFlags_ |= UIBlendRenderMode(fields_.blendMode);
  SetGeometry(a, b, fields_.colour, fields_.bevelA != 0, fields_.bevelB != 0, fields_.u, fields_.v);
  if (fields_.swapAxes != 0) {
    for (UIShapeVertex& v : quad_) std::swap(v.u, v.v);
  }
  if (fields_.frame != 0) SetFrame(a, b, fields_.frameColour, fields_.bevelA != 0, fields_.bevelB != 0);
  return true;
}

void UIFlatRectItem::SetGeometry(const vrk::Vector3& a, const vrk::Vector3& b, const vrk::Vector4& c, bool bevelA,
                                 bool bevelB, float u, float v) {
  if ((renderFlags_ & 0xF) == 0 && c.w < 1.0f) renderFlags_ |= 2;
  colour_ = c;
  const uint32_t packed = PackUIColour(c);
  const bool bevel = bevelA || bevelB;
  const float by = bevel ? b.y - kCut : b.y;
  const float vv = bevel ? v - v * kCut / (b.y - a.y) : v;
  quad_[0] = Vertex(a.x, a.y, a.z, packed, 0.0f, 0.0f);
  quad_[1] = Vertex(b.x, a.y, a.z, packed, u, 0.0f);
  quad_[2] = Vertex(b.x, by, b.z, packed, u, vv);
  quad_[3] = Vertex(a.x, by, b.z, packed, 0.0f, vv);
  bevelQuadCount_ = bevel ? 1 : 0;
  if (!bevel) return;
  const float share = u * kInset / (b.x - a.x);
  bevel_[0] = quad_[2];
  bevel_[1] = quad_[3];
  bevel_[2] = Vertex(bevelB ? b.x - kInset : b.x, b.y, b.z, packed, bevelB ? u - share : u, v);
  bevel_[3] = Vertex(bevelA ? a.x + kInset : a.x, b.y, b.z, packed, bevelA ? share : 0.0f, v);
}

void UIFlatRectItem::SetFrame(const vrk::Vector3& a, const vrk::Vector3& b, const vrk::Vector4& c, bool bevelA,
                              bool bevelB) {
  frameFlags_ = c.w < 1.0f ? 0x42 : 0x40;
  const uint32_t packed = PackUIColour(c);
  const float z = a.z - 2.0f;
  // One side's bracket: dir is +1 on corner A's side, -1 on corner B's.
  auto side = [&](UIShapePoint* out, uint32_t& count, float x, float dir, bool bevel) {
    const float reach = bevel ? 0.032812502f : 0.015625f;
    const float low = bevel ? b.y - kCut : b.y + kPixelY;
    int n = 0;
    auto segment = [&](float x0, float y0, float x1, float y1) {
      out[n++] = Point(x0, y0, z, packed);
      out[n++] = Point(x1, y1, z, packed);
    };
    segment(x + dir * reach, a.y - kPixelY, x - dir * kPixelX, a.y - kPixelY);
    segment(x - dir * kPixelX, a.y - kPixelY, x - dir * kPixelX, low);
    segment(x, a.y - kPixelY, x, low);
    if (bevel) segment(x, low, x + dir * kInset, b.y + kPixelY);
    const UIShapePoint end = out[n - 1];
    segment(end.position[0], end.position[1], x + dir * reach, b.y + kPixelY);
    count = static_cast<uint32_t>(n / 2);
  };
  side(leftFrame_, leftFrameCount_, a.x, 1.0f, bevelA);
  side(rightFrame_, rightFrameCount_, b.x, -1.0f, bevelB);
}

vrk::Vector4 UIFlatRectItem::GetColour() const { return hasRecord_ ? fields_.colour : colour_; }

vrk::Vector4 UIFlatRectItem::GetFrameColour() const {
  if (hasRecord_) return fields_.frameColour;
  const uint32_t c = leftFrame_[0].colour;
  auto channel = [c](int shift) { return static_cast<float>((c >> shift) & 0xFF) * (1.0f / 255.0f); };
  return vrk::Vector4(channel(16), channel(8), channel(0), channel(24));
}

void UIFlatRectItem::Rebuild(const vrk::Vector3& a, const vrk::Vector3& b, bool bevelA, bool bevelB) {
  SetGeometry(a, b, colour_, bevelA, bevelB, fields_.u, fields_.v);
  if (fields_.frame != 0) SetFrame(a, b, fields_.frameColour, bevelA, bevelB);
}

void UIFlatRectItem::Update(float seconds) {
  vrk::Vector4 c = colour_;
  Animate(animation, seconds, c);
  if (!hasRecord_ || fields_.ignoreHudAlpha == 0) c.w = c.w * hudAlphaFactor;
  const uint32_t packed = PackUIColour(c);
  for (UIShapeVertex& v : quad_) v.colour = packed;
  vrk::Vector3 a, b;
  if (Follow(animation, cornerA_, a) && Follow(animation, cornerB_, b))
    Rebuild(a, b, fields_.bevelA != 0, fields_.bevelB != 0);
}

void UIFlatRectItem::ResetPosition() {
  if (animation == nullptr) return;
  const vrk::Matrix* ta = cornerA_.model ? cornerA_.model->GetTransform() : nullptr;
  const vrk::Matrix* tb = cornerB_.model ? cornerB_.model->GetTransform() : nullptr;
  if (ta == nullptr || tb == nullptr) return;
  const vrk::Vector3 a = LayoutToScreen(vrk::Vector3(ta->m[3][0], ta->m[3][1], ta->m[3][2]));
  const vrk::Vector3 b = LayoutToScreen(vrk::Vector3(tb->m[3][0], tb->m[3][1], tb->m[3][2]));
  const bool bevelA = leftFrameCount_ == 5, bevelB = rightFrameCount_ == 5;
  SetGeometry(a, b, GetColour(), bevelA, bevelB, fields_.u, fields_.v);
  if (fields_.frame != 0) SetFrame(a, b, fields_.frameColour, bevelA, bevelB);
}

void UIFlatRectItem::CollectDraws(bool overlay, UIShapeDrawList& out) const {
  if (HasFlag(kHidden)) return;
  if (overlay && (!hasRecord_ || fields_.noOverlay != 0)) return;
  const uint32_t extra = overlay ? kOverlayFlag : 0;
  vrk::Texture* texture = texture_.Get() != nullptr ? texture_->GetTexture() : nullptr;
  out.AddQuads(texture, quad_, 1, renderFlags_ | extra);
  if (bevelQuadCount_ != 0) out.AddQuads(texture, bevel_, 1, renderFlags_ | extra);
  if (frameFlags_ == 0) return;
  out.AddLines(leftFrame_, leftFrameCount_, frameFlags_ | extra);
  out.AddLines(rightFrame_, rightFrameCount_, frameFlags_ | extra);
}

void UIFlatRectItem::Draw() {
  UIShapeDrawList list;
  CollectDraws(false, list);
  list.Submit();
}

void UIFlatRectItem::DrawOverlay() {
  UIShapeDrawList list;
  CollectDraws(true, list);
  list.Submit();
}

void UIFlatRectItem::MoveBy(const vrk::Vector3& offset) {
  const vrk::Vector3 d = LayoutOffsetToScreen(offset);
  Shift(quad_, 4, d);
  if (frameFlags_ == 0) return;
  Shift(leftFrame_, 10, d);
  Shift(rightFrame_, 10, d);
  Shift(bevel_, 4, d);
}

void UIFlatRectItem::SetColour(const vrk::Vector4& c) {
  if (!Colourable()) return;
  const uint32_t packed = PackUIColour(c);
  for (UIShapeVertex& v : quad_) v.colour = packed;
  colour_ = c;
}

void UIFlatRectItem::RestoreColour() { colour_ = hasRecord_ ? fields_.colour : vrk::Vector4(1.0f, 1.0f, 1.0f, 1.0f); }

void UIFlatRectItem::ModulateColour(const vrk::Vector4& c) {
  if (Colourable()) colour_ = Times(colour_, c);
}

// ---- the outline rectangle ----

UIOutlineRectItem::~UIOutlineRectItem() {
  cornerA_.Clear();
  cornerB_.Clear();
}

bool UIOutlineRectItem::Load(UIPackage* package) {
  const char* nameA = nullptr;
  const char* nameB = nullptr;
  uint32_t blend = 0;
  if (record_.GetRemaining() < kRecordSize || !record_.String(0, nameA) || !record_.String(4, nameB) ||
      !record_.Colour(8, recordColour_) || !record_.Word(24, blend) || !record_.Word(28, colourable_))
    return Fail("uioutlinerectitem", "record outside its block");
  loaded_ = true;
  colour_ = recordColour_;
  if (!LoadItemAnimation(*this, record_, 32, 36, "uioutlinerectitem")) return false;
  vrk::Vector3 a, b;
  if (!Resolve(package, nameA, cornerA_, a, animation) || !Resolve(package, nameB, cornerB_, b, animation))
    return Fail("uioutlinerectitem", "a corner locator the package lacks");
  renderFlags_ |= UIBlendRenderMode(blend);
  SetOutline(LayoutToScreen(a), LayoutToScreen(b));
  const uint32_t packed = PackUIColour(colour_);
  for (UIShapePoint& p : points_) p.colour = packed;
  return true;
}

void UIOutlineRectItem::SetOutline(const vrk::Vector3& a, const vrk::Vector3& b) {
  const uint32_t c = points_[0].colour;
  const float pairs[8][3] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, b.z},
                             {a.x, b.y, b.z}, {b.x, b.y, b.z}, {a.x, a.y, a.z}, {a.x, b.y, b.z}};
  for (int i = 0; i < 8; ++i) points_[i] = Point(pairs[i][0], pairs[i][1], pairs[i][2], c);
}

void UIOutlineRectItem::Update(float seconds) {
  vrk::Vector4 c = colour_;
  Animate(animation, seconds, c);
  vrk::Vector3 a, b;
  if (Follow(animation, cornerA_, a) && Follow(animation, cornerB_, b)) SetOutline(a, b);
  c.w = c.w * hudAlphaFactor;
  const uint32_t packed = PackUIColour(c);
  for (UIShapePoint& p : points_) p.colour = packed;
}

void UIOutlineRectItem::CollectDraws(UIShapeDrawList& out) const {
  if (!HasFlag(kHidden)) out.AddLines(points_, 4, renderFlags_);
}

void UIOutlineRectItem::Draw() {
  UIShapeDrawList list;
  CollectDraws(list);
  list.Submit();
}

void UIOutlineRectItem::MoveBy(const vrk::Vector3& offset) { Shift(points_, 8, LayoutOffsetToScreen(offset)); }

void UIOutlineRectItem::SetColour(const vrk::Vector4& c) {
  if (!loaded_ || colourable_ != 0) colour_ = c;
}

void UIOutlineRectItem::RestoreColour() { colour_ = loaded_ ? recordColour_ : vrk::Vector4(1.0f, 1.0f, 1.0f, 1.0f); }

void UIOutlineRectItem::ModulateColour(const vrk::Vector4& c) {
  if (!loaded_ || colourable_ != 0) colour_ = Times(colour_, c);
}

// ---- the lines item ----

UILinesItem::~UILinesItem() {
  for (UIShapeAnchor& anchor : anchors_) anchor.Clear();
}

bool UILinesItem::Load(UIPackage* package) {
  uint32_t blend = 0;
  const char* names[kMaxPoints] = {};
  bool ok = record_.GetRemaining() >= kRecordSize && record_.Colour(0, recordColour_) &&
            record_.Word(16, blend) && record_.Word(20, colourable_) && record_.Word(24, noOverlay_) &&
            record_.Word(52, skipThird_) && record_.Word(56, alternate_);
  for (uint32_t i = 0; ok && i < kMaxPoints; ++i) ok = record_.String(28 + 4 * i, names[i]);
  if (!ok) return Fail("uilinesitem", "record outside its block");
  colour_ = recordColour_;
  if (!LoadItemAnimation(*this, record_, 60, 64, "uilinesitem")) return false;
  pointCount_ = 0;
  for (int i = 0; i < kMaxPoints; ++i) {
    vrk::Vector3 at;
    if (!Resolve(package, names[i], anchors_[i], at, animation)) {
      if (i < 2) return Fail("uilinesitem", "a required point locator the package lacks");
      break;
    }
    places_[pointCount_++] = LayoutToScreen(at);
  }
  renderFlags_ |= UIBlendRenderMode(blend);
  SetPoints(places_, pointCount_);
  WriteColour(PackUIColour(colour_));
  return true;
}

void UILinesItem::SetPoints(const vrk::Vector3* places, int count) {
  count = std::clamp(count, 0, kMaxPoints);
  storedPoints_ = 0;
  for (int i = 0; i + 1 < count; ++i) {
    points_[storedPoints_++] = Point(places[i].x, places[i].y, places[i].z, shownColour_);
    points_[storedPoints_++] = Point(places[i + 1].x, places[i + 1].y, places[i + 1].z, shownColour_);
  }
}

void UILinesItem::WriteColour(uint32_t packed) {
  shownColour_ = packed;
  for (UIShapePoint& p : points_) p.colour = packed;
}

// The points take the shown colour whenever its packing changes (after
// SetColour too, not only while an animation or the HUD fade alters it).
void UILinesItem::Update(float seconds) {
  vrk::Vector4 c = colour_;
  Animate(animation, seconds, c);
  c.w = c.w * hudAlphaFactor;
  const uint32_t packed = PackUIColour(c);
  if (packed != shownColour_) WriteColour(packed);
  if (animation == nullptr) return;
  for (int i = 0; i < pointCount_; ++i) {
    const vrk::Matrix* t = anchors_[i].model ? anchors_[i].model->GetTransform() : nullptr;
    if (t != nullptr) places_[i] = LayoutToScreen(vrk::Vector3(t->m[3][0], t->m[3][1], t->m[3][2]));
  }
  SetPoints(places_, pointCount_);
}

void UILinesItem::CollectDraws(bool overlay, UIShapeDrawList& out) const {
  if (HasFlag(kHidden) || (overlay && noOverlay_ != 0)) return;
  const uint32_t flags = renderFlags_ | (overlay ? kOverlayFlag : 0);
  const uint32_t segments = storedPoints_ / 2;
  if (skipThird_ != 0) {
    out.AddLines(points_, std::min<uint32_t>(segments, 2), flags);
    if (storedPoints_ >= 8) out.AddLines(points_ + 6, segments - 3, flags);
  } else if (alternate_ != 0) {
    for (uint32_t s = 0; s < segments; s += 2) out.AddLines(points_ + 2 * s, 1, flags);
  } else {
    out.AddLines(points_, segments, flags);
  }
}

void UILinesItem::Draw() {
  UIShapeDrawList list;
  CollectDraws(false, list);
  list.Submit();
}

void UILinesItem::DrawOverlay() {
  UIShapeDrawList list;
  CollectDraws(true, list);
  list.Submit();
}

void UILinesItem::MoveBy(const vrk::Vector3& offset) {
  const vrk::Vector3 d = LayoutOffsetToScreen(offset);
  Shift(points_, 10, d);
  for (int i = 0; i < pointCount_; ++i) places_[i] = vrk::Vector3(places_[i].x + d.x, places_[i].y + d.y, places_[i].z + d.z);
}

void UILinesItem::SetColour(const vrk::Vector4& c) {
  if (colourable_ != 0) colour_ = c;
}

void UILinesItem::RestoreColour() { colour_ = recordColour_; }

void UILinesItem::ModulateColour(const vrk::Vector4& c) {
  if (colourable_ != 0) colour_ = Times(colour_, c);
}

// ---- the factories ----

namespace {

template <class Item>
UIElement* MakeShape(void*, void*, const UIRecord& record) {
  return new Item(record);
}

}  // namespace

int RegisterShapeTypes() {
  int registered = 0;
  registered += HUDManager::AddHUDType(vrk::Symbol("uiflatrectitem"), &MakeShape<UIFlatRectItem>) ? 1 : 0;
  registered += HUDManager::AddHUDType(vrk::Symbol("uioutlinerectitem"), &MakeShape<UIOutlineRectItem>) ? 1 : 0;
  registered += HUDManager::AddHUDType(vrk::Symbol("uilinesitem"), &MakeShape<UILinesItem>) ? 1 : 0;
  return registered;
}
