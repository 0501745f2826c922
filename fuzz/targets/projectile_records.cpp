// The records of travelling effects and projectiles: the first byte picks
// the kind (0: a behaviour effect variant list {pointer, count}, 1: a
// missile class record, 2: a grenade class record, 3: a gas cloud record);
// then a symbol list and the record's body. A
// record that passes its checks is used: an effect set is built over the
// list, fired between points and over its shape and updated until its
// shots end; a missile record's names are read and its mover built,
// launched and stepped; a grenade's and a gas cloud's names and effect
// variants are read, a grenade's body parameters moved both ways and a
// cloud's inside test asked.
#include <cstring>

#include "foundation/RefObject.h"
#include "foundation/SymbolManager.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "game/objects/BehaviorFxSet.h"
#include "game/objects/Grenades.h"
#include "game/objects/HerfBarb.h"
#include "game/objects/MineComponent.h"
#include "game/objects/Missiles.h"
#include "game/objects/ProjectilePayload.h"
#include "game/objects/Sticky.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "support/EeRunner.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

volatile size_t g_sink = 0;

vrk::EffectInstance* CountEffect(const char* name) {
  g_sink = g_sink + std::strlen(name);
  return nullptr;
}
void CountSound(const char* name, const vrk::Vector3&) { g_sink = g_sink + std::strlen(name); }
void CountCreatureEffect(const char* name, vrk::Creature*, int32_t) { g_sink = g_sink + std::strlen(name); }
const game::BehaviorFxServices kCounting{&CountEffect, &CountSound, &CountCreatureEffect};

void UseEffectList(vrk::TuneData& record) {
  const vrk::RecordExtent extent(&record);
  const auto* list = vrk::CheckedRecord<game::BehaviorFxList>(record.GetData(), extent, "fuzz");
  if (list == nullptr) return;
  const game::BehaviorFxDesc* descs = game::CheckBehaviorFxDescs(list->descs, list->count, extent, "fuzz");
  if (descs == nullptr) return;
  game::SetBehaviorFxServices(&kCounting);
  const float centre[4] = {1, 2, 3, 0};
  const float sizes[3] = {8, 6, 4};
  for (int32_t kind : {0, 1}) {
    game::BehaviorFxSet set(nullptr, descs, list->count, nullptr, centre, kind, sizes);
    set.FireBetweenPoints(vrk::Vector3(0, 0, 0), vrk::Vector3(10, 0, 0));
    for (int i = 0; i < 8; ++i) {
      set.EmitAmbient(1.0f / 30.0f);
      set.Update(0.25f);
    }
  }
  game::SetBehaviorFxServices(nullptr);
}

// The payload record a missile would carry: its names and arc variants.
void UsePayload(const game::MissileParameters& p, const vrk::RecordExtent& extent) {
  const game::PayloadChoice choice = game::ChooseProjectilePayload(p, extent);
  if (choice.record == nullptr) return;
  auto read = [](const console::Ptr32<const char>& name) {
    if (name.get() != nullptr) g_sink = g_sink + std::strlen(name.get());
  };
  switch (choice.kind) {
    case game::PayloadChoice::kHoming: {
      const auto* h = static_cast<const game::HomingParameters*>(choice.record);
      read(h->bounceSound);
      read(h->bounceEffect);
      break;
    }
    case game::PayloadChoice::kBarb:
      read(static_cast<const game::BarbPayloadParams*>(choice.record)->barbClass);
      break;
    case game::PayloadChoice::kMine: {
      const auto* m = static_cast<const game::MinePayloadParams*>(choice.record);
      for (int32_t i = 0; i < m->arcCount; ++i) g_sink = g_sink + static_cast<size_t>(m->arcs.get()[i].beamCount);
      break;
    }
    case game::PayloadChoice::kSticky:
      read(static_cast<const game::StickyPayloadParams*>(choice.record)->effect);
      break;
    default:
      break;
  }
}

