#include "game/support/ImpactEffectManager.h"

#include <cmath>

#include "foundation/Matrix.h"
#include "foundation/Symbol.h"
#include "render/effects/EffectManager.h"
#include "render/models/RenderInstance.h"
#include "render/models/SceneLight.h"
#include "render/textures/PixmapManager.h"
#include "world/cells/CellGroupManager.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureSound.h"
#include "world/models/Model.h"
#include "world/models/ModelManager.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

// Tracers are drawn between these distances of the camera.
constexpr float kTracerNearSquared = 1.0f;
constexpr float kTracerFarSquared = 2400.0f * 2400.0f;

float DistanceSquared(const vrk::Vector3& a, const vrk::Vector4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

uint8_t ColourByte(float c) {
  if (!(c > 0.0f)) return 0;
  if (c >= 1.0f) return 255;
  return static_cast<uint8_t>(c * 255.0f);
}

// Whether the camera creature looks through the first-person camera (or
// has no behaviour at all).
bool IsFirstPersonCamera(const vrk::Creature& camera) {
  const vrk::Behavior* behavior = camera.GetMainBehavior();
  return behavior == nullptr || behavior->GetTypeName().Compare("firstpersoncamera") == 0;
}

}  // namespace

// ---- tracers ----

void Tracer::Advance(float dt) {
  if (elapsed < travelTime) {
    elapsed += dt;
    if (elapsed > travelTime) elapsed = travelTime;
  }
  if (elapsed >= travelTime) travelTime = 0.0f;
}

Tracer& TracerRing::Push() {
  Tracer& entry = entries_[tail_];
  tail_ = (tail_ + 1) % kSize;
  if (tail_ == head_) head_ = (head_ + 1) % kSize;  // full: the oldest goes
  return entry;
}

void TracerRing::Clear() {
  for (Tracer& entry : entries_) entry.texture = nullptr;
  head_ = tail_ = 0;
}

void TracerRing::RemoveFinished() {
  while (head_ != tail_ && entries_[head_].travelTime == 0.0f) head_ = (head_ + 1) % kSize;
  while (head_ != tail_ && entries_[(tail_ + kSize - 1) % kSize].travelTime == 0.0f)
    tail_ = (tail_ + kSize - 1) % kSize;
}

bool BuildTracerQuad(const Tracer& tracer, const vrk::Vector3& eye, const vrk::Vector3& forward, bool textured,
                     TracerVertex out[4]) {
  if (tracer.travelTime == 0.0f || tracer.elapsed > tracer.travelTime) return false;
  const float t = tracer.elapsed / tracer.travelTime;
  const vrk::Vector3 rear(tracer.start.x + tracer.span.x * t, tracer.start.y + tracer.span.y * t,
                          tracer.start.z + tracer.span.z * t);
  vrk::Vector3 front(rear.x + tracer.streak.x, rear.y + tracer.streak.y, rear.z + tracer.streak.z);
  if (tracer.elapsed + tracer.streakTime > tracer.travelTime) {
    front =
        vrk::Vector3(tracer.start.x + tracer.span.x, tracer.start.y + tracer.span.y, tracer.start.z + tracer.span.z);
  }
  const vrk::Vector3 look(rear.x - eye.x, rear.y - eye.y, rear.z - eye.z);
  const float distance = look.x * look.x + look.y * look.y + look.z * look.z;
  if (distance < 144.0f || distance > kTracerFarSquared) return false;
  if (forward.x * look.x + forward.y * look.y + forward.z * look.z < 0.0f) return false;
  const vrk::Vector3& s = tracer.span;
  vrk::Vector3 side(s.y * look.z - s.z * look.y, s.z * look.x - s.x * look.z, s.x * look.y - s.y * look.x);
  const float length = std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
  if (!(length > 0.0f)) return false;
  const float half = tracer.width * 0.5f / length;
  side = vrk::Vector3(side.x * half, side.y * half, side.z * half);
  const vrk::Vector3 corners[4] = {
      {rear.x - side.x, rear.y - side.y, rear.z - side.z},
      {rear.x + side.x, rear.y + side.y, rear.z + side.z},
      {front.x + side.x, front.y + side.y, front.z + side.z},
      {front.x - side.x, front.y - side.y, front.z - side.z},
  };
  static constexpr float kCorners[2][4][2] = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  for (int k = 0; k < 4; ++k) {
    out[k].x = corners[k].x;
    out[k].y = corners[k].y;
    out[k].z = corners[k].z;
    out[k].colour = k < 2 ? tracer.rearColour : tracer.frontColour;
    out[k].u = textured ? kCorners[tracer.orientation][k][0] : 0.0f;
    out[k].v = textured ? kCorners[tracer.orientation][k][1] : 0.0f;
  }
  return true;
}

