#include "world/creatures/CreatureLists.h"

#include <cfloat>
#include <new>

#include "foundation/DebugOutput.h"
#include "foundation/Random.h"
#include "world/cells/CellGroupManager.h"
#include "world/creatures/Creature.h"
#include "world/regions/RegionKeeper.h"
#include "world/cells/SimVolume.h"

namespace vrk {

namespace {

// Every live iterator, so that a removal can repair the ones standing on
// the removed node.
CreatureListIterator* g_iterators = nullptr;

// The three ordered lists with their pools: 500 nodes and 200 more at a
// time for the process and tick lists, 100 and 50 for the end-of-tick list.
struct OrderedLists {
  CreatureList process{500, 200};
  CreatureList endOfTick{100, 50};
  CreatureList tick{500, 200};
};

OrderedLists& Ordered() {
  static OrderedLists* lists = new OrderedLists;  // lives for the whole program
  return *lists;
}

int32_t OrderGroup(uint32_t state) {
  return static_cast<int32_t>((state & Creature::kOrderGroupMask) >> Creature::kOrderGroupShift);
}

// Keeps one of the ordered lists in step with a state change.
void Follow(CreatureList& list, Creature* creature, bool before, bool after, uint32_t oldState, uint32_t newState) {
  if (before && !after) {
    list.Remove(creature);
  } else if (before && after) {
    if (OrderGroup(oldState) != OrderGroup(newState)) {
      list.Remove(creature);
      list.Insert(creature, OrderGroup(newState));
    }
  } else if (!before && after) {
    list.Insert(creature, OrderGroup(newState));
  }
}

// ---------------------------------------------------------------------------
// Simulation culling state

struct CullingState {
  Vector3 reference{FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
  float countdown = 0.0f;
  SimVolume* volume = nullptr;
  WeakRef camera;
};

CullingState& Culling() {
  static CullingState* state = new CullingState;  // lives for the whole program
  return *state;
}

// The camera is re-tested at least this often, in seconds, and at once when
// it moves farther than this squared distance from the last test.
constexpr float kDistanceInterval = 1.0f;
constexpr float kCameraJumpSquared = 65000.0f;

Vector3 PositionOf(const Creature* creature) {
  const Vector4& p = creature->GetPosition();
  return Vector3(p.x, p.y, p.z);
}

float DistanceSquared(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

using VolumeArray = Array<SimVolume*>;

bool HoldsVolume(const VolumeArray& volumes, const SimVolume* v) {
  for (SimVolume* x : volumes)
    if (x == v) return true;
  return false;
}

// The volumes reachable from v; every loaded one without a volume.
void CollectReachable(VolumeArray& out, SimVolume* v) {
  if (v == nullptr) {
    if (CellGroupManager* manager = CellGroupManager::Get()) manager->CollectVolumes(out);
    return;
  }
  for (SimVolume* reached : v->GetReached()) out.Add(reached);
}

// The first volume of the set that contains the point, or null.
SimVolume* FirstContaining(const VolumeArray& volumes, const Vector3& p) {
  for (SimVolume* v : volumes)
    if (v->Contains(p)) return v;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Ordered lists

CreatureList::CreatureList(uint32_t initialBlocks, uint32_t blocksPerChunk)
    : pool_(sizeof(Node), initialBlocks, blocksPerChunk, 0) {}

void CreatureList::Insert(Creature* creature, int32_t group) {
  void* block = pool_.Alloc(sizeof(Node), kMemCreature);
  if (block == nullptr) {
    ReportError("Creature lists: no memory for a list node; the creature is left off the list\n");
    return;
  }
  auto* node = new (block) Node{nullptr, nullptr, creature, static_cast<int8_t>(group)};
  // Group 0 goes in front of the boundary; another group in front of the
  // first node past the boundary whose group is smaller.
  Node* before = boundary_.get();
  if (node->group != 0) {
    while (before != nullptr && before->group >= node->group) before = before->next.get();
    if (before == boundary_.get()) boundary_ = node;
  }
  if (before == nullptr) {
    node->prev = tail_;
    if (Node* tail = tail_.get()) tail->next = node;
    else head_ = node;
    tail_ = node;
  } else {
    node->next = before;
    node->prev = before->prev;
    if (Node* prev = before->prev.get()) prev->next = node;
    else head_ = node;
    before->prev = node;
  }
}

void CreatureList::Remove(Creature* creature) {
  Node* node = head_.get();
  while (node != nullptr && node->creature.get() != creature) node = node->next.get();
  if (node == nullptr) return;
  for (CreatureListIterator* it = g_iterators; it != nullptr; it = it->nextIterator_) {
    if (it->list_ == this && it->current_ == node) {
      it->current_ = node->prev.get();
      if (it->current_ == nullptr) it->started_ = false;  // its next step starts from the head
    }
  }
  if (boundary_.get() == node) boundary_ = node->next;
  if (Node* prev = node->prev.get()) prev->next = node->next;
  else head_ = node->next;
  if (Node* next = node->next.get()) next->prev = node->prev;
  else tail_ = node->prev;
  node->~Node();
  pool_.Free(node);
}

bool CreatureList::Contains(const Creature* creature) const {
  for (const Node* n = head_.get(); n != nullptr; n = n->next.get()) {
    if (n->creature.get() == creature) return true;
  }
  return false;
}

int32_t CreatureList::GetCount() const {
  int32_t count = 0;
  for (const Node* n = head_.get(); n != nullptr; n = n->next.get()) ++count;
  return count;
}

void CreatureList::Clear() {
  while (Node* node = head_.get()) Remove(node->creature.get());
}

CreatureListIterator::CreatureListIterator(CreatureList& list) : list_(&list), nextIterator_(g_iterators) {
  g_iterators = this;
}

CreatureListIterator::~CreatureListIterator() {
  for (CreatureListIterator** link = &g_iterators; *link != nullptr; link = &(*link)->nextIterator_) {
    if (*link == this) {
      *link = nextIterator_;
      return;
    }
  }
}

Creature* CreatureListIterator::Next() {
  if (!started_) {
    started_ = true;
    current_ = list_->GetFirst();
  } else if (current_ != nullptr) {
    current_ = current_->next.get();
  }
  return current_ ? current_->creature.get() : nullptr;
}

CreatureList& GetProcessList() { return Ordered().process; }
CreatureList& GetEndOfTickList() { return Ordered().endOfTick; }
CreatureList& GetTickList() { return Ordered().tick; }

// ---------------------------------------------------------------------------
// Membership

bool IsCreatureStateActive(uint32_t state) {
  return (state & (Creature::kCulledByDistance | Creature::kCulledByVolume | Creature::kSuspended)) == 0 ||
         (state & Creature::kForceProcess) != 0;
}

bool BelongsOnProcessList(uint32_t state) {
  return IsCreatureStateActive(state) && (state & Creature::kProcessHook) != 0;
}

bool BelongsOnEndOfTickList(uint32_t state) {
  return IsCreatureStateActive(state) && (state & Creature::kEndOfTickHook) != 0;
}

void Creature::UpdateProcessLists(uint32_t before, uint32_t after) {
  const bool processBefore = BelongsOnProcessList(before);
  const bool processAfter = BelongsOnProcessList(after);
  const bool endBefore = BelongsOnEndOfTickList(before);
  const bool endAfter = BelongsOnEndOfTickList(after);
  Follow(GetProcessList(), this, processBefore, processAfter, before, after);
  Follow(GetEndOfTickList(), this, endBefore, endAfter, before, after);
  const bool tickBefore = processBefore || endBefore;
  const bool tickAfter = processAfter || endAfter;
  if (!tickBefore && tickAfter) GetTickList().Insert(this, 0);
  if (tickBefore && !tickAfter) GetTickList().Remove(this);
}

// ---------------------------------------------------------------------------
// Tick steps

float GetTimeSliceLength() {
  const float rate = GetRegionKeeperFrameRate();
  return rate > 0.0f ? 1.0f / rate : 1.0f / 60.0f;
}

void ComputeCreatureTickSteps(float x) {
  const uint32_t r = GetRandom().Next();
  const float slice = GetTimeSliceLength();
  const uint32_t frame = GetCreatureFrame();
  CreatureListIterator it(GetTickList());
  while (Creature* creature = it.Next()) {
    creature->ClearFlagWordBits(uint64_t{Creature::kSkipFrame} << 32);
    if ((creature->GetStateWord() & Creature::kFrameStep) != 0) {
      creature->SetTimeAccumulator(0.0f);
      creature->SetTickStep(x);
      continue;
    }
    // Drawn in this frame or the last one: the whole accumulated time.
    const uint32_t drawn = creature->GetLastDrawnFrame();
    const bool drawnRecently = drawn != Creature::kNeverDrawn && drawn + 1 >= frame;
    float e = drawnRecently ? 0.0f : slice;
    // On a rare frame each creature's slice is stretched by 0 to 9 percent,
    // so that many creatures do not all step on the same frames.
    if (r % 100 == 0) e *= 1.0f + static_cast<float>(GetRandom().Next() % 10) * 0.01f;
    const float f = creature->GetTimeAccumulator() + x;
    if (f <= e) {
      creature->SetTickStep(0.0f);
      creature->SetTimeAccumulator(f);
    } else if (f < 2.0f * e) {
      creature->SetTickStep(e);
      creature->SetTimeAccumulator(f - e);
    } else {
      creature->SetTickStep(f - e);
      creature->SetTimeAccumulator(e);
    }
  }
}

// ---------------------------------------------------------------------------
// Simulation culling

void SetActiveCameraCreature(Creature* creature) {
  Culling().camera = creature ? creature->GetWeakRef() : WeakRef();
}

Creature* GetActiveCameraCreature() { return Culling().camera.Get<Creature>(); }

void Creature::SetSimulationCulled(int32_t which) {
  const uint32_t reason = which == 0 ? kCulledByDistance : kCulledByVolume;
  const uint32_t before = GetStateWord();
  SetFlagWordBits(uint64_t{reason | kSkipFrame} << 32);
  UpdateProcessLists(before, GetStateWord());
  DeleteCellProxy();
  SetTickStep(0.0f);
  SetTimeAccumulator(0.0f);
}

void Creature::ClearSimulationCulled(int32_t which) {
  const uint32_t reason = which == 0 ? kCulledByDistance : kCulledByVolume;
  const uint32_t before = GetStateWord();
  ClearFlagWordBits(uint64_t{reason} << 32);
  UpdateProcessLists(before, GetStateWord());
  const uint32_t blockers = kCulledByDistance | kCulledByVolume | kOutOfWorld;
  if ((GetStateWord() & blockers) == 0 && !HasCellProxy()) CreateCellProxy();
}

void UpdateSimulationDistance(float x) {
  const Creature* camera = GetActiveCameraCreature();
  if (camera == nullptr) return;
  CullingState& s = Culling();
  const Vector3 eye = PositionOf(camera);
  s.countdown -= x;
  if (s.countdown > 0.0f && DistanceSquared(eye, s.reference) <= kCameraJumpSquared) return;
  s.countdown = kDistanceInterval;
  s.reference = eye;
  // Culling sends no messages and leaves the active list as it is.
  for (Creature* creature : GetActiveCreatures()) {
    const bool forced = (creature->GetStateWord() & Creature::kForceProcess) != 0;
    if (DistanceSquared(PositionOf(creature), eye) > creature->GetDrawDistance() && !forced) {
      creature->SetSimulationCulled(0);
    } else {
      creature->ClearSimulationCulled(0);
    }
  }
}

void UpdateSimulationVolumes() {
  const Creature* camera = GetActiveCameraCreature();
  CellGroupManager* manager = CellGroupManager::Get();
  if (camera == nullptr || manager == nullptr) return;
  CullingState& s = Culling();
  const Vector3 eye = PositionOf(camera);
  VolumeArray all(kMemStlArray);
  manager->CollectVolumes(all);
  SimVolume* current = FirstContaining(all, eye);
  if (current == s.volume) return;

  VolumeArray fromOld(kMemStlArray);
  VolumeArray fromNew(kMemStlArray);
  CollectReachable(fromOld, s.volume);
  CollectReachable(fromNew, current);
  VolumeArray left(kMemStlArray);
  VolumeArray entered(kMemStlArray);
  for (SimVolume* v : fromOld)
    if (!HoldsVolume(fromNew, v)) left.Add(v);
  for (SimVolume* v : fromNew)
    if (!HoldsVolume(fromOld, v)) entered.Add(v);

  for (Creature* creature : GetActiveCreatures()) {
    const Vector3 p = PositionOf(creature);
    if ((creature->GetStateWord() & Creature::kCulledByVolume) == 0 && FirstContaining(left, p) != nullptr) {
      if ((creature->GetStateWord() & Creature::kForceProcess) == 0) creature->SetSimulationCulled(1);
      else creature->ClearSimulationCulled(1);
    }
    if (FirstContaining(entered, p) != nullptr) creature->ClearSimulationCulled(1);
  }
  s.volume = current;
}

void ResetSimulationVolume() { Culling().volume = nullptr; }

SimVolume* GetCurrentSimulationVolume() { return Culling().volume; }

void ResetSimulationCulling() {
  CullingState& s = Culling();
  s.reference = Vector3(FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX);
  s.countdown = 0.0f;
  s.volume = nullptr;
  s.camera.Reset();
}

}  // namespace vrk
