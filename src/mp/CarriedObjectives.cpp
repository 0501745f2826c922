#include "mp/CarriedObjectives.h"

#include <cstdio>
#include <map>
#include <type_traits>

#include "app/ObjectListRecord.h"
#include "foundation/DebugOutput.h"
#include "game/objects/BombSites.h"
#include "game/objects/CarriedObjectiveAvatars.h"
#include "kit/ObjDup/DORef.h"
#include "mp/Announcer.h"
#include "mp/LevelObjectRegistry.h"
#include "mp/LocalPlayer.h"
#include "mp/MPGame.h"
#include "mp/MPGameData.h"
#include "mp/NetObjectManager.h"
#include "mp/objects/IGameObject.h"
#include "net/ddl/GameDDL.h"
#include "net/ddl/ObjectiveLookups.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureFactory.h"
#include "world/services/WorldLookups.h"

namespace CarriedObjectives {

namespace {

float FlagReturnSeconds() {
  const MPGameData* data = MPGame::GetGameData();
  return data != nullptr ? data->flagReturnSeconds : 0.0f;
}

// How much farther than an objective's radius a player's networked position
// may lie when the master takes a pick-up: it reaches the master late, by
// about what a running player covers in a third of a second.
constexpr float kReachSlack = 4.0f;

// The pick-up radius of a carried objective class as its avatars here know
// it, plus the slack; 0 (no check) while no avatar is born.
float PickupReach(uint32_t classId) {
  for (const auto& entry : IGameObject::GetInstances(classId)) {
    vrk::Creature* avatar = entry.second->GetAvatar();
    const auto* behavior =
        avatar != nullptr ? dynamic_cast<const game::CarriedObjectiveAvatar*>(avatar->GetMainBehavior()) : nullptr;
    if (behavior != nullptr && behavior->GetRadius() > 0.0f) return behavior->GetRadius() + kReachSlack;
  }
  return 0.0f;
}

float FlagPickupReach() { return PickupReach(DOFlag::s_uiClassID); }
float TokenPickupReach() { return PickupReach(DOHunterToken::s_uiClassID); }

float TokenReturnSeconds() {
  const MPGameData* data = MPGame::GetGameData();
  return data != nullptr ? data->hunterTokenReturnSeconds : 0.0f;
}

bool TokenHome(float position[3]) {
  vrk::Creature* base = NetObjectManager::Level().GetHunterBase();
  if (base == nullptr) return false;
  const vrk::Vector4& p = base->GetPosition();
  position[0] = p.x;
  position[1] = p.y;
  position[2] = p.z;
  return true;
}

float BombPickupReach() { return PickupReach(DOBomb::s_uiClassID); }

// A figure of the match data; 0 before the data is here.
template <auto Field>
auto FromGameData() {
  const MPGameData* data = MPGame::GetGameData();
  return data != nullptr ? data->*Field : std::remove_cvref_t<decltype(data->*Field)>{};
}

uint16_t BombRandomSpawn() { return NetObjectManager::GetRandomBombSpawn(); }

void PositionOf(const vrk::Creature& c, float position[3]) {
  const vrk::Vector4& p = c.GetPosition();
  position[0] = p.x;
  position[1] = p.y;
  position[2] = p.z;
}

bool BombSpawnPosition(uint16_t id, float position[3]) {
  vrk::Creature* spawn = NetObjectManager::Level().GetBombSpawn(id);
  if (spawn == nullptr) return false;
  PositionOf(*spawn, position);
  return true;
}

// A target's team and where it stands; a target known here whose creature
// is gone has no place.
bool BombTarget(uint16_t id, int32_t& team, float position[3]) {
  const LevelObjectRegistry::BombTarget* target = NetObjectManager::Level().GetBombTarget(id);
  if (target == nullptr) return false;
  const auto* creature = target->creature.Get<vrk::Creature>();
  if (creature == nullptr) return false;
  team = target->team;
  PositionOf(*creature, position);
  return true;
}

// How near a target a player's networked position must be when the master
// takes a plant or a defuse: the target's radius (its class record), plus
// the slack, plus the use ray's reach from the eye.
constexpr float kUseReach = 12.0f;
float BombTargetReach(uint16_t id) {
  const LevelObjectRegistry::BombTarget* target = NetObjectManager::Level().GetBombTarget(id);
  const auto* creature = target != nullptr ? target->creature.Get<vrk::Creature>() : nullptr;
  const auto* base =
      creature != nullptr ? dynamic_cast<const game::DemolitionBase*>(creature->GetMainBehavior()) : nullptr;
  return (base != nullptr ? base->GetRadius() : 0.0f) + kReachSlack + kUseReach;
}

void BombExplodes(Kit::DOHandle persona, uint16_t target) {
  for (const auto& entry : IGameObject::GetInstances(DOBomb::s_uiClassID))
    static_cast<IGOBomb*>(entry.second)->OnExplode(persona, target);
}

bool IsSuspended(const vrk::Creature& c) { return (c.GetStateWord() & vrk::Creature::kSuspended) != 0; }

vrk::Vector4 At(const NetPos3& p) {
  return vrk::Vector4(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), 1.0f);
}

const DOSession* Session() {
  Kit::DORef ref(Kit::g_hSession.GetHandle());
  return ref.As<DOSession>();
}

bool CarrierGone(Kit::DOHandle carrier) {
  Kit::DORef ref(carrier);
  return ref.As<DOPlayer>() == nullptr;
}

// The creature that shows a carrier on this station: the local player's
// own, or another station's player's avatar; null while it is not shown.
vrk::Creature* CarrierCreature(Kit::DOHandle carrier) {
  if (carrier.IsNull()) return nullptr;
  if (carrier == NetObjectManager::GetLocalPlayer()) return IGOLocalPlayer::GetPlayerCreature();
  vrk::Creature* avatar = NetObjectManager::GetPlayerCreature(carrier);
  return avatar != nullptr && !IsSuspended(*avatar) ? avatar : nullptr;
}

// Each objective is in play only in its game types: a map that holds the
// flags and the hunter token ("flags") brings neither home in the other
// types, so that nobody takes a flag in "hnt" or becomes the hunter in
// "ctf".
bool FlagsInPlay() {
  const uint32_t type = NetObjectManager::GetGameType();
  return type == ddl::kTypeCTF || type == ddl::kTypeSTF;
}

bool HunterTokenInPlay() { return NetObjectManager::GetGameType() == ddl::kTypeHNT; }

void MasterStep(DOFlag& flag) {
  const DOSession* session = Session();
  if (session == nullptr || !FlagsInPlay()) return;
  if (session->ds_map.m_roundState == 0 && flag.GetState() == DOFlag::kInactive) {
    if (vrk::Creature* home = NetObjectManager::Level().GetFlagHome(flag.GetTeam())) {
      const vrk::Vector4& p = home->GetPosition();
      const float at[3] = {p.x, p.y, p.z};
      flag.SetHome(at);
    }
  }
  if (flag.GetState() == DOFlag::kCarried && CarrierGone(flag.ds_state.m_hCarrier)) flag.ReturnHome();
  flag.Tick();
}

void MasterStep(DOHunterToken& token) {
  const DOSession* session = Session();
  if (session == nullptr || !HunterTokenInPlay()) return;
  if (session->ds_map.m_roundState == 0 && token.GetState() == DOHunterToken::kInactive) token.ReturnHome();
  if (token.GetState() == DOHunterToken::kCarried && CarrierGone(token.ds_state.m_hCarrier)) token.ReturnHome();
  token.Tick();
}

bool BombInPlay() {
  const uint32_t type = NetObjectManager::GetGameType();
  return type == ddl::kTypeDEM || type == ddl::kTypeHOT;
}

void MasterStep(DOBomb& bomb) {
  const DOSession* session = Session();
  if (session == nullptr || !BombInPlay()) return;
  if (session->ds_map.m_roundState == 0 && bomb.GetState() == DOBomb::kInactive &&
      NetObjectManager::Level().GetBombSpawnCount() != 0)
    bomb.ReturnHome();
  if (bomb.GetState() == DOBomb::kCarried && CarrierGone(bomb.ds_state.m_hCarrier)) bomb.ReturnHome();
  bomb.Tick();
}

// A carried objective's avatar of the match data's class, named prefix and
// the object's handle, at position; null when there is no such class
// here (the parameters are deleted then).
vrk::Creature* BirthAvatar(const MPName& classField, const char* prefix, Kit::DOHandle handle,
                           const vrk::Vector4& at, vrk::BehaviorParameters* parameters) {
  const char* className = MPGame::GetGameDataText(classField);
  auto* factory = className != nullptr && className[0] != '\0'
                      ? static_cast<vrk::CreatureFactory*>(vrk::FindCreatureFactoryBySymbol(vrk::Symbol(className)))
                      : nullptr;
  if (factory == nullptr) {
    delete parameters;
    return nullptr;
  }
  char name[40];
  std::snprintf(name, sizeof name, "%s%08x", prefix, handle.GetValue());
  vrk::BirthParams birth;
  birth.factory = factory;
  birth.name = vrk::String(name);
  birth.parameters = parameters;
  birth.position = vrk::Vector3(at.x, at.y, at.z);
  // The class lives in the map's files.
  const ObjectListRecord* map = GetCurrentMapRecord();
  birth.region = map != nullptr ? map->Front() : nullptr;
  vrk::Creature* avatar = vrk::BirthCreature(birth);
  if (avatar != nullptr) vrk::GetDebugStream().Printf("CarriedObjectives: \"%s\" of class \"%s\"", name, className);
  return avatar;
}

bool Birth(IGOFlag& igo, const DOFlag& flag) {
  const MPGameData* data = MPGame::GetGameData();
  if (data == nullptr) return false;
  auto* parameters = new game::CtfFlag::Parameters();
  parameters->handle = igo.GetHandle().GetValue();
  parameters->team = flag.GetTeam();
  vrk::Creature* avatar =
      BirthAvatar(data->flagClass, "CTFFlag", igo.GetHandle(), At(flag.ds_state.m_pos), parameters);
  if (avatar == nullptr) return false;
  igo.SetAvatar(avatar);
  vrk::GetDebugStream().Printf(" shows the flag of team %d\n", static_cast<int>(flag.GetTeam()));
  return true;
}

bool Birth(IGOHunterToken& igo, const DOHunterToken& token) {
  const MPGameData* data = MPGame::GetGameData();
  if (data == nullptr) return false;
  vrk::Creature* avatar =
      BirthAvatar(data->hunterTokenClass, "HunterToken", igo.GetHandle(), At(token.ds_state.m_pos), nullptr);
  if (avatar == nullptr) return false;
  igo.SetAvatar(avatar);
  vrk::GetDebugStream().Printf(" shows the hunter token\n");
  return true;
}

bool Birth(IGOBomb& igo, const DOBomb& bomb) {
  const MPGameData* data = MPGame::GetGameData();
  if (data == nullptr) return false;
  vrk::Creature* avatar = BirthAvatar(data->bombClass, "Bomb", igo.GetHandle(), At(bomb.ds_state.m_pos), nullptr);
  if (avatar == nullptr) return false;
  igo.SetAvatar(avatar);
  vrk::GetDebugStream().Printf(" shows the bomb\n");
  return true;
}

// The carrier each objective was last seen with here, to report changes.
std::map<uint32_t, uint32_t> s_carriers;

void ReportCarrier(Kit::DOHandle object, const char* what, uint8_t state, Kit::DOHandle holder, bool carried) {
  const uint32_t carrier = carried ? holder.GetValue() : 0;
  uint32_t& last = s_carriers[object.GetValue()];
  if (carrier == last) return;
  last = carrier;
  if (carrier != 0)
    vrk::GetDebugStream().Printf("CarriedObjectives: %s is carried by %08x\n", what, carrier);
  else
    vrk::GetDebugStream().Printf("CarriedObjectives: %s is no longer carried (state %d)\n", what,
                                 static_cast<int>(state));
}

void Place(vrk::Creature& avatar, const vrk::Vector4& at) {
  avatar.SetPosition(at);
  avatar.UpdateTransform();
}

}  // namespace

