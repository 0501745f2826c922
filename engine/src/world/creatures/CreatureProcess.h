// The per-tick creature pass and the creatures' lifetime queues.
//
// The game update advances creatures in three calls a frame:
// PrepareCreaturesForTick early, ProcessCreatures after the cinematics and
// EndOfTickCreatures late. Nothing is deleted, killed, suspended or resumed
// inside a pass: such requests are queued and applied at the end of
// ProcessCreatures, in the order deletions, kills, suspensions, resumptions.
//
// Lists of creature pointers: the active list (every constructed, not
// suspended creature), the suspended list, the kill list, the suspend and
// resume queues and the unbirthed list (creatures taken out of the world,
// kept until DestroyAllCreatures); the pending-deletion list holds weak
// references, so a creature deleted meanwhile is simply skipped.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "world/regions/RegionRegistry.h"

namespace vrk {

class Creature;
struct CreatureMessage;

using CreaturePtrList = List<Creature*>;
CreaturePtrList& GetActiveCreatures();
CreaturePtrList& GetSuspendedCreatures();
CreaturePtrList& GetUnbirthedCreatures();
CreaturePtrList& GetKillList();
// Creatures queued for deletion, suspension and resumption.
int32_t GetPendingDeletionCount();
int32_t GetSuspendQueueCount();
// The suspend queue itself (a region load holds back the suspensions of its
// creatures until all are initialised).
CreaturePtrList& GetSuspendQueue();
int32_t GetResumeQueueCount();

// The frame counter the passes compare with: the game loop's when one is
// installed, else the world's own, which PrepareCreaturesForTick advances.
void InstallCreatureFrameCounter(const uint32_t* counter);
const uint32_t* GetInstalledCreatureFrameCounter();
uint32_t GetCreatureFrame();

// Start-up: empties the creature lists and queues and forgets the
// simulation-culling state.
void ClearCreatureLists();

// Frame start. With flag set (the multiplayer program) every active creature
// gets the whole step dt and a cell proxy when it is in the world; with flag
// clear simulation culling runs and steps are sliced (world/CreatureLists.h).
void PrepareCreaturesForTick(int32_t flag, float dt);

// The pass: sends the process message (0x3001B, mode 1, tick step scaled by
// the creature's time group) to the eligible creatures of the process list,
// rebuilds the transforms of processed creatures and moves the cell proxies
// of creatures that went more than 36 units, then applies the queued
// deletions, kills, suspensions and resumptions and, every 60th frame, drops
// the process hook of idle script-marked creatures. Reads the derived
// world-state word once (value 1 world suspended, 2 and 4 further gates).
void ProcessCreatures();
// The same pass with a given derived world-state word.
void ProcessCreatures(uint32_t worldGates);
// Sends the end-of-tick message (0x3000C, mode 1, scaled step).
void EndOfTickCreatures();
void EndOfTickCreatures(uint32_t worldGates);

// How long the last pass's two walks took, in microseconds.
struct CreaturePassTimes {
  uint32_t processMicroseconds = 0;
  uint32_t tickListMicroseconds = 0;
};
const CreaturePassTimes& GetCreaturePassTimes();

// Sets bit 27 and queues the creature for deletion once, however often it
// is asked (null: nothing).
void QueueCreatureDeletion(Creature* creature);
// Deletes the queued creatures in queue order.
void DeletePendingCreatures();
// Sends message 4 at once and queues the creature for unbirth (null or an
// unbirthed creature is not queued).
void KillCreature(Creature* creature);
// Unbirths the killed creatures, front first.
void ProcessKillList();
// Takes a creature still in the world out of it and keeps it on the
// unbirthed list (null or unbirthed: nothing).
void UnbirthCreature(Creature* creature);
// Queue a suspension or resumption for the end of the pass (null or
// unbirthed: nothing).
void QueueCreatureSuspend(Creature* creature);
void QueueCreatureResume(Creature* creature);
// A creature not suspended moves to the suspended list and is suspended; a
// suspended one moves back and is resumed; otherwise (and for unbirthed
// creatures) nothing.
void ApplyQueuedSuspend(Creature* creature);
void ApplyQueuedResume(Creature* creature);
// Shutdown: runs the kill list, unbirths every creature still in the world
// and deletes every unbirthed creature.
void DestroyAllCreatures();
// The kill list is processed and the unbirthed creatures are deleted;
// creatures still in the world stay (the scene reset's deletion pass).
void DestroyUnbirthedCreatures();
// Takes the creature off every list and queue and deletes its cell proxy
// (Creature::Unbirth).
void ForgetCreature(Creature* creature);
// Clears bit 28 and unbirths each creature of the list (region dump).
void UnbirthCreatureList(const CreaturePtrList& creatures);
// The active creatures followed by the suspended ones.
CreaturePtrList SnapshotAllCreatures();
// Updates the cell proxy of every active creature (region loading).
void RelinkAllCreatureCells();
// Sends message to every active creature but the sender.
void BroadcastMessage(const CreatureMessage& message, Creature* sender);

// Unbirths every creature (active or suspended) whose owning region's name
// set holds its name; a region missing from names gets an empty set.
void UnbirthRegionEntityCreatures(RegionEntityNames& names);
// The steps of a scene reset that other subsystems own: the path planners'
// reset and the cinematic player's shutdown. Null entries are skipped.
struct SceneResetSteps {
  void (*resetPlanners)() = nullptr;
  void (*shutdownCinematics)() = nullptr;
};
void SetSceneResetSteps(const SceneResetSteps& steps);
const SceneResetSteps& GetSceneResetSteps();
// The round reset of the scene: every creature of the current scene's
// regions goes and the regions' spawnable entities are made again. The
// creatures hear 0x3001A (payload: round) first, 0x3001D before they all
// go, and 0x30017 then 1 once the scene is rebuilt.
void ResetScene(int32_t round);

// The player list: filled by the player behaviour when it starts and emptied
// when it ends; in normal play it holds one creature. A creature taken out of
// the world (ForgetCreature) leaves it too, so it never holds a dead one.
void AddPlayerCreature(Creature* creature);
// Removes every occurrence of creature.
void RemovePlayerCreature(Creature* creature);
// The first creature of the player list, or null when it is empty.
Creature* GetPlayerCreature();
bool IsPlayerCreature(const Creature* creature);

}  // namespace vrk
