// The records of deployables and things that stick: the first byte picks
// deploy parameters (0), a riot wall descriptor (1), a spread bomb class
// record (2), a sticky record (3) or sticky payload parameters (4); then a
// symbol list and the record's body. A record that passes its check has
// its names, colour items and flash blocks read, and the mover records a
// wall or a sticky carries are built and stepped.
#include <cstring>

#include "foundation/RefObject.h"
#include "foundation/SymbolManager.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/TuneRecordInput.h"
#include "game/objects/DeployHelper.h"
#include "game/objects/Movers.h"
#include "game/objects/RiotWall.h"
#include "game/objects/SpreadBomb.h"
#include "game/objects/Sticky.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "support/EeRunner.h"
#include "world/regions/LevelRecordChecks.h"

namespace {

volatile size_t g_sink = 0;

void Read(const console::Ptr32<const char>& name) {
  if (name.get() != nullptr) g_sink = g_sink + std::strlen(name.get());
}

void ReadFlash(const console::Ptr32<const game::SquibFlash>& flash) {
  if (flash.get() != nullptr) g_sink = g_sink + (flash.get()->duration > 0.0f);
}

void UseDeploy(const game::DeployParams& p) {
  for (int32_t i = 0; i < p.colourItemCount; ++i) g_sink = g_sink + p.colourItems.get()[i];
  for (const auto* n : {&p.sparkEffect, &p.deploySound, &p.deployedSound, &p.destroyedSound, &p.deployEffect,
                        &p.destroyedEffect})
    Read(*n);
  for (const auto* f : {&p.deployFlash, &p.deployedFlash, &p.destroyedFlash}) ReadFlash(*f);
}

void UseMover(const game::MoverParameters& p) {
  for (int32_t i = 0; i < p.impactSoundCount; ++i) Read(p.impactSounds.get()[i].sound);
  game::RigidBodyMover mover(nullptr, p, nullptr, false);
  mover.Start();
  mover.Step(1.0f / 60.0f, vrk::Vector3(), vrk::Vector3(), true, false);
}

void Use(uint8_t pick, vrk::TuneData& record) {
  const vrk::RecordExtent extent(&record);
  const void* data = record.GetData();
  switch (pick) {
    case 0:
      if (const game::DeployParams* p = game::CheckDeployParams(data, extent, "fuzz")) UseDeploy(*p);
      break;
    case 1:
      if (const game::RiotWallTune* t = game::CheckRiotWallTune(data, extent, "fuzz")) {
        UseDeploy(t->deploy);
        UseMover(t->physics);
      }
      break;
    case 2:
      if (const game::SpreadBombTune* t = game::CheckSpreadBombTune(data, extent, "fuzz")) Read(t->loopSound);
      break;
    case 3:
      if (const game::StickyTune* t = game::CheckStickyTune(data, extent, "fuzz")) {
        Read(t->stickSound);
        UseMover(t->mover);
      }
      break;
    default:
      if (const game::StickyPayloadParams* p = game::CheckStickyPayloadParams(data, extent, "fuzz")) Read(p->effect);
      break;
  }
}

}  // namespace

VX_FUZZ_TARGET(deployable_tune) {
  if (size == 0) return;
  fuzz::ReadTuneRecordOnEe(data + 1, size - 1, "deployable", [&](vrk::TuneData& record) { Use(data[0] % 5, record); });
}