void Install() {
  IGOFlag::SetDriver(&DriveFlag);
  IGOHunterToken::SetDriver(&DriveHunterToken);
  IGOBomb::SetDriver(&DriveBomb);
  IGOBomb::SetExplosion(&ExplodeBomb);
  DOBomb::Hooks bomb;
  bomb.fuseSeconds = &FromGameData<&MPGameData::bombFuseSeconds>;
  bomb.afterExplosionSeconds = &FromGameData<&MPGameData::bombExplodedReturnSeconds>;
  bomb.dropReturnSeconds = &FromGameData<&MPGameData::bombDroppedReturnSeconds>;
  bomb.homeCountdownSeconds = &FromGameData<&MPGameData::bombHotCountdown>;
  bomb.randomSpawn = &BombRandomSpawn;
  bomb.spawnPosition = &BombSpawnPosition;
  bomb.target = &BombTarget;
  bomb.pickupReach = &BombPickupReach;
  bomb.targetReach = &BombTargetReach;
  bomb.explode = &BombExplodes;
  DOBomb::SetHooks(bomb);
  DOFlag::SetHooks({&FlagReturnSeconds, &FlagPickupReach});
  DOHunterToken::SetHooks({&TokenReturnSeconds, &TokenHome, &TokenPickupReach});
}

