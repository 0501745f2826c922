#include "sp/ai/AIWeaponSet.h"

#include <cmath>

#include "anim/AnimationInst.h"
#include "console/core/Wire.h"
#include "foundation/String.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/GameMessages.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIUtilities.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureProcess.h"

namespace sp {

namespace {

constexpr float kRuledOut = 1e12f;
constexpr float kGrenadeBonus = 10000.0f;
constexpr float kPrimaryBonus = 1000.0f;
constexpr int32_t kMaxMembers = 64;

// The weapon's AI record words the drop reads.
constexpr uint32_t kDropFlag = 0x54;
constexpr uint32_t kDropItem = 0x58;

bool IsLiveProcessing(const vrk::Creature* c) {
  constexpr uint32_t kAbsent = vrk::Creature::kQueuedForDeletion | vrk::Creature::kOutOfWorld |
                               vrk::Creature::kSuspended | vrk::Creature::kUnbirthed;
  return c != nullptr && (c->GetStateWord() & kAbsent) == 0;
}

// Whether the creature's answer to the side query is on the owner's side;
// false when it does not answer.
bool SameSide(vrk::Creature* creature, int32_t ownerSide) {
  game::ItemKindQuery side;
  if (!game::SendGameMessage(creature, side)) return false;
  return game::DamageKindMatches(side.kind, ownerSide);
}

}  // namespace

AIWeaponSet::AIWeaponSet(vrk::Creature* owner, const WeaponSection* section, const vrk::RecordExtent& extent)
    : owner_(owner), section_(section), extent_(extent) {
  ownerFlags_ = owner != nullptr ? owner->GetSecondFlags() : 0;
  entries_.Reserve(3);
  currentDescriptor_ = section != nullptr ? &section->descriptors[0] : nullptr;
}

AIWeaponSet::~AIWeaponSet() { DestroyWeapons(); }

const WeaponDescriptor* AIWeaponSet::DescriptorOf(int32_t variant) const {
  if (section_ == nullptr) return nullptr;
  switch (variant) {
    case kPrimaryRanged: return &section_->descriptors[0];
    case kSecondaryRanged: return &section_->descriptors[1];
    case kGrenadeVariant: return &section_->descriptors[2];
    default: return currentDescriptor_;
  }
}

void AIWeaponSet::CreateWeapons() {
  if (created_ != 0 || dropped_ != 0 || section_ == nullptr) return;
  AddWeapon(section_->descriptors[0], kPrimaryRanged, true);
  AddWeapon(section_->descriptors[1], kSecondaryRanged, false);
  AddWeapon(section_->descriptors[2], kGrenadeVariant, false);
  created_ = 1;
  RecomputeCurrentEntry();
}

void AIWeaponSet::Constrain(vrk::Creature* weapon, int32_t node) {
  vrk::AnimationInst* own = owner_ != nullptr ? owner_->GetSkeletonInstance() : nullptr;
  vrk::AnimationInst* held = weapon != nullptr ? weapon->GetSkeletonInstance() : nullptr;
  if (own == nullptr || held == nullptr || node < 0 || node > 0xFFFF) return;
  held->SetBoneConstraint(own, static_cast<uint16_t>(node), 0, nullptr, nullptr);
}

void AIWeaponSet::AddWeapon(const WeaponDescriptor& d, int32_t variant, bool inWorld) {
  if (owner_ == nullptr || (owner_->GetStateWord() & vrk::Creature::kQueuedForDeletion) != 0) return;
  const char* className = d.className.raw() != 0 ? vrk::CheckedText(d.className, extent_, "AI weapon set") : nullptr;
  if (className == nullptr || d.holsteredNode < 0) return;
  vrk::String name(className);
  name += " from ";
  name += owner_->GetName().GetText();
  const vrk::Vector4& at = owner_->GetPosition();
  vrk::Creature* weapon = vrk::CreateCreature(className, vrk::Vector3(at.x, at.y, at.z), vrk::Vector3(),
                                              vrk::Vector3(1.0f, 1.0f, 1.0f), nullptr, name, nullptr, nullptr);
  if (weapon == nullptr) return;
  const vrk::CreatureFactory* factory = weapon->GetFactory();
  if (factory == nullptr || factory->GetClassName() != vrk::Symbol(className)) {
    vrk::QueueCreatureDeletion(weapon);  // the class is not loaded: a stand-in came
    return;
  }
  game::Hold hold;
  hold.held = 1;
  hold.holder = owner_;
  game::SendGameMessage(weapon, hold);
  Constrain(weapon, d.holsteredNode);
  game::SetGunState holster;
  holster.state = 0;
  game::SendGameMessage(weapon, holster);
  if (!inWorld) weapon->SetOutOfWorld(true);
  Entry e;
  e.weapon = weapon->GetWeakRef();
  e.variant = variant;
  e.drawnNode = d.drawnNode;
  e.holsteredNode = d.holsteredNode;
  e.minimumRangeSquared = d.minimumRange * d.minimumRange;
  e.maximumRangeSquared = d.maximumRange * d.maximumRange;
  e.friendlyFireSkip = d.friendlyFireSkip;
  e.grenadeThreshold = d.grenadeThreshold;
  e.grenadeProbability = d.grenadeProbability;
  e.maximumShots = d.maximumShots;
  e.reuseDelay = d.reuseDelay;
  for (int i = 0; i < 4; ++i) e.further[i] = d.further[i];
  e.keepWhenReplaced = d.keepWhenReplaced;
  e.settings[0] = d.settings20;
  e.settings[1] = d.settings24;
  entries_.Add(e);
}

int32_t AIWeaponSet::FindEntry(int32_t slot, bool currentVariantOnly) const {
  for (int32_t i = 0; i < entries_.GetCount(); ++i) {
    const Entry& e = entries_[i];
    if (e.slot != slot) continue;
    if (currentVariantOnly && slot == kRangedSlot && currentVariant_ != 0 && e.variant != currentVariant_) continue;
    return i;
  }
  return -1;
}

void AIWeaponSet::RecomputeCurrentEntry() {
  current_ = drawnSlot_ != 0 ? FindEntry(drawnSlot_, true) : -1;
}

vrk::Creature* AIWeaponSet::FindWeapon(int32_t slot) const {
  const int32_t i = FindEntry(slot, true);
  return i >= 0 ? entries_[i].weapon.Get<vrk::Creature>() : nullptr;
}

vrk::Creature* AIWeaponSet::CurrentWeapon() const {
  return created_ != 0 && dropped_ == 0 && drawnSlot_ != 0 ? FindWeapon(drawnSlot_) : nullptr;
}

vrk::Creature* AIWeaponSet::PrimaryWeapon() const {
  if (created_ == 0 || dropped_ != 0) return nullptr;
  for (const Entry& e : entries_)
    if (e.variant == kPrimaryRanged) return e.weapon.Get<vrk::Creature>();
  return nullptr;
}

bool AIWeaponSet::HasDrawn(int32_t slot) const {
  if (created_ == 0 || dropped_ != 0 || drawnSlot_ == 0) return false;
  return slot < 0 || drawnSlot_ == slot;
}

bool AIWeaponSet::HasWeapon(int32_t slot) const { return FindEntry(slot, false) >= 0; }

int32_t AIWeaponSet::DrawnSlot() const { return created_ != 0 && dropped_ == 0 ? drawnSlot_ : 0; }

int32_t AIWeaponSet::Draw(int32_t slot) {
  if (dropped_ != 0) return 0;
  if (created_ == 0) CreateWeapons();
  vrk::Creature* weapon = nullptr;
  if (slot != drawnSlot_) {
    drawnSlot_ = slot;
    if (slot == kRangedSlot) {
      currentVariant_ = kPrimaryRanged;
      currentDescriptor_ = section_ != nullptr ? &section_->descriptors[0] : nullptr;
    }
    weapon = FindWeapon(slot);
    if (weapon != nullptr) {
      game::SetGunState drawn;
      drawn.state = 1;
      game::SendGameMessage(weapon, drawn);
    }
  }
  if (weapon != nullptr) {
    game::Hold hold;
    hold.held = 1;
    hold.holder = owner_;
    game::SendGameMessage(weapon, hold);
    if (section_ != nullptr) Constrain(weapon, section_->descriptors[0].drawnNode);
  }
  RecomputeCurrentEntry();
  return 1;
}

int32_t AIWeaponSet::Sheathe(int32_t slot) {
  if (dropped_ != 0) return 0;
  if (created_ == 0) return 1;
  vrk::Creature* weapon = FindWeapon(slot);
  int32_t holstered = -1;
  if (drawnSlot_ != 0) {
    if (current_ >= 0) holstered = entries_[current_].holsteredNode;
    drawnSlot_ = 0;
    if (weapon != nullptr) {
      game::SetGunState sheathed;
      sheathed.state = 0;
      game::SendGameMessage(weapon, sheathed);
    }
  }
  for (const Entry& e : entries_) SetWeaponHidden(e.weapon.Get<vrk::Creature>(), e.variant != kPrimaryRanged);
  if (weapon != nullptr) {
    game::Hold hold;
    hold.held = 1;
    hold.holder = owner_;
    game::SendGameMessage(weapon, hold);
    if (holstered >= 0) Constrain(weapon, holstered);
  }
  RecomputeCurrentEntry();
  return 1;
}

float AIWeaponSet::Score(Entry& e, float d2, vrk::Creature* target, const vrk::Vector3& targetPosition,
                         bool lineOfFire, int32_t shotsFired, const GrenadeUseRecord* grenadeUse, float interval,
                         float grenadeUrge) {
  vrk::Creature* weapon = e.weapon.Get<vrk::Creature>();
  float score = 0.0f;
  if (d2 < e.minimumRangeSquared) score -= e.minimumRangeSquared - d2 + 1000.0f;
  if (d2 > e.maximumRangeSquared) score -= d2 - e.maximumRangeSquared + 1000.0f;
  if (e.variant == kPrimaryRanged) score += kPrimaryBonus;
  game::BlastRadiusQuery blast;
  game::SendGameMessage(weapon, blast);
  const float r = 1.2f * blast.blastRadius;
  if (d2 < r * r) score -= kRuledOut;
  if (!(AIRandom() < e.friendlyFireSkip)) {
    game::ItemKindQuery ownSide;
    if (game::SendGameMessage(owner_, ownSide)) {
      vrk::Creature* members[kMaxMembers];
      const vrk::Vector3 from = PositionOf(owner_);
      if (r > 0.0f) {
        const int n = game::BroadcastGroups::CollectInRange(0, targetPosition, r, members, kMaxMembers);
        for (int i = 0; i < n; ++i)
          if (members[i] != owner_ && SameSide(members[i], ownSide.kind)) score -= kRuledOut;
      }
      const float w = blast.outerRadius;
      if (w > 0.0f && d2 > 0.0f) {
        const float d = std::sqrt(d2);
        const vrk::Vector3 u((targetPosition.x - from.x) / d, (targetPosition.y - from.y) / d,
                             (targetPosition.z - from.z) / d);
        const int n = game::BroadcastGroups::CollectInRange(0, from, d, members, kMaxMembers);
        for (int i = 0; i < n; ++i) {
          if (members[i] == owner_) continue;
          const vrk::Vector3 p = PositionOf(members[i]);
          const vrk::Vector3 o(p.x - from.x, p.y - from.y, p.z - from.z);
          const float along = o.x * u.x + o.y * u.y + o.z * u.z;
          const float off = o.x * o.x + o.y * o.y + o.z * o.z - along * along;
          if (along > 0.0f && along * along < d2 && off < w * w && SameSide(members[i], ownSide.kind)) {
            score -= kRuledOut;
          }
        }
      }
    }
  }
  if (e.variant == kGrenadeVariant) {
    if (!lineOfFire && grenadeUrge > e.grenadeThreshold && AIRandom() < e.grenadeProbability) score += kGrenadeBonus;
    if (IsLiveProcessing(target) && grenadeUse != nullptr) {
      game::LastBiomodQuery state;
      state.secondsSince = FLT_MAX;
      game::SendGameMessage(target, state);
      static constexpr int kWords[3] = {1, 5, 9};
      if (state.secondsSince < interval && state.biomodType >= 0 && state.biomodType < 3 &&
          grenadeUse->words[kWords[state.biomodType]] == 1) {
        score += kGrenadeBonus;
      }
    }
  }
  if (e.variant == currentVariant_ && e.maximumShots > 0 && shotsFired >= e.maximumShots) score -= kRuledOut;
  if (e.variant != currentVariant_ && e.reuseDelay > 0.0f && e.idleTime < e.reuseDelay) score -= kRuledOut;
  if (e.variant == kPrimaryRangedAlt || e.variant == kSecondaryRangedAlt) {
    game::BioEnergyQuery poolB;
    if (game::SendGameMessage(owner_, poolB) && poolB.energy <= 0.0f) score -= kRuledOut;
  }
  return score;
}

int32_t AIWeaponSet::ChooseWeapon(const vrk::Vector3& targetPosition, vrk::Creature* target, bool lineOfFire,
                                  int32_t shotsFired, const GrenadeUseRecord* grenadeUse, bool force, float dt,
                                  float interval, float grenadeUrge) {
  if (entries_.GetCount() < 2) return 0;
  sinceSwitch_ += dt;
  sinceChoice_ += dt;
  for (Entry& e : entries_) e.idleTime = e.variant == currentVariant_ ? 0.0f : e.idleTime + dt;
  if (sinceChoice_ >= interval || force) {
    sinceChoice_ = 0.0f;
  } else {
    return 0;
  }
  const float d2 = SquaredDistance(PositionOf(owner_), targetPosition);
  int32_t best = -1;
  float bestScore = 0.0f;
  for (int32_t i = 0; i < entries_.GetCount(); ++i) {
    const float score =
        Score(entries_[i], d2, target, targetPosition, lineOfFire, shotsFired, grenadeUse, interval, grenadeUrge);
    if (best < 0 || score > bestScore) {
      best = i;
      bestScore = score;
    }
  }
  const int32_t variant = entries_[best].variant;
  if (variant == currentVariant_) return 0;
  const int32_t from = currentVariant_;
  pending_ = best;
  ApplyPendingSwitch();
  const bool alternate = (from == 1 && variant == 2) || (from == 2 && variant == 1) || (from == 3 && variant == 4) ||
                         (from == 4 && variant == 3);
  return alternate ? 2 : 1;
}

void AIWeaponSet::ApplyPendingSwitch() {
  if (pending_ < 0 || pending_ >= entries_.GetCount()) return;
  Entry& next = entries_[pending_];
  if (drawnSlot_ != 0 && current_ >= 0) {
    Entry& now = entries_[current_];
    if (next.keepWhenReplaced == 0 || next.drawnNode == now.drawnNode) {
      SetWeaponHidden(now.weapon.Get<vrk::Creature>(), true);
    }
  }
  currentVariant_ = next.variant;
  current_ = pending_;
  if (next.variant == kPrimaryRanged || next.variant == kSecondaryRanged || next.variant == kGrenadeVariant) {
    currentDescriptor_ = DescriptorOf(next.variant);
  }
  if (drawnSlot_ != 0) SetWeaponHidden(next.weapon.Get<vrk::Creature>(), false);
  sinceSwitch_ = 0.0f;
  pending_ = -1;
}

void AIWeaponSet::SetWeaponHidden(vrk::Creature* weapon, bool hidden) {
  if (weapon == nullptr) return;
  if (hidden && !weapon->IsOutOfWorld()) weapon->SetOutOfWorld(true);
  else if (!hidden && weapon->IsOutOfWorld()) weapon->SetOutOfWorld(false);
}

void AIWeaponSet::HideAll() {
  for (const Entry& e : entries_) SetWeaponHidden(e.weapon.Get<vrk::Creature>(), true);
}

void AIWeaponSet::ShowDrawn() {
  for (const Entry& e : entries_) {
    const bool shown = drawnSlot_ != 0 ? e.variant == currentVariant_ : e.variant == kPrimaryRanged;
    if (shown) SetWeaponHidden(e.weapon.Get<vrk::Creature>(), false);
  }
}

void AIWeaponSet::Appear() {
  CreateWeapons();
  ShowDrawn();
  for (const Entry& e : entries_)
    if (auto* w = e.weapon.Get<vrk::Creature>()) w->EnableMessageHook(vrk::Symbol("process_msg"));
}

void AIWeaponSet::Vanish() {
  HideAll();
  for (const Entry& e : entries_)
    if (auto* w = e.weapon.Get<vrk::Creature>()) w->DisableMessageHook(vrk::Symbol("process_msg"));
}

void AIWeaponSet::SetProcessing(bool on) {
  for (const Entry& e : entries_) {
    auto* w = e.weapon.Get<vrk::Creature>();
    if (w == nullptr) continue;
    if (on) w->ForceProcess();
    else w->ClearForceProcess();
  }
}

void AIWeaponSet::Follow() {
  for (const Entry& e : entries_) {
    auto* w = e.weapon.Get<vrk::Creature>();
    vrk::AnimationInst* skeleton = w != nullptr ? w->GetSkeletonInstance() : nullptr;
    if (skeleton == nullptr || !skeleton->HasBoneConstraint()) continue;
    skeleton->InvalidateBones(-1);
    w->SetMatrixFromModel(skeleton->GetBoneMatrix(skeleton->GetSkeleton().GetBoneAt(0)->ref));
  }
}

void AIWeaponSet::Settle() {
  Follow();
  for (const Entry& e : entries_) {
    auto* w = e.weapon.Get<vrk::Creature>();
    if (w == nullptr) continue;
    float step = 0.001f;
    w->AdvanceAnimation(&step);
    w->UpdateTransform();
  }
}

bool AIWeaponSet::DestroyAll(bool kill) {
  if (created_ == 0 || dropped_ != 0) return false;
  for (const Entry& e : entries_) {
    auto* w = e.weapon.Get<vrk::Creature>();
    if (w == nullptr) continue;
    if (kill) vrk::KillCreature(w);
    else vrk::QueueCreatureDeletion(w);
  }
  entries_.Clear();
  created_ = 0;
  drawnSlot_ = 0;
  current_ = pending_ = -1;
  return true;
}

void AIWeaponSet::DestroyWeapons() { DestroyAll(false); }

void AIWeaponSet::KillWeapons() { DestroyAll(true); }

bool AIWeaponSet::DropWeapons(vrk::Array<vrk::Symbol>& items) {
  if (created_ == 0) CreateWeapons();
  bool any = false;
  for (const Entry& e : entries_) {
    auto* w = e.weapon.Get<vrk::Creature>();
    if (w == nullptr) continue;
    game::WeaponRecordQuery query;
    game::SendGameMessage(w, query);
    const uint32_t record = query.weaponRecord.raw();
    if (record != 0 && console::InEeRange(record, kDropItem + 4)) {
      const auto* data = console::FromAddr<const uint8_t>(record);
      const int32_t canDrop = console::wire::GetI32(data + kDropFlag);
      const uint32_t item = console::wire::GetU32(data + kDropItem);
      if (canDrop == 1 && item != 0 && console::InEeRange(item, 1)) {
        items.Add(vrk::Symbol(console::FromAddr<const char>(item)));
        any = true;
      }
    }
    if (vrk::AnimationInst* skeleton = w->GetSkeletonInstance()) skeleton->ClearBoneConstraint();
    SetWeaponHidden(w, true);
    vrk::QueueCreatureDeletion(w);
  }
  entries_.Clear();
  dropped_ = 1;
  drawnSlot_ = 0;
  current_ = pending_ = -1;
  return any;
}

}  // namespace sp
