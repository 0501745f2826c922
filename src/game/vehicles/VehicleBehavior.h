// The main behaviour of every drivable vehicle ("vehicle"): cars, tanks,
// walkers, mounts and gun emplacements. It binds itself to its DOVehicle
// and one seat DO per seat, creates the seats, and owns health, damage
// stages and destruction (a wreck spawned once, on the update after health
// reached 0), entering and leaving, the use prompt and the motion effects.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Matrix.h"
#include "foundation/WeakRef.h"
#include "game/objects/UsePrompt.h"
#include "game/vehicles/VehicleInterface.h"
#include "game/vehicles/VehicleRecords.h"
#include "game/objects/NetObjects.h"
#include "world/creatures/Behavior.h"

class CreatureBlockingVolume;

namespace vrk {
class EffectInstance;
class SoundInst;
}  // namespace vrk

namespace game {

class VehicleMotionEffects;
class VehicleSeat;

// Engine message 1, sent after set-up: the vehicle's blocking volume is
// placed again where the vehicle now is.
inline constexpr uint32_t kPlaceBlockingVolumeId = 1;
// Game message 0x70074 {int32}: the blocking volume in (non-zero) or out.
struct BlockingVolumeSwitch {
  static constexpr uint32_t kId = 0x70074;
  static constexpr int32_t kMode = 0;
  int32_t on = 0;
};
// Engine message 0x3000B (no payload): the physics of the vehicle starts;
// the driver seat's drive body is woken.
inline constexpr uint32_t kStartPhysicsId = 0x3000B;

// Game message 0x70058: answered (handled) by a tank, asked by the drive
// controllers before they run into a creature.
inline constexpr uint32_t kTankQueryId = 0x70058;

// Game message 0xA0002: the vehicle's team byte.
struct VehicleTeamQuery {
  static constexpr uint32_t kId = 0xA0002;
  static constexpr int32_t kMode = 0;
  int32_t team = -1;  // answer
};

// Engine-side query 0xA0000: the aiming transforms of the seats another
// station's players occupy (turret-view seats left out), appended while
// there is room.
struct OccupantPositionQuery {
  static constexpr uint32_t kId = 0xA0000;
  static constexpr int32_t kMode = 0;
  static constexpr int32_t kCapacity = 8;
  vrk::Matrix transforms[kCapacity];
  int32_t count = 0;
};

class VehicleBehavior : public vrk::Behavior, public VehicleInterface {
 public:
  static constexpr int32_t kIgnoredDamageType = 7;
  static constexpr float kFatal = 3.4028235e38f;
  static constexpr float kCrashFraction = 0.02f;
  // UI data store values published while the local player drives.
  static constexpr uint32_t kHudValueFirst = 0x452;
  static constexpr uint32_t kHudValueLast = 0x455;
  // Logical buttons: leave, and the two of the forced-exit combination.
  static constexpr int32_t kLeaveButton = 0x64;
  static constexpr int32_t kComboFirst = 0x6F;
  static constexpr int32_t kComboSecond = 0x70;
  // The creature's hostile mark (second flag word).
  static constexpr uint32_t kHostileBit = 1u << 2;

  ~VehicleBehavior() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  void Shutdown() override;
  void SaveState(vrk::StateWriter& writer) override;

  // VehicleInterface
  vrk::Creature* GetCreature() const override { return GetOwner(); }
  const float* GetHealth() const override { return &health_; }
  vrk::Vector3 GetVelocity() const override;
  void ApplyCrashDamage() override;
  DOVehicle* GetDOVehicle() const override;

  void ApplyDamage(float amount);
  // True when health rose.
  bool Heal(float amount);
  // The local player leaves its seat (forced: the two-button combination).
  void Leave(bool forced);
  // The local player is asked into seat (its seat change was accepted).
  void SeatLocalPlayer(int8_t seat);

  const VehicleClassRecord* GetRecord() const { return record_; }
  float GetMaximumHealth() const { return maximumHealth_; }
  bool IsDestroyed() const { return record_ != nullptr && health_ <= 0.0f; }
  bool IsWreckPending() const { return wreckPending_ != 0; }
  int32_t GetWreckCount() const { return wreckCount_; }
  // The current damage stage's index, -1 for none.
  int32_t GetStage() const { return stage_; }
  int32_t GetSeatCount() const { return static_cast<int32_t>(seats_.size()); }
  VehicleSeat* GetSeat(int32_t i) const { return i >= 0 && i < GetSeatCount() ? seats_[i] : nullptr; }
  int8_t GetLocalSeat() const { return localSeat_; }
  Kit::DOHandle GetDOHandle() const { return doHandle_; }
  VehicleMotionEffects* GetMotionEffects() const { return motion_; }
  const UsePrompt& GetUsePrompt() const { return prompt_; }
  // The vehicle's obstacle for travellers' paths (made on the DO's master).
  const CreatureBlockingVolume* GetBlockingVolume() const { return blocking_; }

 private:
  void CreateSeats();
  void SetCollisionWords();
  VehicleSeat* CreateDriverSeat(Kit::DOHandle seatDO, const vrk::RecordExtent& extent);
  void Update(float dt);
  void ReconcileHealth();
  void MarkHostile();
  void DriverInput();
  void EndOfTick(float dt);
  bool Damage(const vrk::CreatureMessage& message);
  void SelectStage();
  void StopStage();
  void OnDestroyed();
  void SpawnWreck();
  bool Enter(const vrk::CreatureMessage& message);
  bool AnswerUsePrompt(const vrk::CreatureMessage& message);
  bool RequestSeat(const vrk::CreatureMessage& message);
  bool ExitRoomFree() const;
  void DeleteOwnDOs();
  bool IsDriverSeatInUse() const;
  bool ButtonDown(int32_t button) const;
  bool AnswerItemKind(const vrk::CreatureMessage& message);
  bool AnswerOccupantPositions(const vrk::CreatureMessage& message);
  void PlayContact(const vrk::CreatureMessage& message);
  void CreateBlockingVolume();
  void SwitchBlockingVolume(bool on);
  bool StartPhysics();
  void MoveAttachedExtras();
  void WarnAhead(float dt);

  const VehicleClassRecord* record_ = nullptr;
  std::vector<VehicleSeat*> seats_;
  int8_t localSeat_ = -1;
  vrk::WeakRef occupant_;
  uint32_t occupantWord_ = 0;
  UsePrompt prompt_;
  float health_ = 0.0f;
  float maximumHealth_ = 0.0f;
  float extra_[2] = {0.0f, 0.0f};  // set by 0x7007A
  int32_t stage_ = -1;
  vrk::WeakRef stageEffect_;
  vrk::SoundInst* stageSound_ = nullptr;
  vrk::SoundInst* burningSound_ = nullptr;
  uint8_t burning_ = 0;
  uint8_t wreckPending_ = 0;
  uint8_t noWreck_ = 0;
  int32_t wreckCount_ = 0;
  VehicleMotionEffects* motion_ = nullptr;
  CreatureBlockingVolume* blocking_ = nullptr;
  Kit::DOHandle doHandle_ = 0;
  bool ownsDOs_ = false;  // published for a placed vehicle: deleted with it
  Kit::DOHandle lastAttacker_ = 0;
  uint32_t type_ = 0;
  vrk::Vector3 previousPosition_;
  float lastStep_ = 0.0f;
  vrk::Vector3 warnFrom_;
  float warnTimer_ = 0.0f;
  bool buttonsHeld_[3] = {false, false, false};
};

vrk::Behavior* VehicleBehaviorFactory(vrk::Creature* owner);

}  // namespace game
