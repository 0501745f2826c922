// The world's creature lists and the per-frame creature passes.
//
// Lists of creature pointers: the active list (every constructed, not
// suspended creature), the suspended list, the kill list, the suspend and
// resume queues and the unbirthed list; the pending-deletion list holds weak
// references. Three ordered lists follow the creatures' state words
// (Creature::UpdateProcessLists): the process list (process message), the
// end-of-tick list (end-of-tick message) and the tick list (on either). In
// the ordered lists order group 0 comes first in insertion order, then groups
// 15 down to 1, each in insertion order. Iterators are registered so that a
// creature may leave a list (itself included) while a pass walks it.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Containers.h"

namespace vrk {

class Creature;
struct CreatureMessage;

class CreatureList {
 public:
  struct Node {
    console::Ptr32<Node> next;
    console::Ptr32<Node> prev;
    console::Ptr32<Creature> creature;
    int8_t group;
  };

  CreatureList() = default;
  CreatureList(const CreatureList&) = delete;
  CreatureList& operator=(const CreatureList&) = delete;
  ~CreatureList() { Clear(); }

  // Inserts creature with its order group (see above).
  void Insert(Creature* creature, int32_t group);
  // Removes the creature's node; registered iterators standing on it move
  // back so that their next step lands on the node after it. Nothing when
  // absent.
  void Remove(Creature* creature);
  bool Contains(const Creature* creature) const;
  int32_t GetCount() const;
  Node* GetFirst() const { return head_.get(); }
  void Clear();

 private:
  console::Ptr32<Node> head_;
  console::Ptr32<Node> tail_;
  console::Ptr32<Node> boundary_;  // first node whose group is not 0, or null
};

// Walks a list; registered while it lives.
class CreatureListIterator {
 public:
  explicit CreatureListIterator(CreatureList& list);
  ~CreatureListIterator();
  CreatureListIterator(const CreatureListIterator&) = delete;
  CreatureListIterator& operator=(const CreatureListIterator&) = delete;

  // The next creature, or null at the end.
  Creature* Next();

 private:
  friend class CreatureList;
  CreatureList* list_;
  CreatureList::Node* current_ = nullptr;  // null before the first step
  bool started_ = false;
  CreatureListIterator* nextIterator_ = nullptr;
};

CreatureList& GetProcessList();
CreatureList& GetEndOfTickList();
CreatureList& GetTickList();

using CreaturePtrList = List<Creature*>;
CreaturePtrList& GetActiveCreatures();
CreaturePtrList& GetSuspendedCreatures();
CreaturePtrList& GetUnbirthedCreatures();
CreaturePtrList& GetKillList();
// Creatures queued for deletion.
int32_t GetPendingDeletionCount();

// The frame counter the passes compare with: the game loop's when one is
// installed, else the world's own, which PrepareCreaturesForTick advances.
void InstallCreatureFrameCounter(const uint32_t* counter);
uint32_t GetCreatureFrame();

// Start-up: empties the creature lists and queues.
void ClearCreatureLists();
// Frame start: with flag set every active creature gets the whole step dt;
// with flag clear steps are sliced (1/60 s slices) for creatures that were
// not drawn recently.
void PrepareCreaturesForTick(int32_t flag, float dt);
// Sends the process message (0x3001B, mode 1, scaled step) to the eligible
// creatures of the process list, rebuilds the transforms of processed
// creatures, then applies the queued deletions, kills, suspensions and
// resumptions and, every 60th frame, drops the process hook of idle
// script-marked creatures. worldGates: the derived world-state bits (value
// 1 world suspended, 2 and 4 further gates).
void ProcessCreatures(uint32_t worldGates = 0);
// Sends the end-of-tick message (0x3000C, mode 1, scaled step).
void EndOfTickCreatures(uint32_t worldGates = 0);

void QueueCreatureDeletion(Creature* creature);
void DeletePendingCreatures();
// Sends message 4 at once and queues the creature for unbirth.
void KillCreature(Creature* creature);
void ProcessKillList();
void UnbirthCreature(Creature* creature);
void QueueCreatureSuspend(Creature* creature);
void QueueCreatureResume(Creature* creature);
// Shutdown: runs the kill list, unbirths every creature still in the world
// and deletes every unbirthed creature.
void DestroyAllCreatures();
// Takes the creature off every list and queue (Creature::Unbirth).
void ForgetCreature(Creature* creature);
// Sends message to every active creature but the sender.
void BroadcastMessage(const CreatureMessage& message, Creature* sender);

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
