// Herf barbs ("herfbarb"): a dart stuck in a surface or a creature (its
// host) that, for its lifetime, zaps one hostile creature near it at random
// every interval and draws an arc to it; when the time is up, or its host
// dies, it blows up (a squib class) and goes. HerfBarbFx is the barb's
// presentation: idle effect, arcs and the final blast.
//
// Class record (124 bytes; names are EE addresses inside the record):
// lifetime, idle effect, blast squib class, zapper parameters (20 bytes),
// (unused), arc variants {pointer, count}, notify-host flag, sticky record
// (72 bytes, for the child sticky behaviour), die-on-host-identity flag.
// Saved state: elapsed time and the zapper's countdown.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "game/objects/AreaZapper.h"
#include "game/objects/AttachmentFollower.h"
#include "game/objects/ProjectilePayload.h"
#include "kit/ObjDup/DOHandle.h"
#include "world/creatures/Behavior.h"
#include "world/regions/ResourceRef.h"

namespace game {

class BehaviorFxSet;
struct BehaviorFxDesc;

struct HerfBarbParams {
  float lifetime;
  console::Ptr32<const char> idleEffect;
  console::Ptr32<const char> blastSquib;
  AreaZapperParams zapper;
  uint32_t unused32;
  console::Ptr32<const BehaviorFxDesc> arcs;
  int32_t arcCount;
  int32_t notifyHost;  // non-zero: the host hears it was struck
  uint32_t sticky[18];
  int32_t dieOnHostIdentity;  // 1: a host identifying as 16-19 ends the barb
};
static_assert(sizeof(HerfBarbParams) == 124);

// The record, or null (reported) when it, a name or its arcs do not fit.
const HerfBarbParams* CheckHerfBarbParams(const void* record, const vrk::RecordExtent& extent, const char* reader);

// What the thrower hands the barb it births.
struct BarbCreationRecord : public vrk::BehaviorParameters {
  vrk::Creature* host = nullptr;  // what the dart struck, or null
  uint32_t networkHandle = 0;     // 0: the barb is local only
  int32_t sourceId = 0;
  vrk::Vector4 stuckDirection;  // the contact normal, negated
  AttachmentRecord attachment;  // where it sits on the host
};

// The record code handed to a behaviour it made, or null for none or for
// parameters read from a level.
template <class T>
const T* Made(const void* parameters, const vrk::RecordExtent& extent) {
  if (parameters == nullptr || extent.IsKnown()) return nullptr;
  return dynamic_cast<const T*>(static_cast<const vrk::BehaviorParameters*>(parameters));
}

struct MissileNetwork;

// The barb payload record: the class of the barb creature a dart plants.
struct BarbPayloadParams {
  console::Ptr32<const char> barbClass;
};
static_assert(sizeof(BarbPayloadParams) == 4);

const BarbPayloadParams* CheckBarbPayloadParams(const void* record, const vrk::RecordExtent& extent,
                                                const char* reader);

// The payload of a thrown barb dart: where the dart sticks it plants a barb
// of the record's class, on the struck creature or in the world. A barb
// lives as a networked herf-barb object; when the network game has none to
// give (or there is no network game) the dart leaves nothing behind.
class BarbPayload : public ProjectilePayload {
 public:
  BarbPayload(vrk::Creature* missile, const BarbPayloadParams& params, const MissileNetwork* network);
  void OnStick(vrk::Creature* struck, const MoverContact& contact) override;

 private:
  vrk::Creature* missile_;
  const BarbPayloadParams& params_;
  const MissileNetwork* network_;
};

class HerfBarbFx {
 public:
  HerfBarbFx(vrk::Creature* barb, const HerfBarbParams* params, int32_t sourceId);
  // Ends the idle effect.
  ~HerfBarbFx();
  HerfBarbFx(const HerfBarbFx&) = delete;
  HerfBarbFx& operator=(const HerfBarbFx&) = delete;

  void Update(float dt);
  // An arc from the barb to a live target.
  void Zap(vrk::Creature* target);
  // The blast squib along the barb's +z axis.
  void Blast();

  const BehaviorFxSet* GetArcs() const { return arcs_; }

 private:
  vrk::Creature* barb_;
  vrk::WeakRef target_;
  vrk::WeakRef idle_;
  BehaviorFxSet* arcs_;
  const HerfBarbParams* params_;
  int32_t sourceId_;
};

class HerfBarb : public vrk::Behavior {
 public:
  // Weapon kind the zapper's hits count for.
  static constexpr int32_t kWeaponKind = 5;

  ~HerfBarb() override;
  vrk::String GetTypeName() const override;  // "herfbarb"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  void Shutdown() override;
  void SaveState(vrk::StateWriter& writer) override;

  float GetElapsed() const { return elapsed_; }
  bool IsDead() const { return dead_; }
  const AreaZapper* GetZapper() const { return zapper_; }
  const HerfBarbFx* GetFx() const { return fx_; }
  vrk::Behavior* GetSticky() const { return sticky_.get(); }
  uint32_t GetNetworkHandle() const { return doHandle_; }

 private:
  void Update(float dt);
  bool HostEndsBarb();
  void Die();
  void ReturnNetworkBarb();

  const HerfBarbParams* params_ = nullptr;
  vrk::WeakRef host_;
  vrk::Vector4 stuckDirection_;
  AreaZapper* zapper_ = nullptr;
  float elapsed_ = 0.0f;
  bool hadHost_ = false;
  HerfBarbFx* fx_ = nullptr;
  // The child sticky that keeps the barb on its host.
  console::Ptr32<vrk::Behavior> sticky_;
  int32_t sourceId_ = 0;
  Kit::DOHandle doHandle_ = 0;  // the DOHerfBarb, 0: none
  // Set once it blew up: the blast is never repeated while the creature
  // waits for deletion.
  bool dead_ = false;
};

vrk::Behavior* HerfBarbFactory(vrk::Creature* owner);

}  // namespace game
