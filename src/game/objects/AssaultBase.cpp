#include "game/objects/AssaultBase.h"

#include <cmath>

#include "collision/CollisionRegistration.h"
#include "collision/Overlap.h"
#include "foundation/Symbol.h"
#include "game/core/ArmorDatabase.h"
#include "game/core/GameDatabases.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/GameMessages.h"
#include "game/objects/TeamGame.h"
#include "game/objects/TeamTint.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureProcess.h"

namespace game {

namespace {

constexpr const char* kReader = "assault base";
// The group every base and player joins.
constexpr int kBroadcastGroup = 0;

// The record before the shield's class was added, and before the prompt.
constexpr uint32_t kCoreBytes = 12;
constexpr uint32_t kShieldBytes = 16;

const TeamGame* Networked() { return IsNetworkGame() ? GetTeamGame() : nullptr; }

vrk::Vector3 Xyz(const vrk::Vector4& v) { return vrk::Vector3(v.x, v.y, v.z); }

// Whether the creature's bounding sphere reaches into the shield's
// collision, or its centre lies inside it.
bool Overlaps(const vrk::Creature& creature, const vrk::Creature& shield) {
  vrk::Vector3 centre;
  float radius = 0.0f;
  creature.GetBounds(centre, radius);
  const vrk::Vector4& p = creature.GetPosition();
  vrk::Vector3 at(p.x + centre.x, p.y + centre.y, p.z + centre.z);
  if (const vrk::Matrix* world = creature.GetWorldMatrix()) vrk::Matrix::TransformPoint(at, *world, centre);
  if (!std::isfinite(radius) || radius < 0.0f) radius = 0.0f;
  int32_t count = 0;
  const console::Ptr32<vrk::CollisionInstance>* instances = shield.GetInstances(count);
  for (int32_t i = 0; instances != nullptr && i < count; ++i) {
    const vrk::CollisionInstance* instance = instances[i].get();
    if (instance == nullptr || instance->GetModelPart() == nullptr) continue;
    if (vrk::SphereOverlapsInstance(at, *instance, radius)) return true;
    vrk::Matrix inverse;
    vrk::Matrix::InverseRigid(instance->GetMatrix(), inverse);
    vrk::Vector3 local;
    vrk::Matrix::TransformPoint(local, inverse, at);
    if (vrk::PointInsideModel(local, instance->GetModelPart())) return true;
  }
  return false;
}

}  // namespace

const AssaultBaseRecord* CheckAssaultBaseRecord(const void* p, const vrk::RecordExtent& extent,
                                                const char** shieldClass, const char** promptText) {
  if (shieldClass != nullptr) *shieldClass = nullptr;
  if (promptText != nullptr) *promptText = nullptr;
  if (p == nullptr) return nullptr;
  bool withShield = true;
  if (extent.IsKnown()) {
    if (!extent.Holds(console::ToAddr(p), kCoreBytes)) {
      vrk::ReportError("%s: its record of %u bytes runs past the end of its data\n", kReader,
                       static_cast<unsigned>(kCoreBytes));
      return nullptr;
    }
    withShield = extent.Holds(console::ToAddr(p), kShieldBytes);
  }
  const auto* record = static_cast<const AssaultBaseRecord*>(p);
  if (!std::isfinite(record->maxHealth) || !(record->maxHealth > 0.0f) || (record->team != 0 && record->team != 1)) {
    vrk::ReportError("%s: its record holds a health that is not above 0 or a team that is not 0 or 1\n", kReader);
    return nullptr;
  }
  if (!withShield) {
    if (extent.RoomFrom(console::ToAddr(p)) > kCoreBytes) {
      vrk::ReportError("%s: its record ends inside the shield's slot\n", kReader);
      return nullptr;
    }
    return record;
  }
  if (!vrk::NameFits(record->shieldClass, extent, kReader)) return nullptr;
  if (shieldClass != nullptr && record->shieldClass.raw() != 0) *shieldClass = record->shieldClass.get();
  const char* prompt = nullptr;
  if (!ReadPromptSlot(p, kShieldBytes, extent, {record->shieldClass.raw()}, kReader, prompt)) return nullptr;
  if (promptText != nullptr) *promptText = prompt;
  return record;
}

vrk::String AssaultBase::GetTypeName() const { return vrk::String("assaultbase"); }

int32_t AssaultBase::HealthPct() const {
  // In double, scaled first: 60 of 100 is 60, not the float quotient's 60.000004.
  const double pct = std::ceil(static_cast<double>(health_) * 100.0 / static_cast<double>(maxHealth_));
  if (!(pct > 0.0)) return 0;
  return pct >= 100.0 ? 100 : static_cast<int32_t>(pct);
}

vrk::Creature* AssaultBase::GetShield() const { return shield_.Get<vrk::Creature>(); }

// The shield stands where the base stands, turned as it is, in the team's
// colour; its tint shows while it shields.
void AssaultBase::MakeShield(const char* className) {
  vrk::Creature* owner = GetOwner();
  if (className == nullptr) return;
  vrk::Creature* shield = vrk::CreateCreature(className, Xyz(owner->GetPosition()), Xyz(owner->GetOrientation()),
                                              vrk::Vector3::kOne, nullptr, vrk::String(), nullptr, owner);
  if (shield == nullptr) return;
  shield_ = shield->GetWeakRef();
  tint_.Attach(nullptr, vrk::GetModelSetInst(shield));
  tint_.SetTeam(team_);
}

void AssaultBase::Initialise(const void*) {
  const char* shieldClass = nullptr;
  const char* promptText = nullptr;
  const AssaultBaseRecord* record =
      CheckAssaultBaseRecord(GetClassData(), GetClassDataExtent(), &shieldClass, &promptText);
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  if (record == nullptr) {
    vrk::KillCreature(owner);
    return;
  }
  team_ = record->team;
  armourClass_ = record->armourClass;
  maxHealth_ = health_ = record->maxHealth;
  uint32_t category = 0, mask = 0;
  vrk::GetObjectCollisionFlags(owner, category, mask);
  vrk::SetObjectCollisionFlags(owner, category | kCategory, mask, -1);
  prompt_.Reset();
  prompt_.LoadText(promptText);
  owner->EnableMessageHook(vrk::Symbol("end_of_tick_process_msg"));
  BroadcastGroups::Join(kBroadcastGroup, owner);
  if (MapManager* map = MapManager::Get()) map->AddMapIcon(owner, kMapIcon);
  MakeShield(shieldClass);
  const TeamGame* game = Networked();
  if (game == nullptr) return;
  if (game->registerAssaultBase == nullptr || !game->registerAssaultBase(team_, owner)) {
    vrk::KillCreature(owner);
    return;
  }
  registered_ = true;
  const int32_t pct = game->assaultBaseHealth != nullptr ? game->assaultBaseHealth(team_) : -1;
  if (pct >= 0 && pct <= 100) health_ = maxHealth_ * 0.01f * static_cast<float>(pct);
  ApplyShield();
}

void AssaultBase::ApplyShield() {
  const TeamGame* game = Networked();
  const int32_t shielded = game != nullptr && game->assaultBaseShield != nullptr && game->assaultBaseShield(team_) == 1;
  if (shielded == shieldState_) return;
  shieldState_ = shielded;
  if (MapManager* map = MapManager::Get()) map->AddMapIcon(GetOwner(), shielded ? kMapIconShielded : kMapIcon);
  tint_.SetOn(shielded != 0);
  if (vrk::Creature* shield = GetShield()) {
    if (shielded) {
      vrk::EnableObjectCollision(shield);
      // Whoever stands where the shield returns is pushed out of it.
      vrk::Creature* player = vrk::GetPlayerCreature();
      if (player != nullptr && player != shield && Overlaps(*player, *shield))
        player->SendMessage(vrk::CreatureMessage(QuietDeath::kId, 0, nullptr));
    } else {
      vrk::DisableObjectCollision(shield);
    }
  }
  vrk::GetDebugStream().Printf("assault base of team %d: %s\n", static_cast<int>(team_),
                               shielded ? "shielded" : "open");
}

void AssaultBase::Shutdown() {
  tint_.Detach();
  if (vrk::Creature* shield = GetShield()) vrk::KillCreature(shield);
  shield_.Reset();
  if (MapManager* map = MapManager::Get()) map->RemoveMapIcon(GetOwner());
  const TeamGame* game = GetTeamGame();
  if (registered_ && game != nullptr && game->unregisterAssaultBase != nullptr)
    game->unregisterAssaultBase(team_, GetOwner());
  registered_ = false;
  BroadcastGroups::LeaveAll(GetOwner());
}

void AssaultBase::Lose(float amount) {
  if (!std::isfinite(amount) || !(amount > 0.0f)) return;
  health_ = health_ > amount ? health_ - amount : 0.0f;
}

void AssaultBase::Follow() {
  const TeamGame* game = Networked();
  if (game == nullptr || game->assaultBaseHealth == nullptr) return;
  if (game->assaultBaseMastered != nullptr && game->assaultBaseMastered(team_)) return;
  const int32_t pct = game->assaultBaseHealth(team_);
  if (pct >= 0 && pct <= 100) health_ = maxHealth_ * 0.01f * static_cast<float>(pct);
}

// The master's base takes a hit it may take; elsewhere the local player's
// hit goes to the master.
bool AssaultBase::TakeDamage(const vrk::CreatureMessage& message) {
  auto* info = message.Payload<DamageInfo>();
  if (info == nullptr || info->type == kIgnoredDamageType) return true;
  const float amount = ArmorDatabase::GetDamageMultiplier(ArmorDatabase::Get(), armourClass_, info->type) * info->amount;
  if (!std::isfinite(amount) || !(amount > 0.0f)) return true;
  const TeamGame* game = Networked();
  if (game == nullptr || game->assaultBaseHit == nullptr) return true;
  switch (game->assaultBaseHit(team_, HandleCreature(info->attacker), info->networkIdentity, amount)) {
    case 1:
      Lose(amount);
      info->result = health_ <= 0.0f ? DamageInfo::kResultKilledTarget : DamageInfo::kResultTaken;
      break;
    case 2:
      info->result = DamageInfo::kResultTaken;
      break;
    default:
      break;
  }
  return true;
}

bool AssaultBase::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case DamageInfo::kId:
      return TakeDamage(message);
    case AssaultBaseHit::kId:
      if (const auto* hit = message.Payload<AssaultBaseHit>()) Lose(hit->amount);
      return true;
    case vrk::kMsgProcess:
      Follow();
      ApplyShield();
      if (const auto* dt = message.Payload<float>()) tint_.Update(*dt);
      return true;
    case vrk::kMsgEndOfTick: {
      const TeamGame* game = Networked();
      if (game != nullptr && game->assaultBaseMastered != nullptr && game->assaultBaseMastered(team_) &&
          game->setAssaultBaseHealth != nullptr)
        game->setAssaultBaseHealth(team_, HealthPct());
      return true;
    }
    case AllegianceQuery::kId:
      return AnswerAllegiance(message, team_);
    case UseInformationQuery::kId:
      // A base still standing shows its prompt; its health fraction travels
      // in the prompt's third slot.
      if (!(health_ > 0.0f)) return false;
      prompt_.range = health_ / maxHealth_;
      return AnswerUseInformation(prompt_, message);
    default:
      return false;
  }
}

