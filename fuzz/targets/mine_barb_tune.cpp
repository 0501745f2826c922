// The class record of a herf barb (first byte 0), an ice-pick barb (1), a
// placed mine (2) or a mine payload (any other first byte), then a symbol
// list and the record's body. A record that reads is checked as the objects
// check it, and the names and arc variants of one that passes are walked.
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "game/objects/BehaviorFxSet.h"
#include "game/objects/HerfBarb.h"
#include "game/objects/IcePickBarb.h"
#include "game/objects/MineComponent.h"
#include "platform/TuneData.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

volatile size_t g_sink = 0;

void Read(const console::Ptr32<const char>& name) {
  if (name.raw() != 0) g_sink = g_sink + std::strlen(name.get());
}

void ReadArcs(const console::Ptr32<const game::BehaviorFxDesc>& arcs, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const game::BehaviorFxDesc& d = arcs.get()[i];
    for (int32_t b = 0; b < d.beamCount; ++b) Read(d.beams.get()[b]);
    Read(d.impactEffect);
  }
}

void UseHerfBarb(const void* data, const vrk::RecordExtent& extent) {
  if (const game::HerfBarbParams* p = game::CheckHerfBarbParams(data, extent, "fuzz")) {
    Read(p->idleEffect);
    Read(p->blastSquib);
    ReadArcs(p->arcs, p->arcCount);
  }
}

void UseIcePick(const void* data, const vrk::RecordExtent& extent) {
  if (const game::IcePickBarbParams* p = game::CheckIcePickBarbParams(data, extent, "fuzz")) {
    Read(p->idleEffect);
    Read(p->debrisClass);
    Read(p->promptText);
  }
}

void UseMine(const void* data, const vrk::RecordExtent& extent) {
  if (const game::MineParams* p = game::CheckMineParams(data, extent, "fuzz")) {
    for (const game::TuneName& n : {p->explosionClass, p->promptText, p->armingSound, p->disarmEffect,
                                    p->disarmSound, p->warningSound, p->warningEffect, p->blinker.onEffect,
                                    p->blinker.offEffect, p->blinker.onSound, p->blinker.offSound}) {
      Read(n);
    }
  }
}

void UsePayload(const void* data, const vrk::RecordExtent& extent) {
  if (const game::MinePayloadParams* p = game::CheckMinePayloadParams(data, extent, "fuzz")) {
    ReadArcs(p->arcs, p->arcCount);
  }
}

}  // namespace

VX_FUZZ_TARGET(mine_barb_tune) {
  if (size == 0) return;
  fuzz::ReadTuneRecordOnEe(data + 1, size - 1, "object", [&](vrk::TuneData& tune) {
    const vrk::RecordExtent extent(&tune);
    if (data[0] == 0) UseHerfBarb(tune.GetData(), extent);
    else if (data[0] == 1) UseIcePick(tune.GetData(), extent);
    else if (data[0] == 2) UseMine(tune.GetData(), extent);
    else UsePayload(tune.GetData(), extent);
  });
}
