#include "mp/PlayerEvents.h"

#include "foundation/DebugOutput.h"
#include "game/core/WeaponRecord.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/player/DOPlayer.h"
#include "game/player/PlayerBehavior.h"
#include "game/puppet/PuppetEffects.h"
#include "game/weapons/WeaponFactory.h"
#include "kit/ObjDup/DORef.h"
#include "mp/LocalPlayer.h"
#include "mp/MPGame.h"
#include "mp/NetObjectManager.h"
#include "mp/PlayerAvatar.h"
#include "mp/Network.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "mp/objects/IGameObject.h"
#include "net/ddl/GameDDL.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureProcess.h"

namespace {

constexpr uint16_t kDryBit = 0x2000;
constexpr uint16_t kAlternateBit = 0x8000;

game::PlayerBehavior* PlayerOf(vrk::Creature* creature) {
  return creature != nullptr ? game::GetPlayerBehavior(creature->GetMainBehavior()) : nullptr;
}

// The local participant's DOPlayer, resolved at every use.
template <class Send>
void OnLocalPlayer(Send send) {
  Kit::DORef ref(NetObjectManager::GetLocalPlayer());
  if (DOPlayer* player = ref.As<DOPlayer>()) send(*player);
}

// The local player's weapons send their shots here.
class LocalShots : public game::DOPlayer {
 public:
  void WeaponsFire(uint16_t fireWord) override {
    OnLocalPlayer([&](::DOPlayer& p) { p.WeaponsFire(fireWord); });
  }
  void StormPulse(uint32_t targetHandle) override {
    OnLocalPlayer([&](::DOPlayer& p) { p.EStormPulse(Kit::DOHandle(targetHandle)); });
  }
  void WeaponsFireWithSpang(const std::vector<game::SpangHit>& hits) override {
    ShotgunAltFireHits burst;
    burst.hits.reserve(hits.size());
    for (const game::SpangHit& h : hits) {
      ShotgunAltFireHit out;
      for (int i = 0; i < 3; ++i) {
        out.position[i] = h.position[i];
        out.angles[i] = h.angles[i];
      }
      out.target = Kit::DOHandle(static_cast<uint32_t>(h.netHandle));
      out.value = static_cast<uint32_t>(h.placement[0]);
      out.kind = h.placement[1];
      burst.hits.push_back(out);
    }
    OnLocalPlayer([&](::DOPlayer& p) { p.ShotgunAltFire(burst); });
  }
};

// What reaches this station's game of the players' calls.
class Handler : public DOPlayer::Calls {
 public:
  void WeaponsFire(DOPlayer& player, int16_t fireWord, const NetPos3* target) override {
    (void)target;  // the trail to a target is drawn by the avatar's puppet
    if (IGameObject::Find(player.GetHandle()) == nullptr) return;  // not here yet, or gone
    const vrk::Vector3 at(player.ds_pos.m_values[0], player.ds_pos.m_values[1], player.ds_pos.m_values[2]);
    PlayerEvents::PlayRemoteShot(player.GetHandle(), fireWord, at);
  }
  // Hits and pushes are the local player object's to take.
  void GetHit(DOPlayer&, int8_t kind, float amount, uint32_t hit, const NetPos3& at, Kit::DOHandle attacker) override {
    if (IGOLocalPlayer* local = IGOLocalPlayer::Get())
      local->GetHit(kind, hit, vrk::Vector4(at.x, at.y, at.z, 1.0f), attacker, amount);
  }
  void ApplyImpulse(DOPlayer&, const vrk::Vector3& direction, float magnitude) override {
    if (IGOLocalPlayer* local = IGOLocalPlayer::Get()) local->ApplyImpulse(direction, magnitude);
  }
  // A loadout won from a kill is announced to its winner, the player's station.
  void LoadoutAcquired(DOPlayer&, int8_t loadout) override { MPGame::OnLoadoutAcquired(loadout); }
};

// The participants coming and going, as this station sees them.
void SayParticipant(const DOPersona& persona, const char* what) {
  vrk::GetDebugStream().Printf("PlayerEvents: %s %s the match\n", persona.GetDisplayName().CStr(), what);
}
void Joined(const DOPersona& persona) {
  SayParticipant(persona, "joined");
  MPGame::OnPlayerJoined(persona.GetHandle());
}
void Left(const DOPersona& persona) {
  SayParticipant(persona, "left");
  MPGame::OnPlayerLeft(persona.GetHandle());
}

void PurgeScores() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  if (auto* session = store != nullptr ? dynamic_cast<DOSession*>(store->Find(Kit::g_hSession.GetHandle())) : nullptr)
    session->PurgeScores();
}