vrk::Behavior* AssaultBaseFactory(vrk::Creature*) { return new AssaultBase; }

// ---- capture points ----

namespace {
constexpr const char* kPointReader = "assault point";
// The group every capture point joins.
constexpr int kPointGroup = 22;
// The record before the prompt was added.
constexpr uint32_t kPointCoreBytes = 4;
}  // namespace

const AssaultPointRecord* CheckAssaultPointRecord(const void* p, const vrk::RecordExtent& extent,
                                                  const char** promptText) {
  if (promptText != nullptr) *promptText = nullptr;
  if (p == nullptr) return nullptr;
  if (extent.IsKnown() && !extent.Holds(console::ToAddr(p), kPointCoreBytes)) {
    vrk::ReportError("%s: its record of %u bytes runs past the end of its data\n", kPointReader,
                     static_cast<unsigned>(kPointCoreBytes));
    return nullptr;
  }
  const auto* record = static_cast<const AssaultPointRecord*>(p);
  if (!std::isfinite(record->captureSeconds) || !(record->captureSeconds > 0.0f)) {
    vrk::ReportError("%s: its record holds a capture time that is not above 0\n", kPointReader);
    return nullptr;
  }
  const char* prompt = nullptr;
  if (!ReadPromptSlot(p, kPointCoreBytes, extent, {}, kPointReader, prompt)) return nullptr;
  if (promptText != nullptr) *promptText = prompt;
  return record;
}

