// The records of travelling effects and projectiles: the first byte picks
// the kind (0: a behaviour effect variant list {pointer, count}); then a
// symbol list and the record's body. A list that passes its checks is used:
// a set is built over it and fired between points, from a creature node
// and over its shape, then updated until its shots end.
#include <cstring>

#include "foundation/RefObject.h"
#include "foundation/SymbolManager.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "game/objects/BehaviorFxSet.h"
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

}  // namespace

VX_FUZZ_TARGET(projectile_records) {
  if (size == 0) return;
  console::test::RunOnEe([&] {
    vrk::SymbolManager::Create();
    CreateStreamManager();
    vrk::CreateTuneDataType();
    {
      fuzz::BodyInput body(data + 1, size - 1);
      vrk::RefPtr<vrk::RefObject> record = vrk::GetTuneDataType()->Read(body.Input(), vrk::Symbol("projectile_record"));
      if (record) UseEffectList(*static_cast<vrk::TuneData*>(record.Get()));
    }
    vrk::DestroyTuneDataType();
    DestroyStreamManager();
    vrk::SymbolManager::Release();
  });
}
