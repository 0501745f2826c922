// The networked-object manager: the objects shared between the stations of
// a session (their duplicas on the other stations), stepped only while a
// session runs.
#pragma once
#include <cstdint>

#include "kit/ObjDup/DOHandle.h"
#include "mp/LevelObjectRegistry.h"

namespace vrk {
class Creature;
}
class AssaultPointNetwork;
struct MatchSettings;
struct NetProfile;

class NetObjectManager {
 public:
  // Exists exactly while a session runs: made when the hosted or joined
  // session is up (then Init), gone when it ends with every game object.
  static void Create();
  static void Destroy();
  static bool Exists();
  // A session's start (after the kit session is up): the data rates of the
  // session's kind.
  static void Init();
  // On the host as its session is created: the match's well-known objects
  // (team bases, assault points, flags, hunter token, bomb, the round
  // invite) and the session object from the settings, each published (the
  // voice channels are the voice controller's). False at the first that
  // cannot be made.
  static bool CreateWellKnownObjects(const MatchSettings& settings);
  // The local persona (named from the profile) and player, published, then
  // the pools of launchable DOs filled. False (to be tried again) while the
  // station has no object IDs yet.
  static bool CreateLocalParticipant(const NetProfile& profile);
  static bool HasLocalParticipant();
  // The local participant's pools of launchable objects: the next free
  // entry (0 when every one is out) and an entry given back as its object
  // ends (its DO idle again first; a handle of no entry changes nothing).
  enum PoolKind : int32_t { kPoolProjectile, kPoolDrones, kPoolRiotWall, kPoolHerfBarb, kPoolMine };
  static Kit::DOHandle TakePooled(PoolKind kind);
  static void ReturnPooled(PoolKind kind, Kit::DOHandle handle);
  static Kit::DOHandle GetLocalPersona();
  static Kit::DOHandle GetLocalPlayer();
  // The frame's step of the objects' messages (UpdateDataSets), the
  // masters' duplicas for newly participating stations, then every duplica
  // brought to the session time.
  static void Update();
  // The kit's scheduler once, then every DO of the match's classes this
  // station masters sends what its datasets' update policies let through.
  static void UpdateDataSets();
  // Game-side objects for the duplicas that arrived (and away with those
  // of departed ones), then every game-side object's update with dt.
  static void RefreshDuplicas(float dt);
  static void EndOfFrame();
  // A map's end: avatars go; the objectives and bases keep their objects.
  static void ReleaseAfterMap();

  // The DO of an avatar creature (player, vehicle or assault base), or 0.
  static Kit::DOHandle GetCreatureHandle(const vrk::Creature* creature);
  // The avatar of a player or a vehicle DO (null: none yet, or no such DO).
  static vrk::Creature* GetPlayerCreature(Kit::DOHandle handle);
  static vrk::Creature* GetVehicleCreature(Kit::DOHandle handle);

  // The frame's round upkeep, after the network's update: the session's
  // advertised map and player count; then, on the session's master, the
  // next round once the pause after a round is over, or the end of the
  // running round at its time limit (or at once when forced) or at a
  // score limit.
  static void UpdateRounds(bool force);
  // On the session's master while the round runs: ends it when a score
  // limit is reached (a limit of 0 is none) or, in the assault types, a
  // base is destroyed. True when it ended the round.
  static bool CheckScoreLimit();
  // The round's winners recorded and the game type's objectives reset.
  static void FinishRound(uint8_t team, Kit::DOHandle individual);
  static void UpdateSessionAttributes();

  // The running map's level objects (kept while the session runs; each
  // behaviour undoes its own registration as its creature goes).
  static LevelObjectRegistry& Level();
  // The session's map counter (-1 without a session object) and game type
  // (0 without one).
  static int32_t GetLoadNonce();
  static uint32_t GetGameType();
  // A door of the map: on the session master its door object is made (map
  // nonce the load nonce, the door's id and team) and published.
  static void RegisterDoor(uint16_t id, vrk::Creature* creature, uint32_t team);
  // A vehicle generator of the map by its id; on the session master each
  // registration also makes one vehicle's objects.
  static void RegisterVehicleGenerator(uint16_t id, vrk::Creature* generator);
  static void UnregisterVehicleGenerator(uint16_t id);
  static void UnregisterDoor(uint16_t id);
  // A team base's creature ("at", "tat"; team 0 or 1): held, and the
  // team's base object, when this station masters it, activated. The
  // base's handle, or 0 when refused.
  static Kit::DOHandle SetBaseCreature(int32_t team, vrk::Creature* creature);
  static bool ClearBaseCreature(int32_t team, vrk::Creature* creature);
  // A capture point of the map ("tat") by its index; refused (false) in
  // the other game types.
  static bool RegisterAssaultPoint(uint16_t id, vrk::Creature* point);
  static void UnregisterAssaultPoint(uint16_t id);
  // The capture points' network of the running map, made as each map
  // comes up in "tat"; null before the first and in the other game types.
  static const AssaultPointNetwork* GetAssaultNetwork();
  // A drawn bomb spawn point: 0 without any (the engine's random numbers).
  static uint16_t GetRandomBombSpawn();
  // The hunter token in "hnt" (0 or false in every other game type, and
  // without the token): its carrier, that player's persona (0 when the
  // player does not resolve), and whether a player (0: never) or the local
  // player carries it.
  static Kit::DOHandle GetHunterTokenCarrier();
  static Kit::DOHandle GetHunterTokenCarrierPersona();
  static bool IsHunterTokenCarrier(Kit::DOHandle player);
  static bool IsLocalPlayerHunterTokenCarrier();
  // Map changes: called by the map state as a map comes up and before it
  // goes. A map coming up in "tat" gets its capture points' network and,
  // on the points' master, their first owners and shields. A map's end
  // deletes the game objects of its avatars and, on the
  // master, the door and vehicle objects of earlier maps.
  static void OnMapLoaded();
  static void OnMapUnloading();
  // Deletes the door, vehicle and seat objects this station masters whose
  // map nonce is below the load nonce.
  static void PurgeStaleObjects();

  // Teams and targets (handles that do not resolve answer -1):
  // the team of a persona, of a player's persona, of the local persona.
  static int32_t GetPersonaTeam(Kit::DOHandle persona);
  static int32_t GetPlayerTeam(Kit::DOHandle player);
  static int32_t GetLocalTeam();
  // The broadcast group of the avatars the local side may attack: 18
  // (every player's) in "dm" or without a team, 20 (team 1's) for team 0,
  // 19 (team 0's) for team 1.
  static int32_t GetTeamGroupId();

  static uint32_t GetFrameCount();
  static float GetDuplicaTime();
};
