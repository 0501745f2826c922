// The gun as a visible object ("gun"): a weapon lying in the world or
// carried by someone. It plays its holster and draw animations, falls to
// the ground when dropped, turns its collision off while held, and answers
// questions about its weapon (its record, the blast radius of its
// projectile). GunModel is the hold protocol and the animations that the
// accessory shares.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "world/creatures/Behavior.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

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

}  // namespace game