int32_t TracerBlendMode(int32_t kind) {
  static constexpr int32_t kModes[5] = {0, 2, 3, 4, 7};
  return kind >= 0 && kind < 5 ? kModes[kind] : 0;
}

uint32_t PackTracerColour(const float rgba[4]) {
  return static_cast<uint32_t>(ColourByte(rgba[3])) << 24 | static_cast<uint32_t>(ColourByte(rgba[0])) << 16 |
         static_cast<uint32_t>(ColourByte(rgba[1])) << 8 | ColourByte(rgba[2]);
}

// ---- the manager ----

ImpactEffectManager::ImpactEffectManager() {
  for (int i = 0; i < kSlots; ++i) soundStamps_[i] = effectStamps_[i] = kStampStart;
  for (FlashLight& flash : flashes_) flash.light = new vrk::ScenePointLight();
  for (AttachedLight& slot : attached_) {
    slot.flash.light = new vrk::ScenePointLight();
    slot.flash.light->SetIntensity(0.0f);  // dark: free for the next creature
  }
  CreateDrawHook();
}

ImpactEffectManager::~ImpactEffectManager() {
  DestroyDrawHook();
  for (FlashLight& flash : flashes_) PutOut(flash);
  for (AttachedLight& slot : attached_) TurnOff(slot);
  for (ModelDecal& decal : decals_) ReleaseDecal(decal);
  ReleaseDecalMeshes();
}

void ImpactEffectManager::Reset() {
  for (FlashLight& flash : flashes_) {
    PutOut(flash);
    flash.remaining = 0.0f;
  }
  for (AttachedLight& slot : attached_) TurnOff(slot);
  for (ModelDecal& decal : decals_) ReleaseDecal(decal);
  decalCursor_ = 0;
  ReleaseDecalMeshes();
  tracers_.Clear();
  lastEvents_.clear();
  time_ = 0.0f;
  for (int i = 0; i < kSlots; ++i) soundStamps_[i] = effectStamps_[i] = kStampStart;
}

void ImpactEffectManager::Step(float dt) {
  time_ += dt;
  UpdateTracers(dt);
  UpdateLights(dt);
}

bool ImpactEffectManager::Claim(float* stamps, const vrk::Vector3& point, float nearSquared) {
  const vrk::Creature* camera = vrk::GetActiveCameraCreature();
  const bool near = camera != nullptr && DistanceSquared(point, camera->GetPosition()) < nearSquared;
  int slot = -1;
  if (near) {
    const float limit = time_ + kHold;
    for (int i = 0; i < kSlots; ++i) {
      if (stamps[i] < limit && (slot < 0 || stamps[i] < stamps[slot])) slot = i;
    }
    if (slot < 0) slot = 0;
  } else {
    for (int i = 0; i < kSlots && slot < 0; ++i) {
      if (stamps[i] < time_) slot = i;
    }
    if (slot < 0) return false;
  }
  stamps[slot] = time_ + kHold;
  return true;
}

bool ImpactEffectManager::ClaimEffectSlot(const vrk::Vector3& point) {
  return Claim(effectStamps_, point, kNearEffects);
}

