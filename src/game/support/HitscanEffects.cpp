// The effects around a hitscan shot: where the muzzle sits, what it shows
// and sounds, what the hit's surface shows, and the spread of a gun's aim.
#include <cmath>
#include <cstring>

#include "collision/Collideable.h"
#include "console/core/Wire.h"
#include "collision/CollisionModel.h"
#include "foundation/Matrix.h"
#include "foundation/Random.h"
#include "foundation/Symbol.h"
#include "game/objects/GameSurfaces.h"
#include "game/support/HitscanShot.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureEffects.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureModel.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

namespace {

constexpr float kPi = 3.14159265358979f;

float Random01() { return vrk::RandomFloat(0.0f, 1.0f); }

// Whether the point lies ahead of the active camera creature (no camera:
// nothing is in view).
bool IsInFrontOfCamera(const vrk::Vector3& point) {
  const vrk::Creature* camera = vrk::GetActiveCameraCreature();
  if (camera == nullptr) return false;
  const vrk::Vector4& eye = camera->GetPosition();
  const float* forward = camera->GetMatrixOrDefault().m[0];
  return forward[0] * (point.x - eye.x) + forward[1] * (point.y - eye.y) + forward[2] * (point.z - eye.z) > 0.0f;
}

// The record's oriented effect at the muzzle: heading and elevation from
// the shot direction, then turned by pi/2 minus its first angle and by its
// second.
void StartOrientedMuzzleEffect(const WeaponEffectsRecord& effects, const vrk::RecordExtent& extent,
                               const vrk::Vector3& muzzle, const vrk::Vector3& direction, vrk::Creature* creature) {
  const char* name =
      vrk::CheckedText(console::Ptr32<const char>::FromRaw(effects.orientedEffect), extent, "weapon effects");
  if (name == nullptr || name[0] == 0 || !IsInFrontOfCamera(muzzle)) return;
  const float heading = std::atan2(direction.y, direction.x);
  const float elevation = std::atan2(direction.z, std::sqrt(direction.x * direction.x + direction.y * direction.y));
  const vrk::Vector3 angles(effects.angles[1], kPi * 0.5f - effects.angles[0] - elevation, heading);
  vrk::StartEffectWithParams(vrk::Symbol(name), muzzle, angles, creature != nullptr ? creature->GetCell() : nullptr);
}

// The decal part of an impact effect element: its seven words from byte 24.
DecalRecord DecalOf(const ImpactEffectElement& element) {
  DecalRecord decal{};
  decal.model = element.unread[0];
  decal.texture = element.unread[1];
  decal.blend = static_cast<int32_t>(element.unread[2]);
  decal.secondTexture = element.unread[3];
  decal.secondBlend = static_cast<int32_t>(element.unread[4]);
  std::memcpy(&decal.scale, &element.unread[5], sizeof(float));
  std::memcpy(&decal.rollRange, &element.unread[6], sizeof(float));
  return decal;
}

}  // namespace

void ReadWeaponEffects(const uint8_t* p, WeaponEffectsRecord& effects) {
  using console::wire::GetF32;
  using console::wire::GetU32;
  effects.orientedEffect = GetU32(p + 0);
  effects.angles[0] = GetF32(p + 4);
  effects.angles[1] = GetF32(p + 8);
  effects.effectList = GetU32(p + 12);
  effects.effectCount = static_cast<int32_t>(GetU32(p + 16));
  effects.sound = GetU32(p + 20);
  effects.reserved = GetU32(p + 24);
  float* flash = &effects.flash.colour[0];
  for (uint32_t i = 0; i < 6; ++i) flash[i] = GetF32(p + 28 + 4 * i);
  effects.reserved2[0] = GetU32(p + 52);
  effects.reserved2[1] = GetU32(p + 56);
  TracerRecord& t = effects.tracer;
  t.speed = GetF32(p + 60);
  t.width = GetF32(p + 64);
  t.streakLength = GetF32(p + 68);
  t.texture = GetU32(p + 72);
  t.orientation = static_cast<int32_t>(GetU32(p + 76));
  for (uint32_t i = 0; i < 4; ++i) t.rearColour[i] = GetF32(p + 80 + 4 * i);
  for (uint32_t i = 0; i < 4; ++i) t.frontColour[i] = GetF32(p + 96 + 4 * i);
  t.blend = static_cast<int32_t>(GetU32(p + 112));
}

