// The gun as a visible object ("gun"): a weapon lying in the world or
// carried by someone. It plays its holster and draw animations, falls to
// the ground when dropped, turns its collision off while held, and answers
// questions about its weapon (its record, the blast radius of its
// projectile). GunModel is the hold protocol and the animations that the
// accessory shares.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Vector.h"
#include "world/creatures/Behavior.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {
class NodeAnimController;
}

namespace game {

class RopeHandle;

// The free query (0x20001): the answer byte is the payload's second.
struct FreeQuery {
  static constexpr uint32_t kId = 0x20001;
  uint8_t reserved = 0;
  uint8_t free = 0;  // answer
};

// What a gun reads of its weapon record: the muzzle node (word 16), the
// projectile kind (word 20) and the projectile class name (word 180).
struct GunWeaponRecord {
  uint8_t before16[16];
  int32_t muzzleNode;
  int32_t projectileKind;
  uint8_t before180[180 - 24];
  console::Ptr32<const char> projectileClass;
};
static_assert(sizeof(GunWeaponRecord) == 184);

// The record at p when it and its class name lie in the extent; null
// (reported) otherwise.
const GunWeaponRecord* CheckGunWeaponRecord(const void* p, const vrk::RecordExtent& extent);

class GunModel : public vrk::Behavior {
 public:
  enum State : int32_t { kHolstered = 0, kDrawn = 1, kDropped = 4 };
  // Bits 7 and 8 of the creature's second flag word, cleared before every
  // animation the gun plays.
  static constexpr uint32_t kAnimationFlags = (1u << 7) | (1u << 8);
  // The animation event bit that reports ground contact.
  static constexpr uint32_t kGroundContact = 1u << 2;

  bool HandleMessage(const vrk::CreatureMessage& message) override;

  int32_t GetState() const { return state_; }
  bool IsFalling() const { return falling_; }
  vrk::Creature* GetHolder() const { return holder_; }

 protected:
  // Lying on the ground without collision of its own.
  void StartUp();
  void AnimationStep(float dt);

 private:
  void SetState(int32_t state, bool silent);
  void Drop();
  void Play(const char* animation);
  void Release();

  vrk::Creature* holder_ = nullptr;
  int32_t state_ = kDropped;
  bool falling_ = false;
};

class Gun : public GunModel {
 public:
  static constexpr int32_t kItemKind = 10;

  bool HandleMessage(const vrk::CreatureMessage& message) override;
  // The weapon record is the behaviour's parameters.
  void Initialise(const void* parameters) override;

  float GetBlastRadius() const { return blastRadius_; }
  float GetOuterRadius() const { return outerRadius_; }

 private:
  void WorkOutBlastRadius();

  const GunWeaponRecord* record_ = nullptr;
  float blastRadius_ = 0.0f;
  float outerRadius_ = 0.0f;
};

vrk::Behavior* GunFactory(vrk::Creature* owner);

// The render-animation ids that show the owner's clan; negative entries
// are skipped.
struct GunNodeList {
  console::Ptr32<const int32_t> ids;
  int32_t count = 0;
};
static_assert(sizeof(GunNodeList) == 8);

// The descriptor of the local player's gun model: its clan nodes, its
// layer entries (kept and walked, 44 bytes each) and the animation class
// of its node controller (null: none).
struct GunLayerEntry {
  uint8_t bytes[44];
};
static_assert(sizeof(GunLayerEntry) == 44);
struct GunForPlayerDescriptor {
  GunNodeList nodes;
  uint8_t reserved[16];
  console::Ptr32<const GunLayerEntry> layers;
  int32_t layerCount = 0;
  console::Ptr32<const char> animClass;
};
static_assert(sizeof(GunForPlayerDescriptor) == 36);

// The clan-tinted gun models: the payload colour on every part, the clan's
// colour (with the payload's alpha) on both channels of every clan node.
class ClanTintedGun : public vrk::Behavior {
 public:
  int32_t GetClan() const { return clan_; }
  const vrk::Vector4& GetClanTint() const { return clanTint_; }
  int32_t GetTintCount() const { return tints_; }

 protected:
  void Tint(const float (&colour)[4], const GunNodeList* nodes, const vrk::RecordExtent& extent);
  // An opaque white tint, sent to the object itself.
  void DefaultTint();
  // No collision of its own, lit.
  void StartUp();

  int32_t clan_ = -1;

 private:
  vrk::Vector4 clanTint_{1.0f, 1.0f, 1.0f, 1.0f};
  int32_t tints_ = 0;
};

// "gunforavatar": the gun on a networked avatar; the clan comes by message.
class GunForAvatar : public ClanTintedGun {
 public:
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;

 private:
  const int32_t* nodeIndex_ = nullptr;  // the descriptor's first word
};

// "gunforplayer": the gun in the local player's view; it follows the local
// owner's clan every frame.
class GunForPlayer : public ClanTintedGun {
 public:
  ~GunForPlayer() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  vrk::NodeAnimController* GetController() const { return controller_; }
  int32_t GetLayerCount() const { return layerCount_; }
  // The ropes its entries describe, on the top layer of the gun's skeleton
  // (null without entries).
  RopeHandle* GetRopes() const { return ropes_; }
  static constexpr int32_t kRopeLayer = 9;

 private:
  void Release();

  const GunForPlayerDescriptor* descriptor_ = nullptr;
  vrk::NodeAnimController* controller_ = nullptr;
  GunLayerEntry* layers_ = nullptr;
  int32_t layerCount_ = 0;
  RopeHandle* ropes_ = nullptr;
};

// The descriptor at p when it and its tables lie in the extent; null
// (reported) otherwise.
const GunForPlayerDescriptor* CheckGunForPlayerDescriptor(const void* p, const vrk::RecordExtent& extent);

vrk::Behavior* GunForAvatarFactory(vrk::Creature* owner);
vrk::Behavior* GunForPlayerFactory(vrk::Creature* owner);

}  // namespace game