bool ImpactEffectManager::ClaimSoundSlot(const vrk::Vector3& point) {
  const vrk::Creature* camera = vrk::GetActiveCameraCreature();
  const bool firstPerson = camera == nullptr || IsFirstPersonCamera(*camera);
  return Claim(soundStamps_, point, firstPerson ? kNearSoundFirstPerson : kNearSoundOther);
}

int ImpactEffectManager::PlayImpactEffects(const uint32_t* effects, int32_t count, const vrk::Vector3& position,
                                           const vrk::Vector3& angles) {
  if (effects == nullptr || count <= 0 || !ClaimEffectSlot(position)) return 0;
  int started = 0;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = vrk::CheckedText(console::Ptr32<const char>::FromRaw(effects[i]), "impact effects");
    if (name == nullptr || name[0] == '\0') continue;
    if (vrk::EffectInstance* fx = vrk::EffectManager::StartEffect(vrk::Symbol(name), position, angles)) {
      vrk::EffectManager::SetFireAndForget(fx);
      ++started;
    }
  }
  return started;
}

void ImpactEffectManager::PlaySound(const char* name, const vrk::Vector3& position) {
  if (name == nullptr || name[0] == 0 || !ClaimSoundSlot(position)) return;
  const vrk::Vector4 at(position.x, position.y, position.z, 1.0f);
  vrk::PlaySound(name, &at);
}

void ImpactEffectManager::PlaySoundWithHandle(const char* name, const vrk::Vector3& position, vrk::SoundInst** handle) {
  if (handle == nullptr) {
    PlaySound(name, position);
    return;
  }
  if (name == nullptr || name[0] == 0 || !ClaimSoundSlot(position)) return;
  vrk::StopSoundHandle(handle);
  const vrk::Vector4 at(position.x, position.y, position.z, 1.0f);
  vrk::PlaySoundWithHandle(name, handle, &at);
}

// ---- lights ----

void ImpactEffectManager::PutOut(FlashLight& flash) {
  if (!flash.lit) return;
  if (vrk::CellGroupManager* cells = vrk::CellGroupManager::Get()) cells->RemoveDynamicLight(flash.light.Get());
  flash.lit = false;
}

void ImpactEffectManager::LightUp(FlashLight& flash, const vrk::Vector3& position, const vrk::Vector4& colour,
                                  float radius) {
  vrk::ScenePointLight& light = *flash.light;
  light.SetColour(colour);
  light.SetIntensity(1.0f);
  light.SetPosition(position);
  light.SetFarFade(true);
  light.SetFarFadeStart(radius * 0.5f);
  light.SetFarFadeEnd(radius);
  light.RefreshBounds();
  if (vrk::CellGroupManager* cells = vrk::CellGroupManager::Get()) cells->AddDynamicLight(&light);
  flash.lit = true;
}

void ImpactEffectManager::AddFlashLight(const vrk::Vector3& position, const vrk::Vector4& colour, float radius,
                                        float duration) {
  int slot = -1;
  for (int i = 0; i < kFlashLights && slot < 0; ++i) {
    if (flashes_[i].remaining <= 0.0f) slot = i;
  }
  if (slot < 0) {
    slot = 0;
    for (int i = 1; i < kFlashLights; ++i) {
      if (flashes_[i].remaining < flashes_[slot].remaining) slot = i;
    }
  }
  FlashLight& flash = flashes_[slot];
  PutOut(flash);
  flash.remaining = duration;
  LightUp(flash, position, colour, radius);
}

void ImpactEffectManager::AddFlashLightAtOffset(const vrk::Vector3& position, const vrk::Vector3& angles,
                                                const LightFlashRecord& record) {
  if (!(record.duration > 0.0f)) return;
  vrk::Vector3 point = position;
  if (record.forwardOffset != 0.0f) {
    vrk::Vector3 offset(record.forwardOffset, 0.0f, 0.0f);
    vrk::Vector3::RotateY(offset, angles.y);
    vrk::Vector3::RotateZ(offset, angles.z);
    point = vrk::Vector3(position.x + offset.x, position.y + offset.y, position.z + offset.z);
  }
  const vrk::Vector4 colour(record.colour[0], record.colour[1], record.colour[2], 1.0f);
  AddFlashLight(point, colour, record.radius, record.duration);
}

