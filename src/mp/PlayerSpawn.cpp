#include "mp/PlayerSpawn.h"

#include "mp/DeviceAvatars.h"

#include <vector>

#include "app/ObjectListRecord.h"
#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/Matrix.h"
#include "foundation/String.h"
#include "game/core/PlayerLoadout.h"
#include "mp/AvatarMarker.h"
#include "mp/MPGame.h"
#include "mp/PlayerAvatar.h"
#include "mp/Projectiles.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureProcess.h"
#include "world/models/Model.h"
#include "world/models/ModelManager.h"
#include "world/regions/LevelRecordChecks.h"
#include "world/regions/NamedBigFile.h"
#include "world/regions/Region.h"
#include "world/services/WorldLookups.h"

namespace {

// The avatar classes of the match, by clan and loadout type, kept from the
// player's bigfile.
vrk::RefPtr<vrk::RefObject> s_avatarClasses[2][6];
// The local player's puppet body class by clan, from the same bigfile.
vrk::RefPtr<vrk::RefObject> s_puppetClasses[2];
// The avatars' marker models: nothing else holds them once the bigfile is
// let go, and an avatar is born long after.
std::vector<vrk::RefPtr<vrk::RefObject>> s_markerModels;

void KeepMarkerModel(const vrk::RefPtr<vrk::RefObject>& avatarClass) {
  const auto* factory = static_cast<const vrk::CreatureFactory*>(avatarClass.Get());
  if (factory == nullptr) return;
  const AvatarClassData* data =
      CheckAvatarClassData(vrk::CreatureClass::GetData(factory), vrk::RecordExtent(factory->GetTuneRecord()));
  if (data == nullptr || data->markerModel.raw() == 0) return;
  if (vrk::Model* model = vrk::ModelManager::GetModel(vrk::Symbol(data->markerModel.get())))
    s_markerModels.push_back(vrk::RefPtr<vrk::RefObject>(model));
}

bool NoPlayer() {
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  return options != nullptr && options->GetInt(vrk::Symbol("noplayer"), 0) != 0;
}

bool IsPlayer(const vrk::Creature& creature) {
  const vrk::Behavior* main = creature.GetMainBehavior();
  return main != nullptr && main->GetTypeName().Compare("player") == 0;
}

bool InMap(const vrk::Creature& creature, const ObjectListRecord& map) {
  for (vrk::Region* region : map.GetRegions()) {
    if (region != nullptr && (creature.GetRegion() == region || creature.GetPlacementRegion() == region)) return true;
  }
  return false;
}

}  // namespace

void PlayerState::Init() {
  if (NoPlayer()) return;
  vrk::LoadNamedBigFile(vrk::String(kPlayerClass));
  playerClass_ = vrk::RefPtr<vrk::RefObject>(vrk::FindCreatureFactoryBySymbol(vrk::Symbol(kPlayerClass)));
  for (int32_t type = 0; type < 6; ++type)
    loadouts_[type] = vrk::RefPtr<vrk::RefObject>(const_cast<PlayerLoadout*>(MPGame::GetSpawnLoadout(type)));
  for (int32_t clan = 0; clan < 2; ++clan) {
    for (int32_t type = 0; type < 6; ++type) {
      const char* name = MPGame::GetAvatarClassName(clan, type);
      if (name != nullptr && *name != '\0')
        s_avatarClasses[clan][type] = vrk::RefPtr<vrk::RefObject>(vrk::FindCreatureFactoryBySymbol(vrk::Symbol(name)));
      KeepMarkerModel(s_avatarClasses[clan][type]);
    }
    const char* puppet = MPGame::GetPuppetClassName(clan);
    if (puppet != nullptr && *puppet != '\0')
      s_puppetClasses[clan] = vrk::RefPtr<vrk::RefObject>(vrk::FindCreatureFactoryBySymbol(vrk::Symbol(puppet)));
  }
  vrk::UnloadNamedBigFile();
  if (playerClass_.Get() == nullptr)
    vrk::ReportError("PlayerState: no creature class \"%s\"; the match's players spawn without a body\n", kPlayerClass);
}

void PlayerState::Release() {
  Despawn();
  playerClass_ = vrk::RefPtr<vrk::RefObject>();
  for (auto& classes : s_avatarClasses)
    for (vrk::RefPtr<vrk::RefObject>& avatar : classes) avatar = vrk::RefPtr<vrk::RefObject>();
  for (vrk::RefPtr<vrk::RefObject>& puppet : s_puppetClasses) puppet = vrk::RefPtr<vrk::RefObject>();
  s_markerModels.clear();
  for (vrk::RefPtr<vrk::RefObject>& loadout : loadouts_) loadout = vrk::RefPtr<vrk::RefObject>();
}