// Everyone else has gone: is the connection still there?
void Alone() {
  if (Network* network = Network::Get()) network->TriggerConnectionHealthCheck();
}

const DOPersona::Hooks kPersonaHooks = [] {
  DOPersona::Hooks hooks;
  hooks.localPersona = &NetObjectManager::GetLocalPersona;
  hooks.joined = &Joined;
  hooks.left = &Left;
  hooks.purgeScores = &PurgeScores;
  hooks.alone = &Alone;
  return hooks;
}();

Handler s_handler;
LocalShots s_shots;
bool s_installed = false;

}  // namespace

namespace PlayerEvents {

void Install() {
  DOPlayer::SetCalls(&s_handler);
  DOPersona::SetHooks(kPersonaHooks);
  game::SetNetworkDOPlayer(&s_shots);
  IGOPlayer::SetDriver(&PlayerAvatar::Drive);
  s_installed = true;
}

void Remove() {
  if (DOPlayer::GetCalls() == &s_handler) DOPlayer::SetCalls(nullptr);
  DOPersona::SetHooks({});
  if (game::GetNetworkDOPlayer() == &s_shots) game::SetNetworkDOPlayer(nullptr);
  if (IGOPlayer::GetDriver() == &PlayerAvatar::Drive) IGOPlayer::SetDriver(nullptr);
  if (game::PlayerBehavior* player = PlayerOf(vrk::GetPlayerCreature()); player && player->Data().doPlayer == &s_shots)
    player->Data().doPlayer = nullptr;
  s_installed = false;
}

// A player that started before the session did takes the object now.
void Update() {
  if (!s_installed) return;
  game::PlayerBehavior* player = PlayerOf(vrk::GetPlayerCreature());
  if (player != nullptr && player->Data().doPlayer == nullptr) player->Data().doPlayer = &s_shots;
}

bool PlayRemoteShot(Kit::DOHandle shooter, int16_t fireWord, const vrk::Vector3& at) {
  const uint16_t word = static_cast<uint16_t>(fireWord);
  const int32_t id = word & DOPlayer::kFireWeaponMask;
  const game::WeaponRecord record = game::GetWeaponData(id);
  if (!record) return false;
  const bool dry = (word & kDryBit) != 0;
  const bool alternate = (word & kAlternateBit) != 0;
  const char* sound = record.Name(dry         ? game::WeaponRecordOffset::kDryFireSound
                                  : alternate ? game::WeaponRecordOffset::kFireSound
                                              : game::WeaponRecordOffset::kClassShotSound);
  vrk::Vector4 where(at.x, at.y, at.z, 1.0f);
  if (IGameObject* igo = IGameObject::Find(shooter); igo != nullptr && igo->GetAvatar() != nullptr)
    where = igo->GetAvatar()->GetPosition();
  const game::PuppetFxServices& fx = game::GetPuppetFxServices();
  if (sound != nullptr && fx.playSound != nullptr) fx.playSound(sound, where);
  vrk::GetDebugStream().Printf("PlayerEvents: %08x fires weapon %d%s%s at %.0f %.0f %.0f\n", shooter.GetValue(),
                               static_cast<int>(id), alternate ? " (alternate)" : "", dry ? " (dry)" : "",
                               static_cast<double>(where.x), static_cast<double>(where.y),
                               static_cast<double>(where.z));
  return true;
}

bool HitPlayer(vrk::Creature* creature, int8_t kind, float amount, uint32_t detail, const vrk::Vector3& at,
               Kit::DOHandle attacker) {
  game::PlayerBehavior* player = PlayerOf(creature);
  if (player == nullptr) return false;
  const float before = player->Data().health;
  game::DamageInfo info;
  info.type = kind;
  info.amount = amount;
  info.hitPosition = vrk::Vector4(at.x, at.y, at.z, 1.0f);
  info.networkIdentity = attacker.GetValue();
  info.networkIdentityCopy = attacker.GetValue();
  info.sourceId = static_cast<int32_t>(detail);
  creature->SendMessage(vrk::CreatureMessage(game::DamageInfo::kId, game::DamageInfo::kMode, &info));
  vrk::GetDebugStream().Printf("PlayerEvents: hit of kind %d, %.1f by %08x: health %.1f -> %.1f\n",
                               static_cast<int>(kind), static_cast<double>(amount), attacker.GetValue(),
                               static_cast<double>(before), static_cast<double>(player->Data().health));
  return true;
}

}  // namespace PlayerEvents