vrk::Vector3 ImpactEffectManager::AttachedPosition(const vrk::Creature& creature, const vrk::Vector3& offset) {
  vrk::Vector3 turned;
  vrk::Matrix::RotateVector(turned, creature.GetMatrixOrDefault(), offset);
  const vrk::Vector4& at = creature.GetPosition();
  return vrk::Vector3(turned.x + at.x, turned.y + at.y, turned.z + at.z);
}

void ImpactEffectManager::TurnOff(AttachedLight& slot) {
  PutOut(slot.flash);
  slot.flash.light->SetIntensity(0.0f);
  slot.flash.remaining = 0.0f;
  slot.creature = vrk::WeakRef();
}

void ImpactEffectManager::AttachLight(vrk::Creature* creature, const vrk::Vector3& offset, const vrk::Vector4& colour,
                                      float radius, float duration) {
  if (!(radius > 0.0f) || creature == nullptr) return;
  for (AttachedLight& slot : attached_) {
    if (slot.flash.light->GetIntensity() > 0.0f) continue;
    slot.creature = creature->GetWeakRef();
    slot.offset = offset;
    slot.flash.remaining = duration;
    LightUp(slot.flash, AttachedPosition(*creature, offset), colour, radius);
    return;
  }
}

vrk::Vector3 ImpactEffectManager::GetAttachedLightPosition(int slot) const {
  return attached_[slot].flash.light->GetPosition();
}

void ImpactEffectManager::UpdateLights(float dt) {
  for (FlashLight& flash : flashes_) {
    if (!flash.lit) continue;
    flash.remaining -= dt;
    if (flash.remaining <= 0.0f) PutOut(flash);
  }
  // Six units of movement before a followed light is moved: moving one
  // costs a new place in the cells' light sets.
  constexpr float kMoveSquared = 36.0f;
  for (AttachedLight& slot : attached_) {
    if (!(slot.flash.light->GetIntensity() > 0.0f)) continue;
    if (slot.flash.remaining > 0.0f) {
      slot.flash.remaining -= dt;
      if (slot.flash.remaining <= 0.0f) {
        TurnOff(slot);
        continue;
      }
    }
    const vrk::Creature* creature = slot.creature.Get<vrk::Creature>();
    if (creature == nullptr) {
      TurnOff(slot);
      continue;
    }
    const vrk::Vector3 to = AttachedPosition(*creature, slot.offset);
    const vrk::Vector3& from = slot.flash.light->GetPosition();
    const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
    if (dx * dx + dy * dy + dz * dz <= kMoveSquared) continue;
    vrk::CellGroupManager* cells = vrk::CellGroupManager::Get();
    if (cells != nullptr && slot.flash.lit) cells->RemoveDynamicLight(slot.flash.light.Get());
    slot.flash.light->SetPosition(to);
    slot.flash.light->RefreshBounds();
    if (cells != nullptr && slot.flash.lit) cells->AddDynamicLight(slot.flash.light.Get());
  }
}

// ---- decals ----

void ImpactEffectManager::AddModelDecal(const vrk::Vector3& position, const vrk::Vector3& normal,
                                        const DecalRecord& record, const vrk::RecordExtent& extent) {
  if (vrk::CheckedText(console::Ptr32<const char>::FromRaw(record.texture), extent, "decal") != nullptr) {
    AddSmallTextureDecal(position, normal, record, extent);
    return;
  }
  const char* name = vrk::CheckedText(console::Ptr32<const char>::FromRaw(record.model), extent, "decal");
  if (name == nullptr || name[0] == 0) return;
  vrk::Model* model = vrk::ModelManager::GetModel(vrk::Symbol(name));
  if (model == nullptr) return;
  ModelDecal& decal = decals_[decalCursor_];
  vrk::Matrix::FromDirection(decal.matrix, normal);
  decal.matrix.m[3][0] = position.x + normal.x;
  decal.matrix.m[3][1] = position.y + normal.y;
  decal.matrix.m[3][2] = position.z + normal.z;
  decal.matrix.m[3][3] = 1.0f;
  ReleaseDecal(decal);
  decal.model = model;
  if (vrk::RenderModel* render = model->GetRenderModel()) decal.instance = vrk::CreateRenderInstance(render);
  decalCursor_ = (decalCursor_ + 1) % kModelDecals;
}

