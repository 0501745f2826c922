// What the multiplayer game tells the team objects of a level (team doors,
// team bases, tints): whether a network game runs, the colour of a team,
// the local player's team, and the shared door, base and flag objects of
// the session. The multiplayer program installs it; without it no network
// game runs and every team shows white.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"

namespace vrk {
class Creature;
struct CreatureMessage;
}

namespace game {

struct TeamGame {
  bool (*networked)() = nullptr;
  // Colour of a team (-1: the neutral colour), its clan index first taken
  // in a network game.
  vrk::Vector4 (*teamColour)(int32_t team) = nullptr;
  int32_t (*localTeam)() = nullptr;
  int32_t (*teamClan)(int32_t team) = nullptr;
  // Doors: the id every station knows a door by (0: none), registered by
  // id; the state of the session's door object (false
  // when there is none), and the local team's request to open it.
  uint16_t (*doorId)(vrk::Creature* door) = nullptr;
  void (*registerDoor)(uint16_t id, vrk::Creature* door, int32_t team) = nullptr;
  void (*unregisterDoor)(uint16_t id) = nullptr;
  bool (*doorState)(uint16_t id, bool& open, bool& passableForLocalTeam) = nullptr;
  void (*requestDoorOpen)(uint16_t id) = nullptr;
  // Bases: registration succeeds only in the flag game types.
  bool (*registerTeamBase)(int32_t team, vrk::Creature* base) = nullptr;
  void (*unregisterTeamBase)(int32_t team, vrk::Creature* base) = nullptr;
  // Asks the session to capture the flag of that team.
  void (*attemptCapture)(int32_t flagTeam) = nullptr;
  // The bomb ("dem", "hot"): spawn points and demolition targets by their
  // map ids (false: refused); how long the local team takes to defuse the
  // bomb planted at a target (0: it may not), and its request to.
  bool (*registerBombSpawn)(uint16_t id, vrk::Creature* spawn) = nullptr;
  void (*unregisterBombSpawn)(uint16_t id) = nullptr;
  bool (*registerBombTarget)(uint16_t id, vrk::Creature* target, int32_t team) = nullptr;
  void (*unregisterBombTarget)(uint16_t id) = nullptr;
  float (*disarmSeconds)(uint16_t id) = nullptr;
  void (*attemptDisarm)(uint16_t id) = nullptr;
  // The bomb's state while it is planted at or went off on that target
  // (4, 5); -1 otherwise.
  int32_t (*bombStateAt)(uint16_t id) = nullptr;
  // The bomb's state (-1: no bomb) and the team that carries or planted it
  // (-1: none); whether the local player may plant the bomb at a target.
  int32_t (*bombState)(int32_t& team) = nullptr;
  bool (*mayPlantAt)(uint16_t id) = nullptr;
  // The colour of a clan (the colour table's entry clan + 1).
  vrk::Vector4 (*clanColour)(int32_t clan) = nullptr;
  // Assault bases ("at", "tat"): a team's base creature registered (false:
  // refused) and gone; the base object's health in percent (-1: none
  // here) and whether this station masters it; the health written back
  // on the master; a hit by attacker (a creature, or the network identity
  // of the persona that dealt it): 1 the master's base takes it here, 2
  // it went to the master, 0 it does not count.
  bool (*registerAssaultBase)(int32_t team, vrk::Creature* base) = nullptr;
  void (*unregisterAssaultBase)(int32_t team, vrk::Creature* base) = nullptr;
  int32_t (*assaultBaseHealth)(int32_t team) = nullptr;
  bool (*assaultBaseMastered)(int32_t team) = nullptr;
  void (*setAssaultBaseHealth)(int32_t team, int32_t pct) = nullptr;
  int32_t (*assaultBaseHit)(int32_t team, vrk::Creature* attacker, uint32_t networkIdentity, float amount) = nullptr;
  // Capture points ("tat") by their map index: registered (false:
  // refused) and gone; the owner (-1: none) and whether the point cannot
  // be taken now (false: no points object here); whether the local team
  // may capture it, and its request to; the shield of a team's base (1
  // shielded; 0 without the points object or outside "tat").
  bool (*registerAssaultPoint)(uint16_t id, vrk::Creature* point) = nullptr;
  void (*unregisterAssaultPoint)(uint16_t id) = nullptr;
  bool (*assaultPointState)(uint16_t id, int32_t& owner, bool& blocked) = nullptr;
  bool (*mayCaptureAssaultPoint)(uint16_t id) = nullptr;
  void (*attemptAssaultPointCapture)(uint16_t id) = nullptr;
  int32_t (*assaultBaseShield)(int32_t team) = nullptr;
  // The broadcast group of the local player's team.
  int32_t (*teamGroupId)() = nullptr;
};

// Installs the game (null: none).
void SetTeamGame(const TeamGame* game);
// The installed game, or null.
const TeamGame* GetTeamGame();

bool IsNetworkGame();
// White without a game that knows the colours.
vrk::Vector4 TeamColour(int32_t team);
// -1 without a network game.
int32_t LocalTeam();
// The clan of the local player's team in a network game, else 0.
int32_t LocalClan();
// White without a game that knows the colours.
vrk::Vector4 ClanColour(int32_t clan);
// The broadcast group of the local player's team in a network game, else
// the given group.
int32_t LocalTeamGroup(int32_t otherwise);
// Answers an allegiance query (1: the local player's team) for a thing of
// `team`; false, unanswered, outside a network game.
bool AnswerAllegiance(const vrk::CreatureMessage& message, int32_t team);

}  // namespace game