vrk::CreatureFactory* PlayerState::GetAvatarClass(int32_t clan, int32_t type) {
  if (clan < 0 || clan > 1 || type < 0 || type > 5) return nullptr;
  return static_cast<vrk::CreatureFactory*>(s_avatarClasses[clan][type].Get());
}

vrk::CreatureFactory* PlayerState::GetPuppetClass(int32_t clan) {
  if (clan < 0 || clan > 1) return nullptr;
  auto* factory = static_cast<vrk::CreatureFactory*>(s_puppetClasses[clan].Get());
  const char* name = MPGame::GetPuppetClassName(clan);
  // A class that was not there is held as the "loadingerror" one.
  return factory != nullptr && name != nullptr && factory->GetClassName() == vrk::Symbol(name) ? factory : nullptr;
}

vrk::Creature* PlayerState::GetCreature() const { return creature_.Get<vrk::Creature>(); }

vrk::Creature* PlayerState::Spawn(const SpawnRequest& request) {
  if (request.kind != 1) return nullptr;
  vrk::Matrix transform;
  ObjectListRecord* map = nullptr;
  if (!SpawnPointChooser::Choose(transform, map, request.team)) {
    spawnState_ = kNoSpawnPoint;
    vrk::GetDebugStream().Printf("PlayerState: no spawn point for team %d\n", static_cast<int>(request.team));
    return nullptr;
  }
  vrk::Vector3 rotation;
  vrk::Matrix::GetEulerAngles(rotation, transform);
  const vrk::Vector3 position(transform.m[3][0], transform.m[3][1], transform.m[3][2]);
  if (auto* factory = static_cast<vrk::CreatureFactory*>(playerClass_.Get())) {
    vrk::BirthParams params;
    params.factory = factory;
    params.position = position;
    params.orientation = rotation;
    params.name = vrk::String("player");
    params.region = map != nullptr ? map->Front() : nullptr;
    vrk::Creature* creature = vrk::BirthCreature(params);
    creature_ = creature != nullptr ? creature->GetWeakRef() : vrk::WeakRef();
    if (creature != nullptr)
      vrk::GetDebugStream().Printf("PlayerState: player spawned at (%.1f, %.1f, %.1f)\n", position.x, position.y,
                                   position.z);
  }
  spawnState_ = kSpawned;
  return GetCreature();
}

void PlayerState::Despawn() {
  spawnState_ = kNotSpawned;
  if (vrk::Creature* creature = GetCreature()) vrk::QueueCreatureDeletion(creature);
  creature_ = vrk::WeakRef();
}

int32_t RemovePlacedPlayers(ObjectListRecord& map) {
  int32_t removed = 0;
  for (vrk::Creature* creature : vrk::SnapshotAllCreatures()) {
    if (creature == nullptr || !IsPlayer(*creature) || !InMap(*creature, map)) continue;
    vrk::QueueCreatureDeletion(creature);
    ++removed;
  }
  if (removed != 0) vrk::DeletePendingCreatures();
  return removed;
}

// ---- "playermarkernet" ----

vrk::String PlayerMarkerNet::GetTypeName() const { return vrk::String("playermarkernet"); }

void PlayerMarkerNet::Initialise(const void* parameters) {
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  owner->DisableMessageHook(vrk::Symbol("process_msg"));
  const auto* list = vrk::CheckedRecord<int32_t>(parameters, GetParametersExtent(), "playermarkernet");
  list_ = list != nullptr ? *list : SpawnPointChooser::kFree;
  if (list_ < 0 || list_ >= SpawnPointChooser::kListCount) {
    vrk::ReportError("playermarkernet: \"%s\" names spawn list %d: not a spawn point\n", owner->GetName().GetText(),
                     static_cast<int>(list_));
    return;
  }
  SpawnPointChooser::AddSpawnPoint(owner, list_);
  added_ = true;
}

void PlayerMarkerNet::Shutdown() {
  if (added_) SpawnPointChooser::RemoveSpawnPoint(list_, GetOwner());
  added_ = false;
}

namespace {
vrk::Behavior* PlayerMarkerNetFactory(vrk::Creature*) { return new PlayerMarkerNet(); }
}  // namespace

int RegisterSkirmishBehaviors() {
  const int markers =
      vrk::RegisterBehaviorFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol("playermarkernet"), &PlayerMarkerNetFactory);
  return markers + PlayerAvatar::Register() + deviceavatars::Register() + Projectiles::RegisterBehaviors();
}
