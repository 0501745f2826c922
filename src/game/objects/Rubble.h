// Rubble ("rubble"): a short-lived piece of debris that tumbles with a rigid
// body, settles, loses its collision and is deleted a second later. At most
// 15 pieces tumble at once: the 16th and later delete themselves at once.
//
// Class record (24 bytes; pointers are EE addresses inside the record):
// friction, restitution, spin jitter, impact sounds {pointer, count}, effect
// name. A record that does not fit is reported and the piece deletes
// itself.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/WeakRef.h"
#include "game/objects/Movers.h"
#include "world/creatures/Behavior.h"

namespace game {

struct RubbleTune {
  float friction;
  float restitution;
  float spinJitter;
  console::Ptr32<const MoverImpactSound> impactSounds;
  int32_t impactSoundCount;
  console::Ptr32<const char> effect;
};
static_assert(sizeof(RubbleTune) == 24);

const RubbleTune* CheckRubbleTune(const void* record, const vrk::RecordExtent& extent, const char* reader);

class Rubble : public vrk::Behavior {
 public:
  enum State : int32_t { kTumbling = 0, kLeaving = 2 };
  static constexpr int32_t kMaxPieces = 16;
  static constexpr float kMaxAge = 6.0f;
  static constexpr float kSettleTime = 3.0f;
  static constexpr float kLeaveTime = 1.0f;
  static constexpr float kBrakeTime = 0.1f;

  ~Rubble() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  void Shutdown() override;

  void Update(float dt);

  State GetState() const { return state_; }
  RigidBodyMover* GetMover() const { return mover_; }

  static int32_t GetLiveCount();
  static int32_t GetPeakCount();
  // With rubble disabled every new piece deletes itself.
  static void SetDisabled(bool disabled);

 private:
  void Leave();
  bool counted_ = false;
  const RubbleTune* tune_ = nullptr;
  State state_ = kTumbling;
  MoverParameters parameters_{};
  RigidBodyMover* mover_ = nullptr;
  float age_ = 0.0f;
  float settled_ = 0.0f;
  float sinceContact_ = 0.0f;
  float leaving_ = 0.0f;
  bool touched_ = false;
  vrk::WeakRef effect_;
};

vrk::Behavior* RubbleFactory(vrk::Creature* owner);

}  // namespace game
