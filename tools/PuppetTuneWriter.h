// Writer of the puppet descriptor (492 bytes; layout in
// game/puppet/PuppetTune.h): the aim offsets (176, 180), the turn
// animation rates (220, 224), the weapon list (228: count, pointer to
// {weapon id, model name, animation name} entries), the storm switch (324:
// on- and off-placements, pointer to loop placements, count), the slow-time
// attachments (404: pointer, count), the chain (412: pointer to effect
// variants, count, aim effect name), the hack beam (236: pointer to the
// light {colour[3], radius}, effect name), the team tint (244: pointer to
// its 44-byte record) and the arc (468: shortest and longest
// duration, beam effect type, hit effect, strike sound, loop sound). Lists
// and names follow the record.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/BehaviorFxWriter.h"
#include "tools/CreatureAttachmentWriter.h"
#include "tools/ObjectTuneWriter.h"
#include "tools/TuneDataWriter.h"

namespace tools {

struct PuppetPlacementDef {
  std::string effect;
  std::array<float, 3> offset{0.0f, 0.0f, 0.0f};
  std::array<float, 3> direction{0.0f, 0.0f, 1.0f};
  int32_t node = 0;
};

struct PuppetWeaponDef {
  int32_t weaponId = 0;
  std::string model;
  std::string animation;
};

// One bone of the aim driver: node id, weight and Euler limits (radians).
struct PuppetAimBoneDef {
  int32_t node = 0;
  float weight = 1.0f;
  std::array<float, 3> minimum{-1.0f, -1.0f, -1.0f};
  std::array<float, 3> maximum{1.0f, 1.0f, 1.0f};
};
// The aim driver (60, a pointer of our own).
struct PuppetAimDef {
  int32_t layer = 4;
  int32_t priority = 4;
  float blendRate = 4.0f;
  std::vector<PuppetAimBoneDef> bones;
};

struct PuppetTuneDef {
  float aimPitchOffset = 0.0f;
  float aimYawOffset = 0.0f;
  float maxTurnRate = 2.0f;
  float unitTurnRate = 3.0f;
  std::vector<PuppetWeaponDef> weapons;
  PuppetPlacementDef stormOn;
  PuppetPlacementDef stormOff;
  std::vector<PuppetPlacementDef> stormLoops;
  std::vector<CreatureAttachmentDef> slowTrails;
  std::vector<BehaviorFxDescDef> chainVariants;
  std::string chainAimEffect;
  float arcShortest = 0.2f;
  float arcLongest = 0.4f;
  std::string arcBeamEffect;
  std::string arcHitEffect;
  std::string arcStrikeSound;
  std::string arcLoopSound;
  // The hack beam (236): its effect and its light (colour, radius), if any.
  std::string hackBeamEffect;
  std::optional<std::array<float, 4>> hackBeamLight;
  // The body's team tint (244, a pointer of our own), if any.
  std::optional<TeamTintDefinition> tint;
  // The upper body's aim driver, if any.
  std::optional<PuppetAimDef> aim;
};

// The size of the descriptor record.
inline constexpr uint32_t kPuppetTuneSize = 492;

TuneRecord PuppetTuneRecord(const PuppetTuneDef& def);

}  // namespace tools
