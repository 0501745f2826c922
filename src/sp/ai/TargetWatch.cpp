#include "sp/ai/TargetWatch.h"

#include "anim/AnimLayerDriver.h"
#include "anim/AnimationInst.h"
#include "console/core/Wire.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/GameMessages.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIUtilities.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/ai/PerceptionSensor.h"
#include "sp/variants/SightTests.h"
#include "world/creatures/Creature.h"

namespace sp {

namespace {

constexpr int32_t kAimLayer = 8;
constexpr int32_t kAimLayerKind = 0x42;
constexpr int32_t kLookLayerMode2 = 2;

bool IsAlive(const vrk::Creature* c) {
  constexpr uint32_t kGone = vrk::Creature::kQueuedForDeletion | vrk::Creature::kOutOfWorld |
                             vrk::Creature::kUnbirthed;
  return c != nullptr && (c->GetStateWord() & kGone) == 0;
}

}  // namespace

void TargetWatch::Init(vrk::Creature* owner, int32_t side, PerceptionSensor* sensor, vrk::Creature* target) {
  owner_ = owner;
  side_ = side;
  sensor_ = sensor;
  SetTarget(target);
  checkTimer_ = 0.0f;
  scanTimer_ = FLT_MAX;
}

void TargetWatch::SetTarget(vrk::Creature* creature) {
  target_ = creature != nullptr ? creature->GetWeakRef() : vrk::WeakRef();
}

void TargetWatch::Update(float dt) {
  if (!IsAlive(GetTarget())) target_.Reset();
  checkTimer_ += dt;
  vrk::Creature* target = GetTarget();
  if (target != nullptr && checkTimer_ > kCheckInterval) {
    checkTimer_ = 0.0f;
    game::IdentifyQuery kind;
    game::SendGameMessage(target, kind);
    if (kind.identity == 32 || game::IsDamageTypeInRange16To19(kind.identity)) {
      target_.Reset();
    } else if (sensor_ != nullptr) {
      const PerceptionSensor::Entry* entry = sensor_->FindEntry(target->GetName());
      if (entry != nullptr && entry->visible == 0) target_.Reset();
    }
  }
  scanTimer_ += dt;
  if (scanTimer_ > (GetTarget() != nullptr ? kScanWithTarget : kScanWithout)) {
    scanTimer_ = 0.0f;
    Scan();
  }
}

void TargetWatch::Scan() {
  if (sensor_ == nullptr || owner_ == nullptr) return;
  vrk::Creature* best = nullptr;
  float bestDistance = 0.0f;
  for (const auto& [name, entry] : sensor_->Known()) {
    auto* creature = entry.creature.Get<vrk::Creature>();
    if (entry.visible == 0 || game::IsDamageTypeInRange16To19(entry.kind) || creature == nullptr) continue;
    if (!IsHostileSide(side_, entry.side)) continue;
    const float d = SquaredDistance(PositionOf(owner_), PositionOf(creature));
    if (best == nullptr || d < bestDistance) {
      best = creature;
      bestDistance = d;
    }
  }
  if (best != nullptr) SetTarget(best);
}

int32_t EnsureAimLayerDriver(vrk::AnimLayerDriver** slot, vrk::Creature* creature, AICore* core, bool wanted,
                             const uint8_t* layerTune) {
  bool allowed = wanted && slot != nullptr;
  if (allowed && core != nullptr) {
    const AIWeaponSet* set = core->weaponSet.get();
    const uint8_t* range = core->Section(2);
    allowed = set != nullptr && set->HasWeapon(kRangedSlot) && range != nullptr &&
              console::wire::GetI32(range + AIRangeOffset::kLookLayerMode) == kLookLayerMode2;
  }
  if (!allowed) return wanted ? 1 : 0;
  if (layerTune == nullptr || creature == nullptr) return 0;
  AimLayerTune tune;
  for (uint32_t i = 0; i < sizeof tune / 4; ++i) {
    reinterpret_cast<int32_t*>(&tune)[i] = console::wire::GetI32(layerTune + 4 * i);
  }
  if (tune.enable == 0) return 0;
  if (core != nullptr) core->SetLookMode(0), core->ClearLook();
  if (*slot == nullptr) {
    vrk::AnimationInst* animation = creature->GetSkeletonInstance();
    if (animation == nullptr) return 0;
    uint16_t nodes[4];
    const int32_t count = tune.nodeCount < 0 ? 0 : (tune.nodeCount > 4 ? 4 : tune.nodeCount);
    for (int32_t i = 0; i < count; ++i) nodes[i] = static_cast<uint16_t>(tune.nodes[i]);
    const int8_t priority = static_cast<int8_t>(tune.priority < -127 ? -127 : (tune.priority > 127 ? 127 : tune.priority));
    vrk::AnimLayerDriver* driver = vrk::AnimLayerDriver::Create(*animation, kAimLayer, priority, kAimLayerKind, nodes, count);
    if (driver == nullptr) return 0;
    for (int32_t i = 0; i < count; ++i) {
      driver->SetBoneLimits(nodes[i], 1.0f / static_cast<float>(count), vrk::Vector3(-1.2f, -1.2f, -1.2f),
                            vrk::Vector3(1.2f, 1.2f, 1.2f));
    }
    const int32_t ms = tune.blendMilliseconds > 0 && tune.blendMilliseconds < 10000 ? tune.blendMilliseconds : 200;
    driver->SetTransitionTime(static_cast<float>(ms) / 1000.0f);
    *slot = driver;
  }
  return 1;
}

}  // namespace sp