void Remove() {
  s_carriers.clear();
  IGOFlag::SetDriver(nullptr);
  IGOHunterToken::SetDriver(nullptr);
  IGOBomb::SetDriver(nullptr);
  IGOBomb::SetExplosion(nullptr);
  DOBomb::SetHooks({});
  DOFlag::SetHooks({});
  DOHunterToken::SetHooks({});
}

void DriveFlag(IGOFlag& igo, float) {
  Kit::DORef ref(igo.GetHandle());
  DOFlag* flag = ref.As<DOFlag>();
  if (flag != nullptr && flag->IsADuplicationMaster()) MasterStep(*flag);
  const int8_t state = flag != nullptr ? flag->GetState() : DOFlag::kInactive;
  if (flag != nullptr) {
    char what[32];
    std::snprintf(what, sizeof what, "the flag of team %d", static_cast<int>(flag->GetTeam()));
    ReportCarrier(igo.GetHandle(), what, static_cast<uint8_t>(state), flag->ds_state.m_hCarrier,
                  state == DOFlag::kCarried);
  }
  if (state < DOFlag::kAtHome || state > DOFlag::kDropped) {
    igo.ReleaseAvatar();
    return;
  }
  if (igo.GetAvatar() == nullptr && !Birth(igo, *flag)) return;
  vrk::Creature* avatar = igo.GetAvatar();
  vrk::Creature* carrier = state == DOFlag::kCarried ? CarrierCreature(flag->ds_state.m_hCarrier) : nullptr;
  if (state == DOFlag::kCarried && carrier == nullptr) {
    Place(*avatar, At(flag->ds_state.m_pos));
    if (!IsSuspended(*avatar)) avatar->Suspend();
    return;
  }
  if (IsSuspended(*avatar)) avatar->Resume();
  // A carried flag rides above its carrier's head.
  if (carrier != nullptr) {
    vrk::Vector4 at = carrier->GetPosition();
    at.z += 2.0f;
    Place(*avatar, at);
  } else {
    Place(*avatar, At(flag->ds_state.m_pos));
  }
}

