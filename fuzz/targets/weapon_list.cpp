// The weapon list: a symbol list and a tune-record body read as the
// "gunammolist_net" record, its table read, and every field, name and
// sub-record of each weapon record read as the weapon code reads them.
#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "game/core/WeaponRecord.h"
#include "game/weapons/RailLaser.h"
#include "game/player/PlayerViewEffects.h"
#include "game/objects/BehaviorFxSet.h"
#include "game/weapons/FlechetteGun.h"
#include "game/weapons/HerfGun.h"
#include "game/weapons/DetPack.h"
#include "game/weapons/Kicker.h"
#include "game/weapons/Weapon.h"
#include "world/creatures/CreatureComponents.h"
#include "platform/TuneData.h"

namespace {

namespace R = game::WeaponRecordOffset;
namespace S = game::WeaponSubRecordSize;

constexpr uint32_t kNames[] = {R::kPrimaryRumble, R::kViewModelClass, R::kThrownClass, R::kProjectileClass,
                               R::kShotRumble,    R::kShotEffect,     R::kSwitchInSound, R::kClassShotSound,
                               R::kFireSound,     R::kDryFireSound,   R::kReloadSound,
                               R::kTriggerPressSound, R::kClassSpawnClass, R::kClassLoopSound};
constexpr std::pair<uint32_t, uint32_t> kSubRecords[] = {
    {R::kChargeRecord, S::kCharge},   {R::kKickerRecord, S::kKicker},
    {R::kHerfRecord, S::kHerf},       {R::kLockOnRecord, S::kLockOn},
    {R::kInstantHitExtra, S::kInstantHitExtra}, {R::kFlashRecord, S::kFlash},
    {R::kScopeRecord, S::kScope},     {R::kPistolCharge, S::kPistolCharge},
    {R::kRailRecord, S::kRail},       {R::kFlechettePause, S::kFlechettePause}};
// Name slots of the sub-records the gun classes read: the pistol's charge,
// the shotgun's parameters and the charged shot's record.
constexpr std::pair<uint32_t, uint32_t> kSubRecordNames[] = {
    {R::kPistolCharge, 4},       {R::kPistolCharge, 40},      {R::kShotgunParameters, 12},
    {R::kShotgunParameters, 16}, {R::kChargeRecord, 32},      {R::kChargeRecord, 36},
    {R::kChargeRecord, 44},      {R::kChargeRecord, 48},      {R::kChargeRecord, 56},
    {R::kChargeRecord, 60},      {R::kChargeRecord, 64},      {R::kChargeRecord, 68},
    {R::kChargeRecord, 72},      {R::kChargeRecord, 76},      {R::kChargeRecord, 80},
    {R::kChargeRecord, 84},      {R::kChargeRecord, 88}};

void ReadRecord(const game::WeaponRecord& rec) {
  for (uint32_t offset = 0; offset < game::WeaponRecord::kSize; offset += 4) rec.F(offset);
  for (uint32_t slot : kNames) rec.Name(slot);
  for (const auto& [slot, size] : kSubRecords) {
    const game::WeaponRecordView sub = rec.Sub(slot, size);
    for (uint32_t offset = 0; offset < sub.Size(); offset += 4) sub.I(offset);
    sub.Name(0);
    sub.Name(4);
  }
  for (const auto& [slot, name] : kSubRecordNames) {
    for (const auto& [subSlot, size] : kSubRecords) {
      if (subSlot == slot) rec.Sub(slot, size).Name(name);
    }
  }
  // The lock-on record's names, the shot effects, the rail laser's damage.
  const game::WeaponRecordView lock = rec.Sub(R::kLockOnRecord, S::kLockOn);
  for (uint32_t slot : {24u, 28u, 40u}) lock.Name(slot);
  rec.Name(R::kRocketClass);
  for (int32_t i = 0; i < 64 && game::ShotEffectName(rec, i) != nullptr; ++i) {
  }
  game::RailBeamDamage(rec, 3.5f);
  // The weapon's light: the descriptors of the slot and the charge colours.
  for (uint32_t slot : {R::kLockEffectBlock, R::kAltChargeLight}) {
    game::ViewEffectDescriptor light;
    game::ReadViewEffectDescriptor(rec, slot, light);
  }
  for (uint32_t slot : {R::kChargeLightColour, R::kAltChargeLightColour}) {
    vrk::Vector4 colour;
    game::ReadViewEffectColour(rec, slot, colour);
  }
  const game::WeaponRecordView zoom = rec.ZoomLevels();
  for (uint32_t offset = 0; offset < zoom.Size() && offset < 4096; offset += 4) zoom.F(offset);
  game::HerfParams herf;
  game::ReadHerfParams(rec, herf);
  int32_t arcCount = 0;
  if (const game::BehaviorFxDesc* arcs = game::ReadHerfArcs(rec, arcCount)) {
    for (int32_t i = 0; i < arcCount; ++i) (void)arcs[i].beamCount;
  }
  game::FlechettePause pause;
  game::ReadFlechettePause(rec, pause);
  // The detonation pack's poses (their keys lie behind a second pointer)
  // and the kicker's strength.
  const game::WeaponRecordView poses = rec.Sub(game::DetpackRecordOffset::kRecord, game::DetpackRecordOffset::kSize);
  for (uint32_t set : {game::DetpackRecordOffset::kWeaponPoses, game::DetpackRecordOffset::kDetonatorPoses}) {
    for (int32_t mode = 0; mode < 3; ++mode) {
      vrk::PathTrackPayload track;
      game::ReadDetpackPose(poses, set, mode, track);
    }
  }
  game::KickerStrength(rec.Sub(R::kKickerRecord, S::kKicker), 3.0f);
  game::Weapon weapon(rec, nullptr, nullptr, nullptr);
  weapon.CanFire(rec);
}

}  // namespace

VX_FUZZ_TARGET(weapon_list) {
  fuzz::BodyInput body(data, size);
  vrk::RefPtr<vrk::TuneData> record(new (vrk::TuneData::kAnonymousCategory) vrk::TuneData());
  if (!record || !record->Read(body.Input())) return;
  const game::WeaponTable table = game::WeaponTable::Read(record.Get());
  for (int32_t i = 0; i < table.GetCount() && i < 64; ++i) ReadRecord(table.Get(i));
  table.Find(1);
  table.FindByAmmoType(1);
}
