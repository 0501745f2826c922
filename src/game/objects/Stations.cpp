#include "game/objects/Stations.h"

#include "collision/CollisionRegistration.h"
#include "foundation/String.h"
#include "game/core/GameDatabases.h"
#include "game/objects/GameMessages.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureSound.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

namespace {

constexpr const char* kReader = "station tune";
// The collision category bit that makes an object usable.
constexpr uint32_t kUsableCategory = 0x100000;

AmmoTableCopier s_ammoTableCopier = nullptr;

}  // namespace

bool ReadStationTune(const void* record, const vrk::RecordExtent& extent, StationConfig& out) {
  const auto* tune = vrk::CheckedRecord<StationTune>(record, extent, kReader);
  if (tune == nullptr) return false;
  // A name that is set must lie in the record; an unset one is no sound.
  bool ok = true;
  auto name = [&](const console::Ptr32<const char>& at) {
    const char* text = vrk::CheckedText(at, extent, kReader);
    if (text == nullptr && at.raw() != 0) ok = false;
    return text;
  };
  out.promptText = name(tune->promptText);
  out.ambientSound = name(tune->ambientSound);
  out.cooldown = tune->cooldown;
  out.busySound = name(tune->busySound);
  out.readySound = name(tune->readySound);
  out.usedSound = name(tune->usedSound);
  out.nothingSound = name(tune->nothingSound);
  return ok;
}

// ---- Station ----

Station::~Station() { vrk::ReleaseSoundHandle(&ambient_); }

void Station::StartStation() {
  vrk::Creature* owner = GetOwner();
  hasTune_ = ReadStationTune(GetClassData(), GetClassDataExtent(), tune_);
  if (!hasTune_) tune_ = StationConfig();
  if (owner == nullptr) return;
  vrk::AddObjectCollisionFlags(owner, kUsableCategory, 0);
  prompt_.LoadText(tune_.promptText);
  cooldown_ = 0.0f;
  vrk::PlaySoundWithHandle(tune_.ambientSound, &ambient_, &owner->GetPosition());
}

// The looping sound is stopped, not just let go, so that it does not play
// on after the station is gone.
void Station::StopStation() { vrk::StopSoundHandle(&ambient_); }

bool Station::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      CooldownStep(message.GetStep());
      return true;
    case UseInformationQuery::kId:
      return AnswerUseInformation(prompt_, message);
    case game::UseRequest::kId:
      HandleUseRequest(message);
      return true;
    default:
      return false;
  }
}

void Station::CooldownStep(float dt) {
  if (!(cooldown_ > 0.0f)) return;
  cooldown_ -= dt;
  if (cooldown_ > 0.0f) return;
  cooldown_ = 0.0f;
  PlayAtStation(tune_.readySound);
}

void Station::HandleUseRequest(const vrk::CreatureMessage& message) {
  const auto* request = message.Payload<game::UseRequest>();
  if (request == nullptr || request->query != 0) return;
  if (cooldown_ > 0.0f) {
    PlayAtStation(tune_.busySound);
    return;
  }
  if (Use(request->user.get())) {
    cooldown_ = tune_.cooldown;
    PlayAtStation(tune_.usedSound);
  } else {
    PlayAtStation(tune_.nothingSound);
  }
}

void Station::PlayAtStation(const char* sound) {
  if (const vrk::Creature* owner = GetOwner()) vrk::PlaySound(sound, &owner->GetPosition());
}

// ---- AmmoStation ----

void InstallAmmoTableCopier(AmmoTableCopier copier) { s_ammoTableCopier = copier; }
AmmoTableCopier GetAmmoTableCopier() { return s_ammoTableCopier; }

vrk::String AmmoStation::GetTypeName() const { return vrk::String("ammostation"); }

void AmmoStation::Initialise(const void*) {
  StartStation();
  if (MapManager* map = MapManager::Get()) map->AddMapIcon(GetOwner(), kMapIcon);
}

void AmmoStation::Shutdown() {
  if (MapManager* map = MapManager::Get()) map->RemoveMapIcon(GetOwner());
  StopStation();
}

bool AmmoStation::Use(vrk::Creature* user) {
  if (user == nullptr) return false;
  vrk::Array<int32_t> types{vrk::kMemGame};
  if (s_ammoTableCopier != nullptr) s_ammoTableCopier(user, types);
  bool gave = false;
  for (int32_t type : types) {
    GiveAmmunition give;
    give.ammunitionType = type;
    give.amount = kRefillAmount;
    SendGameMessage(user, give);
    if (give.taken != 0) gave = true;
  }
  return gave;
}

// ---- HealthStation ----

vrk::String HealthStation::GetTypeName() const { return vrk::String("healthstation"); }

void HealthStation::Initialise(const void*) {
  StartStation();
  if (MapManager* map = MapManager::Get()) map->AddMapIcon(GetOwner(), kMapIcon);
}

void HealthStation::Shutdown() {
  if (MapManager* map = MapManager::Get()) map->RemoveMapIcon(GetOwner());
  StopStation();
}

// Served when the heal or the bio-energy message was taken (its reply
// flag set).
bool HealthStation::Use(vrk::Creature* user) {
  if (user == nullptr) return false;
  Heal heal;
  heal.amount = kRefillAmount;
  SendGameMessage(user, heal);
  AddBioEnergy energy;
  energy.amount = kRefillAmount;
  SendGameMessage(user, energy);
  return heal.healed != 0 || energy.raised != 0;
}

vrk::Behavior* AmmoStationFactory(vrk::Creature*) { return new AmmoStation; }
vrk::Behavior* HealthStationFactory(vrk::Creature*) { return new HealthStation; }

}  // namespace game
