#include "world/creatures/CreatureDraw.h"

#include <algorithm>
#include <cmath>

#include "foundation/Alloc.h"
#include "render/device/RenderDevice.h"
#include "render/models/RenderModel.h"
#include "world/cells/Cell.h"
#include "world/creatures/CreatureCellProxy.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureProcess.h"
// ---- vision mode and creature reflections ----
#include "world/creatures/CreatureReflection.h"
#include "world/environment/VisionMode.h"
// ---- end ----

namespace vrk {

namespace {

// Bounds of a creature whose model has no part with bounds: a small sphere
// at its origin.
constexpr float kDefaultRadius = 1.0f;
// The smoothing blend weight, and the turn beyond which a segment is left
// alone (it doubles back on itself).
constexpr float kSmoothWeight = 0.5f;
constexpr float kTurnBack = -0.98f;

int32_t g_nextTrailId = 0;

uint32_t PackColour(const Vector4& c) {
  auto byte = [](float v) {
    const float x = v * 255.0f;
    if (!(x > 0.0f)) return 0u;
    return x >= 255.0f ? 255u : static_cast<uint32_t>(x);
  };
  return byte(c.x) << 16 | byte(c.y) << 8 | byte(c.z);
}

// The sphere around two spheres.
void Merge(Vector3& centre, float& radius, const Vector3& c, float r) {
  const float dx = c.x - centre.x, dy = c.y - centre.y, dz = c.z - centre.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (d + r <= radius) return;
  if (d + radius <= r) {
    centre = c;
    radius = r;
    return;
  }
  const float merged = (d + radius + r) * 0.5f;
  const float t = (merged - radius) / d;
  centre = Vector3(centre.x + dx * t, centre.y + dy * t, centre.z + dz * t);
  radius = merged;
}

template <class T>
T* AllocArray(uint32_t n) {
  return static_cast<T*>(Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(sizeof(T)) * n, kMemCreature));
}

void FreeBlock(void* p) {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

CreatureTrail* TrailChain(const Creature& creature) {
  return dynamic_cast<CreatureTrail*>(creature.GetComponent(kComponentTrails));
}

}  // namespace

// ---------------------------------------------------------------------------
// Drawing

int32_t DrawCellCreatures(const Cell* cell, uint32_t pass) {
  if (cell == nullptr) return 0;
  int32_t drawn = 0;
  CreatureCellProxy::ForEach([&](CreatureCellProxy& proxy) {
    if (proxy.IsLinkedTo(cell) && proxy.Draw(pass)) ++drawn;
  });
  return drawn;
}

bool Creature::Draw() {
  if (!HasCellProxy()) return false;
  // ---- vision mode: marked creatures draw in the mode's own scene ----
  if ((flags2_ & kVisionMarker) != 0) {
    VisionMode* vision = VisionMode::Get();
    if (vision != nullptr && vision->IsEnabled() && !vision->IsDrawing()) {
      vision->AddToVisionScene(this);
      return true;
    }
  }
  // ---- end of vision mode ----
  if ((state_ & kDrawHook) == 0) return DrawDefault();
  bool drew = SendMessage(CreatureMessage(kMsgDraw, CreatureMessage::kModeAll, GetRenderDevice()));
  if (drew) lastDrawnFrame_ = GetCreatureFrame();
  return drew;
}

bool Creature::DrawDefault() {
  if (!RenderModel()) return false;
  if (CreatureRenderComponent* render = GetRenderComponent(*this)) render->Draw(*this);
  CreatureTrail::Draw(TrailChain(*this));
  if ((state_ & kHasController) != 0)
    if (CreatureController* controller = GetController()) controller->OnDraw(this);
  lastDrawnFrame_ = GetCreatureFrame();
  return true;
}

bool Creature::RenderModel() {
  if (ModelSetInst::GetPart(0) == nullptr) return false;
  PS2RenderDevice* device = GetRenderDevice();
  auto* lighting = static_cast<CreatureLighting*>(GetComponent(kComponentLighting));
  if ((state_ & kLit) != 0 && lighting != nullptr) {
    // Out-of-world creatures and those without a proxy keep their lighting.
    if (!IsOutOfWorld() && HasCellProxy()) {
      const Cell* cells[CreatureCellProxy::kMaxCells];
      const int32_t n = cellProxy_.get()->CollectCells(cells, CreatureCellProxy::kMaxCells);
      ShCoefficients vectors;
      lighting->Update(position_, *this, cells, n, vectors);
      if (device != nullptr) device->GetLighting().SetCoefficients(vectors);
    }
  } else if (device != nullptr) {
    LightingState& state = device->GetLighting();
    state.SetAmbient(1.0f, 1.0f, 1.0f);
    for (int i = 0; i < kDirectionalLights; ++i) state.SetLight(i, nullptr);
  }
  // ---- creature reflections: the mirror copy follows the model ----
  const bool submitted = ModelSetInst::Update();
  if ((flags2_ & kReflected) != 0)
    if (CreatureReflections* reflections = CreatureReflections::Get()) reflections->Refresh(this);
  return submitted;
  // ---- end of creature reflections ----
}

// Key 8 holds either the render component (further model sets) or the
// model component of script-made creatures (one instance).
void Creature::SetRenderAnimColor(int32_t anim, const Vector4& value, int32_t mode, int32_t part) {
  if (part == -1) ModelSetInst::SetRenderAnimColor(anim, value, mode);
  if (anim != -1) return;
  if (CreatureRenderComponent* render = GetRenderComponent(*this)) render->SetRenderAnimColor(part, anim, value, mode);
  else if (part <= 0)
    if (ModelSetInst* model = GetModelSetInst(this)) model->SetRenderAnimColor(anim, value, mode);
}

void Creature::SetPartsFloat(int32_t part, float value) {
  if (part == -1) ModelSetInst::SetPartsFloat(value);
  if (CreatureRenderComponent* render = GetRenderComponent(*this)) render->SetPartsFloat(part, value);
  else if (part <= 0)
    if (ModelSetInst* model = GetModelSetInst(this)) model->SetPartsFloat(value);
}

// ---------------------------------------------------------------------------
// Lighting

void Creature::UpdateLighting(bool requested) {
  const bool classDefault = (classFlags_ & CreatureSetup::kClassLit) != 0;
  bool lit = requested;
  const RenderInstance* first = GetRenderInstance(0);
  if (first == nullptr) {
    lit = false;
  } else {
    const vrk::RenderModel* model = first->GetModel();
    // A material that takes no per-creature lighting leaves it to the class.
    if (model == nullptr || model->IsUnlit()) lit = classDefault;
    if ((state_ & kStartsOutOfWorld) != 0) lit = classDefault;
  }
  if (lit) state_ |= kLit;
  else state_ &= ~kLit;
  if (!lit) {
    if (GetComponent(kComponentLighting) != nullptr) RemoveComponent(kComponentLighting);
    return;
  }
  if (GetComponent(kComponentLighting) == nullptr) {
    if (auto* lighting = new CreatureLighting) SetComponent(kComponentLighting, lighting);
    SetPartsOption(true);
  }
}

int32_t Creature::SetLightSampleNode(int32_t node) {
  auto* lighting = static_cast<CreatureLighting*>(GetComponent(kComponentLighting));
  if (lighting == nullptr) return -1;
  lighting->SetSampleNode(node >= 0 ? static_cast<uint8_t>(node) : CreatureLighting::kNoSampleNode);
  return node >= 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Bounds

int32_t Creature::GetBounds(Vector3& centre, float& radius) const {
  if (const CreatureCellProxy* proxy = cellProxy_.get()) {
    centre = proxy->GetCentre();
    radius = proxy->GetRadius();
    return 1;
  }
  bool any = false;
  for (int32_t i = 0; i < GetPartCount(); ++i) {
    const Model* part = ModelSetInst::GetPart(i);
    const vrk::RenderModel* model = part != nullptr ? part->GetRenderModel() : nullptr;
    Vector3 c;
    float r = 0.0f;
    if (model == nullptr || model->GetBoundingSphere(c, r) == 0) continue;
    if (!any) {
      centre = c;
      radius = r;
      any = true;
    } else {
      Merge(centre, radius, c, r);
    }
  }
  if (!any) {
    centre = Vector3(0.0f, 0.0f, 0.0f);
    radius = kDefaultRadius;
  }
  return 0;
}

void Creature::UpdateBounds() {
  CreatureCellProxy* proxy = cellProxy_.get();
  // Computed from the parts, not read back from the proxy.
  cellProxy_ = nullptr;
  Vector3 centre;
  float radius = 0.0f;
  GetBounds(centre, radius);
  cellProxy_ = proxy;
  if (proxy != nullptr) proxy->SetBounds(centre, radius);
  UpdateViewDistance(radius);
}

Cell* Creature::GetCell() const {
  const CreatureCellProxy* proxy = cellProxy_.get();
  return proxy != nullptr ? proxy->GetCell() : nullptr;
}

// ---------------------------------------------------------------------------
// Trails

int32_t Creature::AddTrail(int32_t nodeA, const Vector4& offsetA, const Vector4& colourA, int32_t nodeB,
                           const Vector4& offsetB, const Vector4& colourB, bool additive, float fadeRate,
                           float smoothing, int32_t maxPoints) {
  CreatureComponent* existing = GetComponent(kComponentTrails);
  auto* head = dynamic_cast<CreatureTrail*>(existing);
  if (existing != nullptr && head == nullptr) return -1;
  const CreatureTrail::Edge a{nodeA, offsetA, PackColour(colourA), colourA.w};
  const CreatureTrail::Edge b{nodeB, offsetB, PackColour(colourB), colourB.w};
  CreatureTrail* trail = CreatureTrail::Create(a, b, additive, fadeRate, smoothing, maxPoints);
  if (trail == nullptr) return -1;
  if (head == nullptr) {
    SetComponent(kComponentTrails, trail);
    if (GetComponent(kComponentTrails) != trail) return -1;  // the table could not grow (deleted the trail)
  } else {
    CreatureTrail* last = head;
    while (last->next_.get() != nullptr) last = last->next_.get();
    last->next_ = trail;
  }
  return trail->GetId();
}

CreatureTrail* Creature::FindTrail(int32_t id) const {
  for (CreatureTrail* t = TrailChain(*this); t != nullptr; t = t->next_.get()) {
    if (t->GetId() == id) return t;
  }
  return nullptr;
}

void Creature::RemoveTrail(int32_t id) {
  CreatureTrail* head = TrailChain(*this);
  if (head == nullptr) return;
  if (head->GetId() == id) {
    CreatureTrail* rest = head->next_.get();
    head->next_ = nullptr;  // the old head alone is deleted
    if (rest != nullptr) SetComponent(kComponentTrails, rest);
    else RemoveComponent(kComponentTrails);
    return;
  }
  for (CreatureTrail* t = head; t->next_.get() != nullptr; t = t->next_.get()) {
    CreatureTrail* victim = t->next_.get();
    if (victim->GetId() != id) continue;
    t->next_ = victim->next_;
    victim->next_ = nullptr;
    delete victim;
    return;
  }
}

CreatureTrail* CreatureTrail::Create(const Edge& a, const Edge& b, bool additive, float fadeRate, float smoothing,
                                     int32_t maxPoints) {
  const uint32_t capacity = std::min(static_cast<uint32_t>(maxPoints), kMaxPoints);
  if (capacity < 2) return nullptr;
  auto* trail = new CreatureTrail;
  if (trail == nullptr) return nullptr;
  trail->capacity_ = capacity;
  trail->edges_[0] = a;
  trail->edges_[1] = b;
  trail->fadeRate_ = fadeRate;
  trail->smoothing_ = smoothing;
  trail->renderMode_ = additive ? kModeAdditive : kModeBlend;
  for (int e = 0; e < 2; ++e) {
    trail->points_[e] = AllocArray<Vector3>(capacity);
    trail->alphas_[e] = AllocArray<float>(capacity);
  }
  trail->vertices_ = AllocArray<Vertex>(2 * capacity);
  if (!trail->points_[0].get() || !trail->points_[1].get() || !trail->alphas_[0].get() ||
      !trail->alphas_[1].get() || !trail->vertices_.get()) {
    delete trail;
    return nullptr;
  }
  trail->id_ = g_nextTrailId++;
  return trail;
}

CreatureTrail::~CreatureTrail() {
  for (int e = 0; e < 2; ++e) {
    FreeBlock(points_[e].get());
    FreeBlock(alphas_[e].get());
  }
  FreeBlock(vertices_.get());
  // The rest of the chain goes with its head, one at a time (no recursion).
  CreatureTrail* rest = next_.get();
  while (rest != nullptr) {
    CreatureTrail* after = rest->next_.get();
    rest->next_ = nullptr;
    delete rest;
    rest = after;
  }
}

uint32_t CreatureTrail::GetPointCount() const { return (next_slot_ + capacity_ - first_) % capacity_; }

Vector3 CreatureTrail::GetPoint(int edge, uint32_t i) const { return points_[edge & 1].get()[Wrap(first_ + i)]; }

float CreatureTrail::GetAlpha(int edge, uint32_t i) const { return alphas_[edge & 1].get()[Wrap(first_ + i)]; }

void CreatureTrail::SetTexture(Texture* texture, float v, float length, float uStep) {
  texture_ = texture;
  textureV_ = v;
  textureLength_ = length;
  uStep_ = uStep;
}

void CreatureTrail::Update(CreatureTrail* head, const Creature& creature, float step) {
  for (CreatureTrail* t = head; t != nullptr; t = t->next_.get()) {
    t->sampleClock_ += step;
    if (t->sampleClock_ < kSampleInterval) continue;
    t->sampleClock_ -= kSampleInterval;
    if (t->sampleClock_ >= kSampleInterval) t->sampleClock_ = 0.0f;  // never catch up more than one sample
    t->UpdateOne(creature);
  }
}

void CreatureTrail::UpdateOne(const Creature& creature) {
  Fade();
  Sample(creature);
  if (smoothing_ > 0.0f && smoothing_ < 1.0f && GetPointCount() > 3) Smooth();
  BuildVertices();
}

void CreatureTrail::Fade() {
  const float loss = fadeRate_ * kSampleInterval;
  for (uint32_t i = first_; i != next_slot_; i = Wrap(i + 1)) {
    for (int e = 0; e < 2; ++e) alphas_[e].get()[i] = std::max(alphas_[e].get()[i] - loss, 0.0f);
  }
  while (first_ != next_slot_ && std::max(alphas_[0].get()[first_], alphas_[1].get()[first_]) < kVisibleAlpha)
    first_ = Wrap(first_ + 1);
}

void CreatureTrail::Sample(const Creature& creature) {
  const float heading = creature.GetOrientation().z;
  for (int e = 0; e < 2; ++e) {
    const Edge& edge = edges_[e];
    Vector3 p;
    if (edge.node < 0) {
      const Vector4& at = creature.GetPosition();
      p = Vector3(at.x, at.y, at.z);
    } else {
      p = creature.GetNodePosition(edge.node, nullptr);
    }
    Vector3 offset(edge.offset.x, edge.offset.y, edge.offset.z);
    Vector3::RotateZ(offset, heading);
    points_[e].get()[next_slot_] = Vector3(p.x + offset.x, p.y + offset.y, p.z + offset.z);
    alphas_[e].get()[next_slot_] = edge.alpha;
  }
  next_slot_ = Wrap(next_slot_ + 1);
  if (next_slot_ == first_) first_ = Wrap(first_ + 1);  // the oldest point gives way
}

// The second-newest point moves towards the middle of its neighbours, by
// half the smoothing factor, unless the trail turns back on itself there.
void CreatureTrail::Smooth() {
  const uint32_t newest = Wrap(next_slot_ + capacity_ - 1);
  const uint32_t middle = Wrap(newest + capacity_ - 1);
  const uint32_t older = Wrap(middle + capacity_ - 1);
  for (int e = 0; e < 2; ++e) {
    Vector3* p = points_[e].get();
    const Vector3 in(p[middle].x - p[older].x, p[middle].y - p[older].y, p[middle].z - p[older].z);
    const Vector3 out(p[newest].x - p[middle].x, p[newest].y - p[middle].y, p[newest].z - p[middle].z);
    const float lengths = std::sqrt((in.x * in.x + in.y * in.y + in.z * in.z) *
                                    (out.x * out.x + out.y * out.y + out.z * out.z));
    if (!(lengths > 0.0f)) continue;
    const float cosine = (in.x * out.x + in.y * out.y + in.z * out.z) / lengths;
    if (cosine < kTurnBack) continue;
    const float k = smoothing_ * kSmoothWeight;
    const Vector3 mid((p[older].x + p[newest].x) * 0.5f, (p[older].y + p[newest].y) * 0.5f,
                      (p[older].z + p[newest].z) * 0.5f);
    p[middle] = Vector3(p[middle].x + (mid.x - p[middle].x) * k, p[middle].y + (mid.y - p[middle].y) * k,
                        p[middle].z + (mid.z - p[middle].z) * k);
  }
}

void CreatureTrail::BuildVertices() {
  if (vertexCount_ < 0) {
    // The first build starts the trail empty.
    vertexCount_ = 0;
    first_ = next_slot_ = 0;
    return;
  }
  const uint32_t points = GetPointCount();
  vertexCount_ = static_cast<int32_t>(points * 2);
  if (vertexCount_ < 3) return;
  float step = uStep_;
  if (step == 0.0f) step = textureLength_ / static_cast<float>(points - 1);
  float u = 0.0f;
  Vertex* out = vertices_.get();
  for (uint32_t i = first_; i != next_slot_; i = Wrap(i + 1)) {
    for (int e = 0; e < 2; ++e) {
      const Vector3& p = points_[e].get()[i];
      const float a = std::clamp(alphas_[e].get()[i], 0.0f, 1.0f);
      Vertex& v = *out++;
      v = Vertex{};
      v.x = p.x;
      v.y = p.y;
      v.z = p.z;
      v.colour = static_cast<uint32_t>(a * 255.0f) << 24 | edges_[e].colour;
      v.v = e == 0 || texture_ == nullptr ? 0.0f : textureV_;
      v.u = u;
    }
    if (texture_ != nullptr) {
      u += step;
      if (u > kUWrap) u -= kUWrap;
      if (u < -kUWrap) u += kUWrap;
    }
  }
}

void CreatureTrail::Draw(const CreatureTrail* head) {
  PS2RenderDevice* device = GetRenderDevice();
  if (device == nullptr) return;
  for (const CreatureTrail* t = head; t != nullptr; t = t->next_.get()) {
    if (t->vertexCount_ < 3) continue;
    PS2RenderDevice::ImmediateVertex strip[2 * kMaxPoints];
    const Vertex* in = t->vertices_.get();
    for (int32_t i = 0; i < t->vertexCount_; ++i) {
      // The device takes bytes R, G, B, A in memory order at 128 for full.
      const uint32_t c = in[i].colour;
      const uint32_t r = (c >> 16 & 0xFF) >> 1, g = (c >> 8 & 0xFF) >> 1, b = (c & 0xFF) >> 1, a = (c >> 24) >> 1;
      strip[i] = PS2RenderDevice::ImmediateVertex{
          {in[i].x, in[i].y, in[i].z, 1.0f}, in[i].u, in[i].v, 0.0f, r | g << 8 | b << 16 | a << 24};
    }
    device->DrawTriangles3D(t->texture_, strip, static_cast<uint32_t>(t->vertexCount_),
                            t->renderMode_ | kStripFlag, 0.0f);
  }
}

}  // namespace vrk