// ---- attach points ----

void EffectAttachPoint::InitAtPosition(const vrk::Vector3& at) {
  Clear();
  point = at;
}

void EffectAttachPoint::InitAtMarker(vrk::Creature* on, int32_t markerId) {
  Clear();
  if (on == nullptr || vrk::GetModelSetInst(on) == nullptr) return;
  kind = kMarker;
  creature = on;
  marker = markerId;
}

void EffectAttachPoint::InitAtNode(vrk::Creature* on, int32_t nodeId, const vrk::Vector3& nodeOffset) {
  Clear();
  if (on == nullptr || vrk::GetModelSetInst(on) == nullptr) return;
  kind = kNode;
  creature = on;
  node = nodeId;
  offset = nodeOffset;
}

void EffectAttachPoint::SetNode(vrk::Creature* on, int32_t nodeId, const vrk::Vector3& nodeOffset) {
  if (kind != kNode || creature != on) return;
  node = nodeId;
  offset = nodeOffset;
}

vrk::Vector3 EffectAttachPoint::Resolve() const {
  if (kind == kMarker && creature != nullptr) {
    vrk::ModelSetInst::Marker found;
    const vrk::ModelSetInst* set = vrk::GetModelSetInst(creature);
    if (set != nullptr && set->GetMarkerTransform(marker, found)) return found.position;
    const vrk::Vector4& at = creature->GetPosition();
    return vrk::Vector3(at.x, at.y, at.z);
  }
  if (kind == kNode && creature != nullptr) {
    vrk::Matrix frame;
    creature->GetNodeMatrix(frame, node);
    vrk::Vector3 turned;
    vrk::Matrix::RotateVector(turned, frame, offset);
    return vrk::Vector3(turned.x + frame.m[3][0], turned.y + frame.m[3][1], turned.z + frame.m[3][2]);
  }
  return point;
}

// ---- spread ----

void ApplySpread(vrk::Matrix& matrix, float spread) {
  if (spread == 0.0f) return;
  const float roll = -kPi + Random01() * 2.0f * kPi;
  const float tilt = Random01() * spread;
  const float* f = matrix.m[0];
  const float* s = matrix.m[1];
  const float* u = matrix.m[2];
  // The roll turns the side and up axes about the forward axis; the tilt
  // then leans the forward axis towards the rolled up axis.
  const float cr = std::cos(roll), sr = std::sin(roll), ct = std::cos(tilt), st = std::sin(tilt);
  vrk::Vector3 forward;
  float* out = &forward.x;
  for (int i = 0; i < 3; ++i) out[i] = f[i] * ct + (u[i] * cr - s[i] * sr) * st;
  const vrk::Vector3 at(matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]);
  vrk::Matrix::FromDirection(matrix, forward);
  matrix.m[3][0] = at.x;
  matrix.m[3][1] = at.y;
  matrix.m[3][2] = at.z;
}

bool ModelHasCollisionFlag(const char* name, const vrk::Creature* creature) {
  if (name == nullptr || creature == nullptr) return false;
  const vrk::CreatureFactory* factory = creature->GetFactory();
  const vrk::CollisionModel* model = factory != nullptr ? factory->GetCollisionModel() : nullptr;
  const vrk::CollisionPartProperties* properties = model != nullptr ? model->GetProperties() : nullptr;
  const vrk::KeywordSetData* keys = properties != nullptr ? properties->GetKeywordSet().GetData() : nullptr;
  return keys != nullptr && keys->Find(vrk::Symbol(name)) != nullptr;
}

