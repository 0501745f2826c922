// The weapons an AI creature carries: creatures of their own, made from the
// class's weapon section (one ranged weapon in hand or on the back, a second
// ranged weapon and a grenade kept out of the world until used), attached
// to bones of the owner's skeleton. The set creates, draws, sheathes, hides
// and shows them, keeps them in step with the owner's animation, chooses
// the one to use against a target, and gets rid of them when the owner dies
// or goes.
#pragma once
#include <cfloat>
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {
class Creature;
}

namespace sp {

// A weapon's role.
enum WeaponVariant : int32_t {
  kPrimaryRanged = 1,
  kPrimaryRangedAlt = 2,
  kSecondaryRanged = 3,
  kSecondaryRangedAlt = 4,
  kGrenadeVariant = 6,
};
// Every weapon of the set is in the ranged slot.
inline constexpr int32_t kRangedSlot = 2;

// One weapon of the class's weapon section (84 bytes).
struct WeaponDescriptor {
  console::Ptr32<const char> className;  // none: no weapon
  int32_t holsteredNode;                 // negative: no weapon
  int32_t drawnNode;
  float minimumRange;
  float maximumRange;
  int32_t settings20;
  int32_t settings24;
  float friendlyFireSkip;  // probability of skipping the friendly-fire test
  float grenadeThreshold;
  float grenadeProbability;
  int32_t maximumShots;  // 0: no limit
  float reuseDelay;
  int32_t further[4];
  int32_t keepWhenReplaced;  // 0: hidden when another replaces it
  int32_t motionWord;
  float motionVector[3];
};
static_assert(sizeof(WeaponDescriptor) == 84);

// The weapon section: a word, then the descriptors of variants 1, 3 and 6.
struct WeaponSection {
  int32_t word;
  WeaponDescriptor descriptors[3];
};
static_assert(sizeof(WeaponSection) == 256);

// What the grenade-use record says per target state (the words at 4, 20
// and 36).
struct GrenadeUseRecord {
  int32_t words[12];
};

class AIWeaponSet : public vrk::CategoryAllocated<AIWeaponSet> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;

  struct Entry {
    vrk::WeakRef weapon;
    int32_t slot = kRangedSlot;
    int32_t variant = 0;
    int32_t drawnNode = 0;
    int32_t holsteredNode = 0;
    float minimumRangeSquared = 0.0f;
    float maximumRangeSquared = 0.0f;
    float friendlyFireSkip = 0.0f;
    float grenadeThreshold = 0.0f;
    float grenadeProbability = 0.0f;
    int32_t maximumShots = 0;
    float reuseDelay = 0.0f;
    float idleTime = 1.7e38f;
    int32_t further[4] = {0, 0, 0, 0};
    int32_t keepWhenReplaced = 0;
    int32_t settings[2] = {0, 0};
  };

  // The section is read within extent (descriptor names are checked).
  AIWeaponSet(vrk::Creature* owner, const WeaponSection* section, const vrk::RecordExtent& extent);
  ~AIWeaponSet();
  AIWeaponSet(const AIWeaponSet&) = delete;
  AIWeaponSet& operator=(const AIWeaponSet&) = delete;

  void CreateWeapons();
  int32_t Draw(int32_t slot);
  int32_t Sheathe(int32_t slot);
  // 0 no change, 1 another weapon, 2 a weapon's other mode.
  int32_t ChooseWeapon(const vrk::Vector3& targetPosition, vrk::Creature* target, bool lineOfFire,
                       int32_t shotsFired, const GrenadeUseRecord* grenadeUse, bool force, float dt,
                       float interval, float grenadeUrge);
  void ApplyPendingSwitch();

  vrk::Creature* FindWeapon(int32_t slot) const;
  vrk::Creature* CurrentWeapon() const;
  vrk::Creature* PrimaryWeapon() const;
  bool HasDrawn(int32_t slot) const;  // a negative slot: any
  bool HasWeapon(int32_t slot) const;
  int32_t DrawnSlot() const;
  int32_t CurrentVariant() const { return currentVariant_; }
  const WeaponDescriptor* CurrentDescriptor() const { return currentDescriptor_; }
  const Entry* CurrentEntry() const { return current_ >= 0 ? &entries_[current_] : nullptr; }

  void SetWeaponHidden(vrk::Creature* weapon, bool hidden);
  void HideAll();
  void ShowDrawn();
  void Appear();
  void Vanish();
  void SetProcessing(bool on);
  void Follow();
  void Settle();
  void DestroyWeapons();
  void KillWeapons();
  // The item names of the weapons that can be dropped; whether any was.
  bool DropWeapons(vrk::Array<vrk::Symbol>& items);

  int32_t GetWeaponCount() const { return entries_.GetCount(); }
  const Entry& GetEntry(int32_t i) const { return entries_[i]; }
  bool IsCreated() const { return created_ != 0; }
  bool IsDropped() const { return dropped_ != 0; }

 private:
  void AddWeapon(const WeaponDescriptor& descriptor, int32_t variant, bool inWorld);
  void Constrain(vrk::Creature* weapon, int32_t node);
  void RecomputeCurrentEntry();
  int32_t FindEntry(int32_t slot, bool currentVariantOnly) const;
  const WeaponDescriptor* DescriptorOf(int32_t variant) const;
  float Score(Entry& entry, float d2, vrk::Creature* target, const vrk::Vector3& targetPosition, bool lineOfFire,
              int32_t shotsFired, const GrenadeUseRecord* grenadeUse, float interval, float grenadeUrge);
  bool DestroyAll(bool kill);

  vrk::Creature* owner_;
  uint32_t ownerFlags_ = 0;
  uint8_t created_ = 0;
  uint8_t dropped_ = 0;
  int32_t drawnSlot_ = 0;
  int32_t currentVariant_ = 0;
  int32_t pending_ = -1;  // index of the entry the last choice picked
  vrk::Array<Entry> entries_{vrk::kMemAI};
  const WeaponSection* section_;
  vrk::RecordExtent extent_;
  const WeaponDescriptor* currentDescriptor_ = nullptr;
  int32_t current_ = -1;  // index of the drawn slot's current-variant entry
  float sinceSwitch_ = 0.0f;
  float sinceChoice_ = 0.0f;
};

}  // namespace sp