vrk::String AssaultPoint::GetTypeName() const { return vrk::String("assaultpoint"); }

void AssaultPoint::Initialise(const void*) {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  const char* promptText = nullptr;
  record_ = CheckAssaultPointRecord(GetClassData(), GetClassDataExtent(), &promptText);
  if (record_ == nullptr) {
    vrk::KillCreature(owner);
    return;
  }
  prompt_.Reset();
  prompt_.LoadText(promptText);
  uint32_t category = 0, mask = 0;
  vrk::GetObjectCollisionFlags(owner, category, mask);
  vrk::SetObjectCollisionFlags(owner, category | kCategory, mask, -1);
  BroadcastGroups::Join(kPointGroup, owner);
  if (MapManager* map = MapManager::Get()) map->AddMapIcon(owner, kMapIconShielded);
  const TeamGame* game = Networked();
  index_ = game != nullptr && game->doorId != nullptr ? game->doorId(owner) : 0;
  if (game == nullptr || index_ == 0) return;
  if (game->registerAssaultPoint == nullptr || !game->registerAssaultPoint(index_, owner)) {
    vrk::KillCreature(owner);
    return;
  }
  registered_ = true;
  Refresh(true);
}

void AssaultPoint::Shutdown() {
  const TeamGame* game = GetTeamGame();
  if (registered_ && game != nullptr && game->unregisterAssaultPoint != nullptr) game->unregisterAssaultPoint(index_);
  registered_ = false;
  if (MapManager* map = MapManager::Get()) map->RemoveMapIcon(GetOwner());
  BroadcastGroups::LeaveAll(GetOwner());
}

