// The world's ordered creature lists, the creatures' per-frame time steps
// and simulation culling.
//
// Three ordered lists follow the creatures' state words
// (Creature::UpdateProcessLists): the process list (process message), the
// end-of-tick list (end-of-tick message) and the tick list (on either). A
// creature is active when no suspend reason (state bits 2, 3, 4) is set or
// when it is forced (bit 0); it belongs on the process list when active with
// bit 5, on the end-of-tick list when active with bit 6. In the ordered lists
// order group 0 comes first in insertion order, then groups 15 down to 1,
// each in insertion order. Iterators are registered so that a creature may
// leave a list (itself included) while a pass walks it.
//
// Creatures not drawn recently are stepped in slices of 1/frame rate of the
// region keeper (1/60 s without one). Two reasons cull a creature from
// simulation: its distance from the camera (reason 2) and a simulation volume
// that the camera's volume does not reach (reason 3).
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/FixedBlock.h"
#include "foundation/Vector.h"

namespace vrk {

class Creature;
class SimVolume;

class CreatureList {
 public:
  struct Node {
    console::Ptr32<Node> next;
    console::Ptr32<Node> prev;
    console::Ptr32<Creature> creature;
    int8_t group;
  };

  // Nodes come from a pool of the list's own: initialBlocks at once, then
  // blocksPerChunk more each time it runs out.
  CreatureList(uint32_t initialBlocks, uint32_t blocksPerChunk);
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
  // The first node whose group is not 0, or null.
  Node* GetBoundary() const { return boundary_.get(); }
  void Clear();

 private:
  FixedBlock pool_;
  console::Ptr32<Node> head_;
  console::Ptr32<Node> tail_;
  console::Ptr32<Node> boundary_;
};

static_assert(sizeof(CreatureList::Node) == 16, "list nodes are 16-byte pool blocks");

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

// Membership rules of the ordered lists, from a state word.
bool IsCreatureStateActive(uint32_t state);
bool BelongsOnProcessList(uint32_t state);
bool BelongsOnEndOfTickList(uint32_t state);

// The length of a time slice: 1 / the region keeper's frame rate, or 1/60 s.
float GetTimeSliceLength();

// Frame start with time slicing: every creature of the tick list gets its
// step for a frame of x seconds (the whole accumulated time when it was drawn
// in this frame or the last, else slices).
void ComputeCreatureTickSteps(float x);

// The creature of the active camera (null: none). Culling follows its
// position; the camera code sets it.
void SetActiveCameraCreature(Creature* creature);
Creature* GetActiveCameraCreature();

// Reason 2: at most once a second (or when the camera jumped by more than
// sqrt(65000)), every active creature farther from the camera than its draw
// distance, and not forced, is culled; the others are not.
void UpdateSimulationDistance(float x);
// Reason 3: when the camera enters another simulation volume, creatures in
// volumes reachable only from the old one are culled, those in volumes
// reachable only from the new one are let go.
void UpdateSimulationVolumes();
// Forgets the current simulation volume (world reset).
void ResetSimulationVolume();
SimVolume* GetCurrentSimulationVolume();
// Back to the start-up state: countdown 0, reference point far away, no
// volume.
void ResetSimulationCulling();

}  // namespace vrk

// The per-tick pass and the lifetime queues that run over these lists.
#include "world/creatures/CreatureProcess.h"