// ---- muzzle and impact ----

void HitscanShots::PlayMuzzleEffects(ImpactEffectManager& manager, const WeaponEffectsRecord& effects,
                                     const vrk::RecordExtent& extent, const EffectAttachPoint& muzzle,
                                     const vrk::Vector3& direction, const vrk::Vector3& angles, uint32_t flags,
                                     const vrk::Vector3& end) {
  const vrk::Vector3 at = muzzle.Resolve();
  if ((flags & kMuzzleEffects) != 0) {
    StartOrientedMuzzleEffect(effects, extent, at, direction, muzzle.creature);
    StartMuzzleEffectList(effects, extent, muzzle, direction, end);
    manager.AddFlashLightAtOffset(at, angles, effects.flash);
  }
  if ((flags & kMuzzleSound) != 0) {
    const char* name = vrk::CheckedText(console::Ptr32<const char>::FromRaw(effects.sound), extent, "weapon effects");
    manager.PlaySoundWithHandle(name, at, nullptr);
  }
}

int32_t HitscanShots::StartMuzzleEffectList(const WeaponEffectsRecord& effects, const vrk::RecordExtent& extent,
                                            const EffectAttachPoint& muzzle, const vrk::Vector3& direction,
                                            const vrk::Vector3& end) {
  constexpr const char* kReader = "weapon effects";
  const auto list = console::Ptr32<const console::Ptr32<const char>>::FromRaw(effects.effectList);
  if (!vrk::ListFits(list, effects.effectCount, extent, kReader, "muzzle effect")) return 0;
  const vrk::Vector3 at = muzzle.Resolve();
  const float heading = std::atan2(direction.y, direction.x);
  const float elevation = std::atan2(direction.z, std::sqrt(direction.x * direction.x + direction.y * direction.y));
  const vrk::Vector3 onNode(kPi * 0.5f, 0.0f, 0.0f);
  int32_t started = 0;
  for (int32_t i = 0; i < effects.effectCount; ++i) {
    const char* name = vrk::CheckedText(list.get()[i], extent, kReader);
    if (name == nullptr || name[0] == 0) continue;
    const vrk::Symbol effect(name);
    if (muzzle.kind == EffectAttachPoint::kMarker && muzzle.creature != nullptr) {
      vrk::StartEffectAtMarker(effect, muzzle.creature, muzzle.marker);
    } else if (muzzle.kind == EffectAttachPoint::kNode && muzzle.creature != nullptr) {
      vrk::StartCreatureEffect(effect, muzzle.creature, muzzle.node, &muzzle.offset, &onNode, &end);
    } else if (IsInFrontOfCamera(at)) {
      vrk::StartEffectWithParams(effect, at, vrk::Vector3(0.0f, -elevation, heading),
                                 muzzle.creature != nullptr ? muzzle.creature->GetCell() : nullptr);
    } else {
      continue;
    }
    ++started;
  }
  return started;
}

void HitscanShots::PlayShotImpact(ImpactEffectManager& manager, const vrk::Vector3& point, const vrk::Vector3& normal,
                                  const vrk::Vector3& direction, vrk::Creature* shooter, int surface, bool decal,
                                  int32_t impactKind) {
  const ImpactSelection* selection = SurfaceEffects::StartImpactEffects(surface, impactKind);
  if (selection == nullptr) return;
  SurfaceEffects::PlayImpactAt(selection, point, direction, shooter, true);
  if (decal && selection->effect != nullptr)
    manager.AddModelDecal(point, normal, DecalOf(*selection->effect), SurfaceEffects::Extent());
}

void HitscanShots::AddImpactDecal(ImpactEffectManager& manager, const ImpactEffectElement& element,
                                  const vrk::RecordExtent& extent, const vrk::Vector3& point,
                                  const vrk::Vector3& normal) {
  if (element.decalTexture.raw() == 0 && element.decalReference == 0) return;
  manager.AddModelDecal(point, normal, DecalOf(element), extent);
}

}  // namespace game