void DriveHunterToken(IGOHunterToken& igo, float) {
  Kit::DORef ref(igo.GetHandle());
  DOHunterToken* token = ref.As<DOHunterToken>();
  if (token != nullptr && token->IsADuplicationMaster()) MasterStep(*token);
  const uint8_t state = token != nullptr ? token->GetState() : DOHunterToken::kInactive;
  if (token != nullptr)
    ReportCarrier(igo.GetHandle(), "the hunter token", state, token->ds_state.m_hCarrier,
                  state == DOHunterToken::kCarried);
  // A carried token has no avatar.
  if (state != DOHunterToken::kAtHome && state != DOHunterToken::kDropped) {
    igo.ReleaseAvatar();
    return;
  }
  if (igo.GetAvatar() == nullptr && !Birth(igo, *token)) return;
  igo.GetAvatar()->SetPosition(At(token->ds_state.m_pos));
}

// The avatar's place by the bomb's state: at its spawn point, on its
// carrier, on the ground, or on the base it is planted at.
void DriveBomb(IGOBomb& igo, float) {
  Kit::DORef ref(igo.GetHandle());
  DOBomb* bomb = ref.As<DOBomb>();
  if (bomb != nullptr && bomb->IsADuplicationMaster()) MasterStep(*bomb);
  const uint8_t state = bomb != nullptr ? bomb->GetState() : DOBomb::kInactive;
  if (state != DOBomb::kExploded) {
    igo.SetAnnouncedSecond(IGOBomb::kNoSecond);
  } else {
    const double left = static_cast<double>(bomb->ds_state.m_stateTime - ddl::SessionTimeNow()) / 1000.0;
    int32_t second = igo.GetAnnouncedSecond();
    const int32_t event = BombCountdownEvent(left > 0.0 ? left : 0.0, second, second);
    if (event >= 0) {
      igo.SetAnnouncedSecond(second);
      if (MPVOManager* vo = MPVOManager::Get()) vo->PlayEvent(event);
    }
  }
  if (bomb != nullptr)
    ReportCarrier(igo.GetHandle(), "the bomb", state, bomb->ds_state.m_hCarrier, state == DOBomb::kCarried);
  if (state < DOBomb::kAtHome || state > DOBomb::kPlanted) {
    igo.ReleaseAvatar();
    return;
  }
  if (igo.GetAvatar() == nullptr && !Birth(igo, *bomb)) return;
  vrk::Creature* avatar = igo.GetAvatar();
  vrk::Creature* host = nullptr;
  vrk::Vector4 at = At(bomb->ds_state.m_pos);
  const LevelObjectRegistry& level = NetObjectManager::Level();
  switch (state) {
    case DOBomb::kAtHome:
      host = level.GetBombSpawn(bomb->ds_state.m_nTargetRUID);
      break;
    case DOBomb::kCarried:
      host = CarrierCreature(bomb->ds_state.m_hCarrier);
      break;
    case DOBomb::kPlanted: {
      const LevelObjectRegistry::BombTarget* target = level.GetBombTarget(bomb->ds_state.m_nTargetRUID);
      host = target != nullptr ? target->creature.Get<vrk::Creature>() : nullptr;
      break;
    }
    default:
      break;
  }
  if (state != DOBomb::kDropped && host == nullptr) {
    Place(*avatar, at);
    if (!IsSuspended(*avatar)) avatar->Suspend();
    return;
  }
  if (IsSuspended(*avatar)) avatar->Resume();
  if (host != nullptr) {
    at = host->GetPosition();
    // A carried bomb rides on its carrier's back.
    if (state == DOBomb::kCarried) at.z += 1.0f;
  }
  Place(*avatar, at);
}

