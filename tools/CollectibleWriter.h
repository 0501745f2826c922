// Writer of the collectibles' records. The placement's parameters hold the
// common collectible tune at the kind's offset (ammunition +8, weapon +4):
// pickup radius, no-player-query word, six unread words, the prompt's text
// id, the child body's 60-byte mover parameters and an optional pickup
// model name (100 bytes). The class data holds what the pickup gives
// (ammunition type and amount, or the weapon id) followed by the feedback:
// two unread words, then pickup sounds, refusal sounds and effects, each a
// pointer to a table of name pointers and its count.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/MoverWriter.h"
#include "tools/TuneDataWriter.h"

namespace tools {

struct CollectibleTuneDef {
  float radius = 4.0f;
  int32_t noPlayerQuery = 0;
  std::string promptText;
  MoverParametersDef body;
  std::string pickupModel;
};

struct CollectibleFeedbackDef {
  std::vector<std::string> pickupSounds;
  std::vector<std::string> refusalSounds;
  std::vector<std::string> effects;
};

inline constexpr uint32_t kAmmoCollectibleTuneOffset = 8;
inline constexpr uint32_t kWeaponCollectibleTuneOffset = 4;

// The parameters of a placed collectible whose tune lies at tuneOffset.
TuneRecord CollectibleParametersRecord(const CollectibleTuneDef& def, uint32_t tuneOffset);
// The class data of "ammocollectible" and "weaponcollectible".
TuneRecord AmmoCollectibleClassRecord(int32_t ammunitionType, int32_t amount, const CollectibleFeedbackDef& feedback);
TuneRecord WeaponCollectibleClassRecord(int32_t weaponId, const CollectibleFeedbackDef& feedback);

}  // namespace tools
