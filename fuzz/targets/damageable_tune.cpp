// The class record of breakable objects: a symbol list and the record's
// body. A record that reads is checked as the object checks it, and the
// damage states and debris entries of one that passes are walked.
#include <cstring>

#include "foundation/RefObject.h"
#include "foundation/SymbolManager.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "game/objects/Damageable.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "support/EeRunner.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

volatile size_t g_sink = 0;

void Read(const console::Ptr32<const char>& name) {
  if (name.raw() != 0) g_sink = g_sink + std::strlen(name.get());
}

void Use(vrk::TuneData& record) {
  const game::DamageableTune* t = game::CheckDamageableTune(record.GetData(), vrk::RecordExtent(&record), "fuzz");
  if (t == nullptr) return;
  Read(t->deathEffect);
  Read(t->deathSound);
  for (int32_t i = 0; i < t->stateCount; ++i) {
    Read(t->states.get()[i].effect);
    Read(t->states.get()[i].sound);
  }
  for (int32_t i = 0; i < t->debrisCount; ++i) Read(t->debris.get()[i].className);
}

}  // namespace

VX_FUZZ_TARGET(damageable_tune) {
  console::test::RunOnEe([&] {
    vrk::SymbolManager::Create();
    CreateStreamManager();
    vrk::CreateTuneDataType();
    {
      fuzz::BodyInput body(data, size);
      vrk::RefPtr<vrk::RefObject> record = vrk::GetTuneDataType()->Read(body.Input(), vrk::Symbol("object"));
      if (record) Use(*static_cast<vrk::TuneData*>(record.Get()));
    }
    vrk::DestroyTuneDataType();
    DestroyStreamManager();
    vrk::SymbolManager::Release();
  });
}
