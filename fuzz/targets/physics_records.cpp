// The records of things that fly: the first byte picks the surface table
// ("gamesurfacedatabase", 0), a "gamesurface" override (1), mover
// parameters (2) or a squib class record (3); then a symbol list and the
// record's body. A record that passes its checks is used: every surface
// kind and key selected and its names read, the override's names read, a
// mover built, stepped, pushed and put in contact, a squib's names and
// lists read and its falloff computed.
#include <cstring>

#include "foundation/RefObject.h"
#include "foundation/SymbolManager.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "game/objects/GameSurfaces.h"
#include "game/objects/Movers.h"
#include "game/objects/Squib.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "support/EeRunner.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

volatile size_t g_sink = 0;

void ReadNames(const game::SoundNameList& names, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (const char* n = names.get()[i].get()) g_sink = g_sink + std::strlen(n);
  }
}

void ReadEffects(const console::Ptr32<const vrk::EffectRecord>& records, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (const char* n = records.get()[i].name.get()) g_sink = g_sink + std::strlen(n);
  }
}

void SelectEverything() {
  for (int surface = -1; surface <= 36; ++surface) {
    for (int32_t key : {0, 1, 4, 7, -1}) {
      if (const game::ImpactSelection* s = game::SurfaceEffects::StartImpactEffects(surface, key)) {
        if (s->effect) ReadEffects(s->effect->effects, s->effect->effectCount);
        if (s->sound) ReadNames(s->sound->sounds, s->sound->soundCount);
      }
      if (const game::ContactSelection* s = game::SurfaceEffects::StartContactEffects(surface, key)) {
        if (s->effect) ReadEffects(s->effect->effects, s->effect->effectCount);
        if (s->sound) ReadNames(s->sound->sounds, s->sound->soundCount);
      }
    }
  }
}

void UseMover(const game::MoverParameters& p) {
  game::RigidBodyMover mover(nullptr, p, nullptr, false);
  mover.Start();
  for (int i = 0; i < 3; ++i) mover.Step(1.0f / 60.0f, vrk::Vector3(), vrk::Vector3(), true, false);
  mover.ApplyImpulse(vrk::Vector3(0, 0, 1e6f), vrk::Vector3(10, 0, 0), nullptr, false);
  game::MoverContact contact{};
  contact.normal = vrk::Vector3(0, 0, -1);
  game::MoverContacts contacts;
  contacts.pose = mover.GetMatrix();
  contacts.contacts = &contact;
  contacts.count = 1;
  mover.ProcessContacts(contacts);
  mover.Step(1.0f / 60.0f, vrk::Vector3(), vrk::Vector3(), true, false);
}

void UseSquib(const game::SquibClassRecord& r) {
  for (const console::Ptr32<const char>& name : {r.sound, r.cameraShake, r.decal.texture}) {
    if (name.get() != nullptr) g_sink = g_sink + std::strlen(name.get());
  }
  for (int32_t i = 0; i < r.debrisCount; ++i) {
    if (const char* n = r.debris.get()[i].className.get()) g_sink = g_sink + std::strlen(n);
  }
  ReadEffects(r.timedEffects, r.timedEffectCount);
  for (float d : {0.0f, r.radius * 0.5f, r.radius}) {
    volatile float f = game::SquibFalloff(r.maximumDamage, r.minimumDamage, r.radius, d);
    (void)f;
  }
}

void Use(uint8_t pick, vrk::TuneData& record) {
  const vrk::RecordExtent extent(&record);
  if (pick == 0) {
    GameSurfaceDatabase::Create();
    SelectEverything();
    GameSurfaceDatabase::Destroy();
  } else if (pick == 1) {
    const auto* sounds = vrk::CheckedRecord<game::SurfaceOverride>(record.GetData(), extent, "fuzz");
    if (sounds == nullptr || !game::CheckSurfaceSounds(sounds->sounds, extent, "fuzz")) return;
    for (const game::SurfaceSoundEntry& e : sounds->sounds) {
      for (int32_t i = 0; i < e.contactCount; ++i) ReadNames(e.contacts.get()[i].sounds, e.contacts.get()[i].soundCount);
      for (int32_t i = 0; i < e.impactCount; ++i) ReadNames(e.impacts.get()[i].sounds, e.impacts.get()[i].soundCount);
    }
  } else if (pick == 2) {
    if (const game::MoverParameters* p = game::CheckMoverParameters(record.GetData(), extent, "fuzz")) UseMover(*p);
  } else if (const game::SquibClassRecord* r = game::CheckSquibClassRecord(record.GetData(), extent, "fuzz")) {
    UseSquib(*r);
  }
}

}  // namespace

VX_FUZZ_TARGET(physics_records) {
  if (size == 0) return;
  const uint8_t pick = data[0] % 4;
  fuzz::ReadTuneRecordOnEe(data + 1, size - 1, pick == 0 ? GameSurfaceDatabase::kTuneName : "physics_record",
                           [&](vrk::TuneData& record) { Use(pick, record); });
}
