// Writers of the class records of herf barbs, ice-pick barbs, placed
// proximity mines and the zapping mine payload (layouts in
// game/objects/HerfBarb.h, IcePickBarb.h and MineComponent.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/BehaviorFxWriter.h"
#include "tools/ObjectTuneWriter.h"
#include "tools/TuneBlockBuilder.h"
#include "tools/TuneDataWriter.h"

namespace tools {

struct AreaZapperDefinition {
  float amount = 10.0f;
  int32_t type = 1;
  float electroMagneticAmount = 0.0f;
  float radius = 100.0f;
  float interval = 1.0f;
};

// A barb's child sticky vanishes with its host rather than dropping as debris.
inline StickyDefinition NonDebrisSticky() {
  StickyDefinition sticky;
  sticky.dropAsDebris = false;
  return sticky;
}

struct HerfBarbDefinition {
  float lifetime = 5.0f;
  std::string idleEffect;
  std::string blastSquib;
  AreaZapperDefinition zapper;
  std::vector<BehaviorFxDescDef> arcs;
  int32_t notifyHost = 0;
  int32_t dieOnHostIdentity = 0;
  StickyDefinition sticky = NonDebrisSticky();  // the child sticky's record
};
TuneRecord HerfBarbRecord(const HerfBarbDefinition& def);

struct IcePickBarbDefinition {
  std::string idleEffect;
  std::string debrisClass;
  std::string promptText;
  StickyDefinition sticky = NonDebrisSticky();  // the child sticky's record
};
TuneRecord IcePickBarbRecord(const IcePickBarbDefinition& def);

struct LightBlinkerDefinition {
  float firstDelay = 0.5f;
  float onMinimum = 0.1f;
  float onMaximum = 0.2f;
  float offMinimum = 1.0f;
  float offMaximum = 1.5f;
  std::string onEffect;
  std::string offEffect;
  std::string onSound;
  std::string offSound;
};

struct MineDefinition {
  float health = 20.0f;
  int32_t armourClass = 0;
  int32_t friendly = 0;
  float triggerRadius = 50.0f;
  std::string explosionClass;
  std::string promptText;
  std::string armingSound;
  float countdown = 0.5f;
  std::string disarmEffect;
  std::string disarmSound;
  std::string warningSound;
  std::string warningEffect;
  float warningFadeTime = 1.0f;
  LightBlinkerDefinition blinker;
};
TuneRecord MineRecord(const MineDefinition& def);

struct MinePayloadDefinition {
  AreaZapperDefinition zapper;
  std::vector<BehaviorFxDescDef> arcs;
};
TuneRecord MinePayloadRecord(const MinePayloadDefinition& def);

}  // namespace tools