int32_t BombCountdownEvent(double r, int32_t lastSecond, int32_t& second) {
  static constexpr struct {
    double from, to;
    int32_t second;
    int32_t event;
  } kLines[] = {{0.5, 1.0, 1, kVOBombCountdown7 + 5}, {1.5, 2.0, 2, kVOBombCountdown7 + 4},
                {2.5, 3.0, 3, kVOBombCountdown7 + 3}, {3.5, 4.0, 4, kVOBombCountdown7 + 2},
                {4.5, 5.0, 5, kVOBombCountdown7 + 1}, {6.5, 7.0, 7, kVOBombCountdown7}};
  if (!(r > 0.5)) return -1;
  for (const auto& line : kLines) {
    if (r > line.from && r <= line.to && line.second < lastSecond) {
      second = line.second;
      return line.event;
    }
  }
  return -1;
}

void ExplodeBomb(IGOBomb&, Kit::DOHandle persona, uint16_t target) {
  vrk::GetDebugStream().Printf("CarriedObjectives: the bomb goes off at target %u for %08x\n",
                               static_cast<unsigned>(target), persona.GetValue());
  const LevelObjectRegistry::BombTarget* at = NetObjectManager::Level().GetBombTarget(target);
  vrk::Creature* creature = at != nullptr ? at->creature.Get<vrk::Creature>() : nullptr;
  auto* base = creature != nullptr ? dynamic_cast<game::DemolitionBase*>(creature->GetMainBehavior()) : nullptr;
  if (base != nullptr) base->Explode();
}

}  // namespace CarriedObjectives
