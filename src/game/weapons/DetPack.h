// The detonation pack (weapon 105): the attack button throws a charge that
// stays where it lands, the alternate attack plays the detonator and sets
// off every charge the player has out. A record field caps the charges one
// weapon may have out. The hand holding the detonator is moved between
// three poses by keyed path tracks: no charge out, charges out, reloading.
#pragma once
#include <cstdint>

#include "game/core/WeaponRecord.h"
#include "game/player/WeaponAction.h"
#include "game/weapons/Weapon.h"

namespace vrk {
struct PathTrackPayload;
}

namespace game {

// The pose sets of the detonation pack's sub-record: the weapon side at 20,
// the detonator at 60. A set is an int32 track id (negative: none) and three
// 12-byte pose entries {int32 track parameter, pointer to keys, int32 key
// count}; a key is {int32 key word, float x, y, z}.
namespace DetpackRecordOffset {
inline constexpr uint32_t kRecord = 436;  // the weapon record's slot
inline constexpr uint32_t kSize = 100;
inline constexpr uint32_t kThrowSpeed = 12;
inline constexpr uint32_t kWeaponPoses = 20;
inline constexpr uint32_t kDetonatorPoses = 60;
inline constexpr uint32_t kPoseEntrySize = 12;
inline constexpr uint32_t kKeySize = 16;
}  // namespace DetpackRecordOffset

// The keyed path track of the pose (0, 1 or 2) of the set at `setOffset` of
// the sub-record; false without a sub-record, a track id or keys.
bool ReadDetpackPose(const WeaponRecordView& sub, uint32_t setOffset, int32_t mode, vrk::PathTrackPayload& track);
// Sends the first-person model the keyed path track of the pose (0, 1 or
// 2) of the set at `setOffset` of the sub-record; nothing without a model,
// a sub-record, a track id or keys.
void SendDetpackPose(vrk::Creature* model, const WeaponRecordView& sub, uint32_t setOffset, int32_t mode);

class DetPack : public Weapon {
 public:
  static constexpr int32_t kId = 105;
  DetPack(const WeaponRecord& record, PlayerData* playerData, const PlayerTune* playerTune, vrk::Creature* owner);

  // The base upkeep, then charges that are gone leave the player's list.
  void UpdateOwned(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune) override;
  void UpdateSelected(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec) override;
  // A revived player's old charges disappear.
  void OnOwnerRevived() override;

  // Sends the weapon-side pose and remembers it.
  void SendPose(int32_t mode);

  // The pose sub-record (record 436), or empty.
  WeaponRecordView poseSet;
  int32_t poseMode = -1;
  uint8_t slotLit = 0;

 private:
  void UpdatePoses(PlayerData& pd);
  void UpdateSlot(PlayerData& pd);
  void Throw(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec,
             const ShotAim& aim, const vrk::Vector4& muzzle);
  void SpawnCharge(PlayerData& pd, vrk::Creature* owner, const WeaponRecord& rec, const ShotAim& aim,
                   const vrk::Vector4& muzzle);
  void Detonate(PlayerData& pd, vrk::Creature* owner, const PlayerTune* tune, const WeaponRecord& rec);
};

// The detonation (action type 2): the detonator animation plays, at its
// end every charge out goes off, and the action stays for record 364
// seconds, refusing every other action meanwhile.
class DetonateAction : public WeaponAction {
 public:
  // A null record ends the action at once.
  DetonateAction(vrk::Creature* owner, PlayerData* pd, const PlayerTune* tune, const WeaponRecord& record);
  ~DetonateAction() override;
  void Update() override;
  bool Allows(int32_t type) override;
  bool OnLayerFinished(const vrk::Symbol& name, int32_t layer) override;

  // The detonator pose (no mode is kept).
  void SendPose(int32_t mode);

  float timeLeft = 0.0f;
  uint8_t started = 0;
  uint8_t animPlaying = 0;
  WeaponRecord record;
};

// Every charge of the player's list that still exists is told to go off;
// the list is emptied. With one told and a first-person model, the
// detonation sound and detonator pose 1.
void DetonateAll(DetonateAction& action);

}  // namespace game