void AssaultPoint::Refresh(bool force) {
  const TeamGame* game = Networked();
  int32_t owner = -1;
  bool blocked = true;
  if (game == nullptr || game->assaultPointState == nullptr || !game->assaultPointState(index_, owner, blocked)) {
    owner = -1;
    blocked = true;
  }
  if (owner != 0 && owner != 1) owner = -1;
  const bool ownerChanged = force || owner != owner_;
  const bool flagChanged = force || blocked != shielded_;
  owner_ = owner;
  shielded_ = blocked;
  if (ownerChanged) SetSlotColour(vrk::GetModelSetInst(GetOwner()), -1, TeamColour(owner_));
  if (flagChanged) {
    if (MapManager* map = MapManager::Get()) map->AddMapIcon(GetOwner(), shielded_ ? kMapIconShielded : kMapIconOpen);
  }
  if (ownerChanged || flagChanged)
    vrk::GetDebugStream().Printf("assault point %u: team %d, %s\n", static_cast<unsigned>(index_),
                                 static_cast<int>(owner_), shielded_ ? "shielded" : "open");
}

bool AssaultPoint::HandleMessage(const vrk::CreatureMessage& message) {
  const TeamGame* game = Networked();
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      if (registered_) Refresh(false);
      return true;
    case HackQuery::kId: {
      // The multitool's question: how long the local team takes here.
      if (!registered_ || game == nullptr || game->mayCaptureAssaultPoint == nullptr ||
          !game->mayCaptureAssaultPoint(index_))
        return false;
      if (auto* query = message.Payload<HackQuery>()) query->hackTime = record_->captureSeconds;
      return true;
    }
    case kHackCompleteId:
      if (registered_ && game != nullptr && game->attemptAssaultPointCapture != nullptr)
        game->attemptAssaultPointCapture(index_);
      return true;
    case AllegianceQuery::kId:
      return AnswerAllegiance(message, owner_);
    case UseInformationQuery::kId:
      return AnswerUseInformation(prompt_, message);
    default:
      return false;
  }
}

vrk::Behavior* AssaultPointFactory(vrk::Creature*) { return new AssaultPoint; }

}  // namespace game
