// The weapon list ("gunammolist_net"): a table {pointer to the first record,
// int32 count} of 460-byte weapon records lying back to back. A record is
// read in place, field by field; its pointer fields (names and sub-records)
// are 32-bit slots, each checked against the blocks of the loaded list
// before use, and a slot that points elsewhere reads as none, with a report.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"

namespace vrk {
class TuneData;
}

namespace game {

namespace WeaponRecordOffset {
inline constexpr uint32_t kId = 0;
inline constexpr uint32_t kAmmoType = 4;
inline constexpr uint32_t kClipSize = 8;
inline constexpr uint32_t kPickupAmmo = 12;
inline constexpr uint32_t kTriggerHoldLimit = 16;
inline constexpr uint32_t kReloadTime = 20;
inline constexpr uint32_t kImpact = 24;  // 3 floats
inline constexpr uint32_t kDamage = 40;
inline constexpr uint32_t kUsable = 44;
inline constexpr uint32_t kHasZoom = 52;
inline constexpr uint32_t kZoomLevels = 60;  // pointer: 16-byte entries
inline constexpr uint32_t kZoomLevelCount = 64;
inline constexpr uint32_t kZoomTime = 68;
inline constexpr uint32_t kMuzzleNode = 72;
inline constexpr uint32_t kMuzzleOffset = 76;  // 3 floats
inline constexpr uint32_t kMaxLiveShots = 48;  // int32: negative for no limit
inline constexpr uint32_t kPrimaryKick = 88;
inline constexpr uint32_t kAlternateKick = 92;
inline constexpr uint32_t kYawSpread = 112;
inline constexpr uint32_t kPitchSpread = 116;
inline constexpr uint32_t kPrimaryRumble = 120;  // name
inline constexpr uint32_t kClassExactAim = 124;  // a weapon class's own shots aim exactly
inline constexpr uint32_t kExactAim = 128;
inline constexpr uint32_t kRocketClass = 132;  // name
inline constexpr uint32_t kClassSpawnClass = 132;  // name: a weapon class's thrown item or projectile
inline constexpr uint32_t kViewModelClass = 136;  // name
inline constexpr uint32_t kRecordWords = 140;     // 5 int32
inline constexpr uint32_t kEmptyClipClearsReady = 140;
inline constexpr uint32_t kInstantHitFlag = 144;
inline constexpr uint32_t kKind = 152;
inline constexpr uint32_t kLockOn = 156;
inline constexpr uint32_t kInstantHitParams = 160;  // 136 bytes
inline constexpr uint32_t kShotEffects = 172;       // pointer: names
inline constexpr uint32_t kShotEffectCount = 176;
inline constexpr uint32_t kLightFlash = 188;        // 24-byte block
inline constexpr uint32_t kTrailEffect = 220;       // block of the impact-effect manager
inline constexpr uint32_t kLockEffectBlock = 300;   // pointer: effect-slot block
// The charged shot: the light's block is record 300, the colour it reaches
// at full charge 304 (pointer: 3 floats); 308 and 312 the same for an
// alternate charge.
inline constexpr uint32_t kChargeLightColour = 304;
inline constexpr uint32_t kAltChargeLight = 308;
inline constexpr uint32_t kAltChargeLightColour = 312;
inline constexpr uint32_t kInstantHitParamsSize = 136;
inline constexpr uint32_t kAmmoPerShot = 348;
inline constexpr uint32_t kThrownClass = 352;      // name
inline constexpr uint32_t kProjectileClass = 356;  // name
inline constexpr uint32_t kMaxSpawned = 360;
inline constexpr uint32_t kRefireDelay = 364;
inline constexpr uint32_t kShotRumble = 368;      // name
inline constexpr uint32_t kShotEffect = 372;      // name
inline constexpr uint32_t kShotEffectNode = 376;
inline constexpr uint32_t kLaunchSpeed = 380;
inline constexpr uint32_t kSwitchInSound = 384;   // name
inline constexpr uint32_t kClassShotSound = 388;  // name
inline constexpr uint32_t kFireSound = 392;       // name
inline constexpr uint32_t kDryFireSound = 396;    // name
inline constexpr uint32_t kTriggerPressSound = 400;  // name
inline constexpr uint32_t kClassLoopSound = 400;  // name: a weapon class's burst sound
inline constexpr uint32_t kReloadSound = 408;     // name
inline constexpr uint32_t kChargeRecord = 412;    // sub-record
inline constexpr uint32_t kKickerRecord = 416;    // sub-record
inline constexpr uint32_t kFlechettePause = 420;  // sub-record
inline constexpr uint32_t kHerfRecord = 424;      // sub-record
inline constexpr uint32_t kLockOnRecord = 428;    // sub-record
inline constexpr uint32_t kPistolCharge = 440;    // sub-record
inline constexpr uint32_t kRailRecord = 432;      // sub-record
inline constexpr uint32_t kInstantHitExtra = 448;  // sub-record
// The shotgun reads the instant-hit extra as its parameters.
inline constexpr uint32_t kShotgunParameters = 448;
inline constexpr uint32_t kFlashRecord = 452;     // sub-record
inline constexpr uint32_t kScopeRecord = 456;     // sub-record
// The first-person model's animation queues a clip weapon gets, named by
// the queue record each one selects (record 3 only with record 0).
inline constexpr uint32_t kModelQueueSelect3 = 324;  // int32: 0 or more selects
inline constexpr uint32_t kModelQueueSelect0 = 328;  // int32: set selects
inline constexpr uint32_t kModelQueueSelect1 = 336;  // int32: set selects
}  // namespace WeaponRecordOffset

// Sizes of the sub-records, as far as the weapon code reads them.
namespace WeaponSubRecordSize {
inline constexpr uint32_t kZoomLevel = 16;
inline constexpr uint32_t kCharge = 92;
inline constexpr uint32_t kPistolCharge = 44;
inline constexpr uint32_t kShotgunParameters = 56;
inline constexpr uint32_t kKicker = 16;
inline constexpr uint32_t kHerf = 56;
inline constexpr uint32_t kFlechettePause = 16;
inline constexpr uint32_t kLockOn = 76;
inline constexpr uint32_t kInstantHitExtra = 56;
inline constexpr uint32_t kFlash = 4;
inline constexpr uint32_t kScope = 16;
inline constexpr uint32_t kRail = 12;  // damage, per unit, radius
// A rail record may go on with the drawn beam's phase speed and effect.
inline constexpr uint32_t kRailWithBeam = 20;
}  // namespace WeaponSubRecordSize

// Weapon kinds (record offset 152).
enum WeaponKind : int32_t {
  kWeaponKindOrdinary = 0,
  kWeaponKindOnDemand = 1,
  kWeaponKindNoAmmo = 2,
};

// Bytes of the loaded list read in place: a record or one of its
// sub-records. An empty view reads 0 everywhere.
class WeaponRecordView {
 public:
  WeaponRecordView() = default;
  WeaponRecordView(const uint8_t* bytes, uint32_t size, vrk::TuneData* list);

