// The spread bomb ("spreadbomb"): a timed charge placed on the ground or
// stuck to a creature. It plays a loop sound and an effect while its fuse
// burns, then goes off by spawning and detonating a squib class. Stuck to
// a creature it warns it, follows it and, in attachment kinds 3 and 4, goes
// off at the end of the tick in which that creature is lost. It goes off
// once: a fuse that runs out in the tick the host is lost explodes it a
// single time.
//
// Class record (4 bytes): the loop sound's name. Spawn parameters are made
// by code (SpreadBombSpawnParams). Saved state: fuse timer, gone-off flag.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/String.h"
#include "foundation/WeakRef.h"
#include "game/objects/AttachmentFollower.h"
#include "world/creatures/Behavior.h"
#include "world/regions/LevelRecordChecks.h"
#include "world/regions/ResourceRef.h"

namespace vrk {
class SoundInst;
}

namespace game {

class GameCallback;

struct SpreadBombTune {
  console::Ptr32<const char> loopSound;
};
static_assert(sizeof(SpreadBombTune) == 4);

const SpreadBombTune* CheckSpreadBombTune(const void* record, const vrk::RecordExtent& extent, const char* reader);

// What the placer hands the bomb; the bomb takes its own reference to the
// blast context.
struct SpreadBombSpawnParams : public vrk::BehaviorParameters {
  const char* effect = nullptr;
  const char* squibClass = nullptr;
  vrk::Creature* owner = nullptr;
  int32_t sourceId = 0;
  vrk::Creature* second = nullptr;
  const float* fuseTime = nullptr;  // null: the default
  AttachmentRecord attachment;
  vrk::Creature* target = nullptr;
  GameCallback* blastContext = nullptr;
};

// Where the HUD's bomb warning points: on, with the direction from the
// player to a bomb stuck on it in the player's frame (x right, y ahead),
// or off when that bomb is gone. The HUD lives above this library and

class SpreadBomb : public vrk::Behavior {
 public:
  static constexpr float kDefaultFuse = 2.0f;

  ~SpreadBomb() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  void Shutdown() override;
  void SaveState(vrk::StateWriter& writer) override;

  // Spawns and detonates the squib, deletes the bomb, tells a live host;
  // nothing once it has gone off.
  void Explode();

  float GetFuseTimer() const { return fuseTimer_; }
  float GetFuseTime() const { return fuseTime_; }
  bool HasExploded() const { return exploded_; }
  bool GoesOffWithHost() const { return goOffWithHost_; }

 private:
  void EndWarning();
  void EndOfTick();
  // The host when it still takes messages and is not going away.
  vrk::Creature* LiveHost() const;
  void Release();

  vrk::SoundInst* loopSound_ = nullptr;
  vrk::WeakRef effect_;
  vrk::WeakRef owner_;
  int32_t sourceId_ = 0;
  vrk::WeakRef second_;
  AttachmentFollower follower_;
  vrk::String squibClass_;
  float fuseTimer_ = 0.0f;
  float fuseTime_ = kDefaultFuse;
  bool goOffWithHost_ = false;
  vrk::WeakRef target_;
  GameCallback* blastContext_ = nullptr;
  bool exploded_ = false;
  bool warned_ = false;  // the player's HUD shows this bomb
};

vrk::Behavior* SpreadBombFactory(vrk::Creature* owner);

}  // namespace game