void ImpactEffectManager::ReleaseDecal(ModelDecal& decal) {
  if (decal.instance != nullptr) decal.instance->Release();
  decal.instance = nullptr;
  decal.model = nullptr;
}

// ---- tracers ----

void ImpactEffectManager::AddTracer(const TracerRecord& record, const vrk::RecordExtent& extent,
                                    const vrk::Vector3& start, const vrk::Vector3& end) {
  if (!(record.speed > 0.0f)) return;
  const vrk::Creature* camera = vrk::GetActiveCameraCreature();
  if (camera != nullptr) {
    const vrk::Vector4& eye = camera->GetPosition();
    const float toStart = DistanceSquared(start, eye), toEnd = DistanceSquared(end, eye);
    if (toStart < kTracerNearSquared || toEnd < kTracerNearSquared) return;
    if (toStart > kTracerFarSquared && toEnd > kTracerFarSquared) return;
    const float* forward = camera->GetMatrixOrDefault().m[0];
    const float dotStart =
        forward[0] * (start.x - eye.x) + forward[1] * (start.y - eye.y) + forward[2] * (start.z - eye.z);
    const float dotEnd = forward[0] * (end.x - eye.x) + forward[1] * (end.y - eye.y) + forward[2] * (end.z - eye.z);
    if (dotStart < 0.0f && dotEnd < 0.0f) return;
  }
  const vrk::Vector3 span(end.x - start.x, end.y - start.y, end.z - start.z);
  const float length = std::sqrt(span.x * span.x + span.y * span.y + span.z * span.z);
  if (!(length >= 1.0f)) return;
  Tracer& tracer = tracers_.Push();
  tracer.start = start;
  tracer.span = span;
  const float streak = record.streakLength / length;
  tracer.streak = vrk::Vector3(span.x * streak, span.y * streak, span.z * streak);
  tracer.streakTime = record.streakLength / record.speed;
  tracer.width = record.width;
  tracer.travelTime = length / record.speed;
  tracer.elapsed = 0.0f;
  tracer.rearColour = PackTracerColour(record.rearColour);
  tracer.frontColour = PackTracerColour(record.frontColour);
  tracer.blend = TracerBlendMode(record.blend);
  tracer.orientation = record.orientation == 1 ? 1 : 0;
  const char* texture =
      vrk::CheckedText(console::Ptr32<const char>::FromRaw(record.texture), extent, "tracer");
  vrk::PixmapManager* pixmaps = vrk::PixmapManager::Get();
  tracer.texture = texture != nullptr && texture[0] != 0 && pixmaps != nullptr ? pixmaps->GetTexture(texture) : nullptr;
}

uint32_t ImpactEffectManager::BuildTracerQuads(const vrk::Pixmap* texture, int32_t blend, const vrk::Vector3& eye,
                                               const vrk::Vector3& forward, TracerVertex* out, uint32_t max) {
  uint32_t quads = 0;
  for (uint32_t i = 0; i < tracers_.GetCount() && quads < max; ++i) {
    const Tracer& tracer = tracers_.At(i);
    if (tracer.blend != blend || tracer.texture.Get() != texture) continue;
    if (BuildTracerQuad(tracer, eye, forward, texture != nullptr, out + 4 * quads)) ++quads;
  }
  return quads;
}

void ImpactEffectManager::UpdateTracers(float dt) {
  for (uint32_t i = 0; i < tracers_.GetCount(); ++i) tracers_.At(i).Advance(dt);
  tracers_.RemoveFinished();
}
