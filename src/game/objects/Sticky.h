// What lets thrown and fired objects cling to what they hit.
//
// Sticky ("sticky", made by the barb and grenade code through its factory):
// the behaviour of an object that has stuck to a host creature. It rides on
// the host through the attachment follower; when the host goes away it
// either drops as debris (a collision sphere and a rigid-body mover) or is
// deleted. Record (72 bytes): drop-as-debris flag, mover parameters (60),
// debris sphere radius, stick sound name. Saved state: visible, attached.
//
// StickyPayload: the sticky payload of a missile. It keeps an effect on
// the missile and, every pulse period (the first at once), hurts and pushes
// every target near it, most at the centre and least at the radius.
// Parameters (28 bytes): radius, damage at the centre and at the edge, push
// at the centre and at the edge, pulse period, effect name. The push is
// applied at the target's centre, a world point, as the movers read it.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "game/objects/AttachmentFollower.h"
#include "game/objects/Movers.h"
#include "game/objects/ProjectilePayload.h"
#include "world/creatures/Behavior.h"
#include "world/regions/LevelRecordChecks.h"
#include "world/regions/ResourceRef.h"

namespace vrk {
class CollisionModel;
}

namespace game {

class GameCallback;

struct StickyTune {
  int32_t dropAsDebris;
  MoverParameters mover;
  float debrisRadius;
  console::Ptr32<const char> stickSound;
};
static_assert(sizeof(StickyTune) == 72);

const StickyTune* CheckStickyTune(const void* record, const vrk::RecordExtent& extent, const char* reader);

// What the barb or grenade code hands a new sticky: the record with where
// it may reach, which the sticky holds while it lives (a record that fails
// CheckStickyTune is not used: the sticky then vanishes when its host goes).
struct StickyParams : public vrk::BehaviorParameters {
  AttachmentRecord attachment;
  const StickyTune* record = nullptr;
  vrk::RecordExtent extent;
  vrk::Creature* host = nullptr;
};

class Sticky : public vrk::Behavior {
 public:
  static constexpr uint32_t kClearedCategory = 0x40;
  static constexpr uint32_t kDebrisCategory = 0x100042;
  static constexpr uint32_t kDebrisMask = 0x40;

  ~Sticky() override;
  vrk::String GetTypeName() const override;  // "sticky"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  void Shutdown() override;
  void SaveState(vrk::StateWriter& writer) override;

  bool IsVisible() const { return visible_; }
  bool IsAttached() const { return attached_; }
  Mover* GetMover() const { return mover_; }

 private:
  void EndOfTick();
  void Drop();
  void Show(bool visible);
  vrk::Creature* LiveHost() const;

  AttachmentFollower follower_;
  const StickyTune* record_ = nullptr;
  vrk::RecordExtent recordExtent_;  // holds the record
  bool visible_ = true;
  vrk::WeakRef host_;
  Mover* mover_ = nullptr;
  vrk::CollisionModel* debris_ = nullptr;
  bool attached_ = false;
};

vrk::Behavior* StickyFactory(vrk::Creature* owner);

// A child sticky behaviour on the creature (not its main behaviour) that
// keeps it on the host at the attachment; the caller owns and dispatches
// to it. The record is checked against the extent of the class record it
// lies in; one that does not fit is reported and the sticky then only
// vanishes with its host. Null when the creature is missing.
vrk::Behavior* AddStickyChild(vrk::Creature* creature, const AttachmentRecord& attachment, const void* record,
                              const vrk::RecordExtent& extent, vrk::Creature* host);

struct StickyPayloadParams {
  float radius;
  float centreDamage;
  float edgeDamage;
  float centrePush;
  float edgePush;
  float period;
  console::Ptr32<const char> effect;
};
static_assert(sizeof(StickyPayloadParams) == 28);

const StickyPayloadParams* CheckStickyPayloadParams(const void* record, const vrk::RecordExtent& extent,
                                                    const char* reader);

class StickyPayload : public ProjectilePayload {
 public:
  static constexpr int32_t kDamageType = 3;
  static constexpr float kPushScale = 1000.0f;
  static constexpr int kBlastGroup = 3;
  static constexpr int kTeamGroup = 18;
  // Targets one pulse reaches at most.
  static constexpr int kMaxTargets = 64;

  // Starts the effect on the missile; params must have been checked.
  StickyPayload(vrk::Creature* missile, const StickyPayloadParams& params, bool includePlayer, vrk::Creature* target);
  ~StickyPayload() override;

  void Update(float dt) override;

 private:
  void Pulse();
  void Hit(vrk::Creature* target);

  vrk::Creature* missile_;
  const StickyPayloadParams& params_;
  bool includePlayer_;
  vrk::WeakRef target_;
  float timer_ = 0.0f;
  vrk::WeakRef effect_;
  GameCallback* callback_ = nullptr;
};

}  // namespace game
