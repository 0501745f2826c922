// Placed proximity mines ("proxmine"): armed, the mine waits until its
// sensor finds a creature that may set it off (or it is told to), counts
// its delay down and explodes into its explosion class. It can be shot
// down (health and armour class); an ElectroMagnetic hit disarms it.
//
// Class record: the mine record (MineComponent.h). Saved state: health,
// state and countdown, so a disarmed mine stays disarmed.
#pragma once
#include <cstdint>

#include "foundation/WeakRef.h"
#include "game/objects/AttachmentFollower.h"
#include "game/objects/MineComponent.h"
#include "game/objects/UsePrompt.h"
#include "kit/ObjDup/DOHandle.h"
#include "world/creatures/Behavior.h"
#include "world/regions/ResourceRef.h"

namespace game {

// The placing code's record: the creature that placed the mine (its host),
// where the mine sits on it (the attachment's parent, when set, is the
// host) and the networked mine object it drives (0: none).
struct MinePlacement : public vrk::BehaviorParameters {
  vrk::Creature* host = nullptr;
  AttachmentRecord attachment;
  uint32_t networkHandle = 0;
};

class ProxMine : public vrk::Behavior {
 public:
  enum State : int32_t { kArmed = 0, kCountingDown = 1, kExploded = 2, kDisarmed = 3 };
  // Collision category bits: placed mines drop 0x40, every mine drops 0x8
  // (it blocks no sight line) and takes 0x100000.
  static constexpr uint32_t kPlacedClearBits = 0x40;
  static constexpr uint32_t kClearBits = 0x8;
  static constexpr uint32_t kSetBits = 0x100000;

  ~ProxMine() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  void Shutdown() override;
  void SaveState(vrk::StateWriter& writer) override;

  int32_t GetState() const { return state_; }
  uint32_t GetNetworkHandle() const { return doHandle_; }
  float GetHealth() const { return health_; }
  float GetCountdown() const { return countdown_; }
  const MineComponent* GetComponent() const { return component_; }

 private:
  void Update(float dt);
  void Damage(int32_t type, float amount);
  void Disarm();
  void Explode();
  void EndOfTick();
  void Show(bool shown);
  void AdjustCollision(bool placed);
  bool AnswerQuery(const vrk::CreatureMessage& message);
  // The networked mine: bound and told of the placement; each end gives
  // the handle back to the pool.
  void PublishPlacement(const MinePlacement& placement);
  void ReturnNetworkMine();

  const MineParams* params_ = nullptr;
  float health_ = 0.0f;
  UsePrompt prompt_;
  int32_t state_ = kArmed;
  float countdown_ = 0.0f;
  MineSensor sensor_;
  MineComponent* component_ = nullptr;
  // Keeps a mine placed on a host on it; null without an attachment.
  AttachmentFollower* follower_ = nullptr;
  bool shown_ = true;
  vrk::WeakRef host_;
  vrk::WeakRef designated_;
  bool triggerRequested_ = false;
  Kit::DOHandle doHandle_ = 0;  // the DOMine, 0: none
};

vrk::Behavior* ProxMineFactory(vrk::Creature* owner);

}  // namespace game