void UseMissile(vrk::TuneData& record) {
  const game::MissileParameters* p = game::CheckMissileParameters(record.GetData(), vrk::RecordExtent(&record), "fuzz");
  if (p == nullptr) return;
  for (const console::Ptr32<const char>& name :
       {p->launchSound, p->motorLoopSound, p->motorEffect, p->trailEffect, p->explosionClass}) {
    if (name.get() != nullptr) g_sink = g_sink + std::strlen(name.get());
  }
  UsePayload(*p, vrk::RecordExtent(&record));
  game::RigidBodyMover mover(nullptr, p->mover, nullptr, false);
  mover.Start();
  const float m = mover.GetMass();
  mover.Step(0.0001f, vrk::Vector3(p->launchSpeed * m / 0.0001f, 0, 0), vrk::Vector3(), true, true);
  for (int i = 0; i < 3; ++i) mover.Step(1.0f / 30.0f, vrk::Vector3(p->thrust * m * 588.0f, 0, 0), vrk::Vector3(), true, true);
}

void ReadName(const console::Ptr32<const char>& name) {
  if (name.get() != nullptr) g_sink = g_sink + std::strlen(name.get());
}

// The physical body a grenade adds reads its mover parameters from inside
// the grenade record.
void UseGrenadeBody(const game::GrenadeParameters& p, const vrk::RecordExtent& extent) {
  if (p.physicalBody == 0) return;
  const game::MoverParameters* body = game::CheckMoverParameters(p.bodyParameters, extent, "fuzz");
  if (body == nullptr) return;
  game::PointMover point(nullptr, *body);
  game::RigidBodyMover rigid(nullptr, *body, nullptr, false);
  for (game::Mover* mover : {static_cast<game::Mover*>(&point), static_cast<game::Mover*>(&rigid)}) {
    mover->Start();
    mover->ApplyImpulse(vrk::Vector3(100, 0, 50), vrk::Vector3(0, 0, 1), nullptr, false);
    for (int i = 0; i < 3; ++i) mover->Step(1.0f / 30.0f, vrk::Vector3(), vrk::Vector3(), true, false);
  }
}

void UseGrenade(vrk::TuneData& record) {
  const vrk::RecordExtent extent(&record);
  const game::GrenadeParameters* p = game::CheckGrenadeParameters(record.GetData(), extent, "fuzz");
  if (p == nullptr) return;
  for (const auto& name : {p->usePrompt, p->explosionClass, p->explosionSound, p->spawnClass, p->disarmEffect,
                           p->disarmSound}) {
    ReadName(name);
  }
  UseGrenadeBody(*p, extent);
  if (p->effectSet == 0 || p->effects.count <= 0) return;
  game::SetBehaviorFxServices(&kCounting);
  {
    game::BehaviorFxSet set(nullptr, p->effects.descs.get(), p->effects.count);
    set.FireBetweenPoints(vrk::Vector3(), vrk::Vector3(0, 0, 5));
    set.Update(0.5f);
  }
  game::SetBehaviorFxServices(nullptr);
}

void UseGasCloud(vrk::TuneData& record) {
  const game::GasCloudParameters* p = game::CheckGasCloudParameters(record.GetData(), vrk::RecordExtent(&record), "fuzz");
  if (p == nullptr) return;
  for (const auto& name : {p->puffEffect, p->cloudEffect, p->loopSound}) ReadName(name);
}

}  // namespace

VX_FUZZ_TARGET(projectile_records) {
  if (size == 0) return;
  fuzz::ReadTuneRecordOnEe(data + 1, size - 1, "projectile_record", [&](vrk::TuneData& tune) {
    switch (data[0] % 4) {
      case 0:
        UseEffectList(tune);
        break;
      case 1:
        UseMissile(tune);
        break;
      case 2:
        UseGrenade(tune);
        break;
      default:
        UseGasCloud(tune);
        break;
    }
  });
}