  bool IsValid() const { return bytes_ != nullptr; }
  explicit operator bool() const { return IsValid(); }
  uint32_t Size() const { return size_; }
  // The loaded list the bytes lie in (null for an empty view).
  vrk::TuneData* List() const { return list_; }
  const uint8_t* Bytes() const { return bytes_; }

  int32_t I(uint32_t offset) const;
  float F(uint32_t offset) const;
  // The name a pointer slot names: null for 0, or (reported) when it does
  // not lie, NUL-ended, in the list's blocks.
  const char* Name(uint32_t offset) const;
  // The `count` entries of `entrySize` bytes a pointer slot points at, as
  // one view: empty for 0 or a count below 1, and (reported) when they do
  // not lie in the list's blocks.
  WeaponRecordView Sub(uint32_t offset, uint32_t entrySize, int32_t count = 1) const;

 protected:
  const uint8_t* bytes_ = nullptr;
  uint32_t size_ = 0;
  vrk::TuneData* list_ = nullptr;  // held by the table the view came from
};

// One weapon record.
class WeaponRecord : public WeaponRecordView {
 public:
  static constexpr uint32_t kSize = 460;
  WeaponRecord() = default;
  WeaponRecord(const uint8_t* bytes, vrk::TuneData* list) : WeaponRecordView(bytes, kSize, list) {}

  int32_t Id() const { return I(WeaponRecordOffset::kId); }
  int32_t AmmoType() const { return I(WeaponRecordOffset::kAmmoType); }
  int32_t ClipSize() const { return I(WeaponRecordOffset::kClipSize); }
  int32_t Kind() const { return I(WeaponRecordOffset::kKind); }
  int32_t AmmoPerShot() const { return I(WeaponRecordOffset::kAmmoPerShot); }
  // The zoom level table (record 64 entries), or empty.
  WeaponRecordView ZoomLevels() const;
};

// The scope slot is the record's last word.
static_assert(WeaponRecordOffset::kScopeRecord + 4 == WeaponRecord::kSize);
static_assert(WeaponRecordOffset::kInstantHitParams + WeaponRecordOffset::kInstantHitParamsSize == 296);

// A weapon table read from a tune record.
class WeaponTable {
 public:
  WeaponTable() = default;
  // The table of the record; empty (reported) when its records do not lie in
  // the record's blocks or are not aligned. A count of 0 or less is an empty
  // table without a report.
  static WeaponTable Read(vrk::TuneData* record);

  int32_t GetCount() const { return count_; }
  WeaponRecord Get(int32_t index) const;
  // The first record whose id is `id`; empty for id 0 or none.
  WeaponRecord Find(int32_t id) const;
  // The first record whose ammunition type is `type`; empty for none.
  WeaponRecord FindByAmmoType(int32_t type) const;

 private:
  vrk::RefPtr<vrk::TuneData> record_;
  const uint8_t* records_ = nullptr;
  int32_t count_ = 0;
};

}  // namespace game
