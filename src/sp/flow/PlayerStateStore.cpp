#include "sp/flow/PlayerStateStore.h"

#include <algorithm>
#include <cstring>

#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/Vector.h"
#include "game/core/PlayerLoadout.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerTune.h"
#include "ui/HUDTextPanel.h"
#include "sp/flow/MapState.h"
#include "sp/ui/SoldierName.h"
#include "sp/variants/PlayerCampaignState.h"
#include "sp/variants/PlayerMarkers.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/StateStream.h"
#include "world/regions/NamedBigFile.h"
#include "world/services/WorldLookups.h"

namespace sp {

namespace {

constexpr const char* kPlayerClass = "marlow";
constexpr const char* kScopeNames[PlayerStateStore::kScopeCount] = {"global", "mission", "map"};

bool IntOptionSet(const char* name) {
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  return options != nullptr && options->GetInt(vrk::Symbol(name), 0) != 0;
}

vrk::Vector3 ToVector3(const vrk::Vector4& v) { return vrk::Vector3(v.x, v.y, v.z); }

}  // namespace

const PlayerStateStore::BirthContext* PlayerStateStore::s_birth = nullptr;

PlayerStateStore::PlayerStateStore() = default;

PlayerStateStore::~PlayerStateStore() { ReleasePlayer(); }

void PlayerStateStore::LoadPlayerClass() {
  if (IntOptionSet("noplayer")) return;
  vrk::LoadNamedBigFile(vrk::String(kPlayerClass));
  playerClass_ = vrk::FindCreatureFactoryBySymbol(vrk::Symbol(kPlayerClass));
  if (auto* factory = static_cast<vrk::CreatureFactory*>(playerClass_.Get())) {
    const game::PlayerTune tune = game::PlayerTune::Read(factory->GetTuneRecord());
    if (tune.IsValid()) {
      const char* loadout = tune.Name(game::PlayerTuneOffset::kLoadoutName);
      const char* anchor = tune.Name(game::PlayerTuneOffset::kViewAnchorClass);
      if (loadout != nullptr) playerLoadout_ = FindLoadout(vrk::Symbol(loadout));
      if (anchor != nullptr) viewAnchorClass_ = vrk::FindCreatureFactoryBySymbol(vrk::Symbol(anchor));
    }
  }
  vrk::UnloadNamedBigFile();
  if (playerClass_.Get() == nullptr)
    vrk::ReportError("Player: no creature class \"%s\"; maps load without a player\n", kPlayerClass);
}

vrk::Creature* PlayerStateStore::GetPlayer() const { return player_.Get<vrk::Creature>(); }

void PlayerStateStore::Capture() {
  vrk::Creature* creature = GetPlayer();
  game::PlayerBehavior* player = creature != nullptr ? game::GetPlayerBehavior(creature->GetMainBehavior()) : nullptr;
  if (player == nullptr) return;
  // The map block begins with where the player stands and faces.
  CaptureWith(
      [](void* context, vrk::StateWriter& global, vrk::StateWriter& mission, vrk::StateWriter& map) {
        auto* behavior = static_cast<game::PlayerBehavior*>(context);
        const vrk::Creature* owner = behavior->GetOwner();
        map.WriteVector3(ToVector3(owner->GetPosition()));
        map.WriteVector3(ToVector3(owner->GetOrientation()));
        SavePlayerCampaignState(*behavior, global, mission, map);
      },
      player);
  vrk::GetDebugStream().Printf("Player state carried out: %s\n", DescribePlayerState(*player).CStr());
}

bool PlayerStateStore::CaptureWith(ScopeSave save, void* context) {
  uint8_t scratch[kScopeCount][500] = {};
  vrk::StateWriter writers[kScopeCount] = {vrk::StateWriter(scratch[kGlobal], kBudget[kGlobal]),
                                           vrk::StateWriter(scratch[kMission], kBudget[kMission]),
                                           vrk::StateWriter(scratch[kMap], kBudget[kMap])};
  save(context, writers[kGlobal], writers[kMission], writers[kMap]);
  bool stored = true;
  for (int32_t scope = 0; scope < kScopeCount; ++scope) {
    if (writers[scope].Overflowed()) {
      vrk::ReportError("Player state: the %s state does not fit its %u bytes; the block keeps its last state\n",
                       kScopeNames[scope], kBudget[scope]);
      stored = false;
      continue;
    }
    SetBlock(scope, scratch[scope], writers[scope].GetOffset());
  }
  return stored;
}

bool PlayerStateStore::SetBlock(int32_t scope, const uint8_t* data, uint32_t size) {
  if (scope < 0 || scope >= kScopeCount || size > kBudget[scope]) return false;
  if (size > 0) std::memcpy(blocks_[scope], data, size);
  used_[scope] = size;
  return true;
}

void PlayerStateStore::Restore(int32_t scope, vrk::StateReader& reader) {
  const int32_t size = reader.EnterBlock();
  if (!reader.HasSource()) {
    used_[scope] = 0;
  } else if (size < 0 || static_cast<uint32_t>(size) > kBudget[scope]) {
    vrk::ReportError("Player state: a saved %s block of %d bytes passes its %u; the block keeps its last state\n",
                     kScopeNames[scope], size, kBudget[scope]);
  } else {
    uint8_t bytes[500];
    if (reader.ReadBytes(bytes, static_cast<uint32_t>(size))) SetBlock(scope, bytes, static_cast<uint32_t>(size));
  }
  reader.LeaveBlock();
}

void PlayerStateStore::Save(int32_t scope, vrk::StateWriter& writer) const {
  writer.BeginBlock();
  writer.WriteBytes(blocks_[scope], used_[scope]);
  writer.EndBlock();
}

vrk::Creature* PlayerStateStore::BirthPlayer(const MapEntry& entry, vrk::Region* firstRegion) {
  vrk::StateReader global(blocks_[kGlobal], used_[kGlobal]);
  vrk::StateReader mission(blocks_[kMission], used_[kMission]);
  vrk::StateReader map(blocks_[kMap], used_[kMap]);
  if (used_[kGlobal] == 0) global.Detach();
  if (used_[kMission] == 0) mission.Detach();
  if (used_[kMap] == 0) map.Detach();

  vrk::Vector3 position;
  vrk::Vector3 orientation;
  if (map.HasSource()) {
    map.ReadVector3(position, vrk::Vector3());
    map.ReadVector3(orientation, vrk::Vector3());
  } else {
    PlayerMarkerRegistry* markers = PlayerMarkerRegistry::Get();
    vrk::Creature* marker = nullptr;
    switch (entry.mode) {
      case MapEntry::kNamedMarker:
        marker = markers != nullptr ? markers->FindByName(entry.marker) : nullptr;
        if (marker != nullptr) break;
        // The player is born at the default start instead.
        vrk::ReportError("BirthPlayer: could not find Player Marker \"%s\"\n", entry.marker.GetText());
        [[fallthrough]];
      case MapEntry::kDefaultStart:
        marker = markers != nullptr ? markers->GetFirst() : nullptr;
        break;
      case MapEntry::kRestore:
        birthState_ = kRestored;
        return nullptr;
      default:
        return nullptr;
    }
    if (marker != nullptr) {
      position = ToVector3(marker->GetPosition());
      orientation = ToVector3(marker->GetOrientation());
    }
  }

  const BirthContext context{&global, &mission, &map, firstRegion};
  vrk::Creature* player = nullptr;
  if (auto* factory = static_cast<vrk::CreatureFactory*>(playerClass_.Get())) {
    vrk::BirthParams params;
    params.factory = factory;
    params.position = position;
    params.orientation = orientation;
    params.name = vrk::String("player");
    params.region = firstRegion;
    s_birth = &context;
    player = vrk::BirthCreature(params);
    s_birth = nullptr;
  }
  player_ = player != nullptr ? player->GetWeakRef() : vrk::WeakRef();
  birthState_ = kBorn;
  if (player != nullptr)
    vrk::GetDebugStream().Printf("Player born at (%.2f, %.2f, %.2f)\n", position.x, position.y, position.z);
  return player;
}

void PlayerStateStore::ReleasePlayer() {
  birthState_ = kNoPlayer;
  if (vrk::Creature* player = GetPlayer()) {
    vrk::QueueCreatureDeletion(player);
    vrk::DeletePendingCreatures();
  }
  player_ = vrk::WeakRef();
}

// ---- fallen names ----

namespace {
vrk::Array<int32_t>* s_fallenNames = nullptr;
}  // namespace

vrk::Array<int32_t>& FallenNameList::Names() {
  if (s_fallenNames == nullptr) s_fallenNames = new vrk::Array<int32_t>(kInitialCapacity, vrk::kMemGame);
  return *s_fallenNames;
}

void FallenNameList::Release() {
  delete s_fallenNames;
  s_fallenNames = nullptr;
}

void FallenNameList::Save(vrk::StateWriter& writer) {
  const vrk::Array<int32_t>& names = Names();
  const int32_t count = std::min(names.GetCount(), kMaxSaved);
  writer.WriteInt(count);
  for (int32_t i = 0; i < count; ++i) writer.WriteInt(names[i]);
}

void FallenNameList::Load(vrk::StateReader& reader) {
  vrk::Array<int32_t>& names = Names();
  names.Clear();
  const int32_t count = reader.ReadInt(0);
  if (count < 0 || count > kMaxSaved || static_cast<uint32_t>(count) * 4 > reader.GetRemaining()) {
    if (count != 0) vrk::ReportError("Saved state: %d fallen names do not fit the state; none read\n", count);
    if (count > 0) reader.Skip(reader.GetRemaining() + 1);  // the state is damaged: nothing more is read
    return;
  }
  for (int32_t i = 0; i < count; ++i) names.Add(reader.ReadInt(0));
}

void FallenNameList::Sort() {
  vrk::Array<int32_t>& names = Names();
  std::sort(names.begin(), names.end());
}

void FallenNameList::Fill(HUDTextPanel& left, HUDTextPanel& right) {
  // The blank lines keep the names below the panels' first places.
  constexpr int kBlankLines = 30;
  for (int i = 0; i < kBlankLines; ++i) {
    left.AppendLine(vrk::UTF8String(""));
    right.AppendLine(vrk::UTF8String(""));
  }
  const vrk::Array<int32_t>& names = Names();
  int32_t shown = 0;
  for (int32_t i = 0; i < names.GetCount(); ++i) {
    if (i > 0 && names[i] == names[i - 1]) continue;
    HUDTextPanel& panel = shown % 2 == 0 ? left : right;
    panel.AppendLine(SoldierName::Text(static_cast<uint32_t>(names[i])));
    ++shown;
  }
}

}  // namespace sp
