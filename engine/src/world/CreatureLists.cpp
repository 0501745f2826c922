#include "world/CreatureLists.h"

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/Random.h"
#include "foundation/WeakRef.h"
#include "script/ScriptObject.h"
#include "world/Creature.h"
#include "world/CreatureMessage.h"
#include "world/TimeGroups.h"

namespace vrk {

namespace {

// Every live iterator, so that a removal can repair the ones standing on
// the removed node.
CreatureListIterator* g_iterators = nullptr;

struct WorldCreatureLists {
  CreatureList process;
  CreatureList endOfTick;
  CreatureList tick;
  CreaturePtrList active{kMemCreature};
  CreaturePtrList suspended{kMemCreature};
  CreaturePtrList unbirthed{kMemCreature};
  CreaturePtrList kill{kMemCreature};
  CreaturePtrList suspendQueue{kMemCreature};
  CreaturePtrList resumeQueue{kMemCreature};
  List<WeakRef> pendingDeletion{kMemCreature};
  CreaturePtrList players{kMemGame};
};

WorldCreatureLists& Lists() {
  static WorldCreatureLists* lists = new WorldCreatureLists;  // lives for the whole program
  return *lists;
}

uint32_t g_ownFrame = 0;
const uint32_t* g_frameCounter = nullptr;

// The slice of time that creatures not drawn recently are stepped in.
constexpr float kSliceLength = 1.0f / 60.0f;
constexpr uint32_t kPruneInterval = 60;

bool IsActive(uint32_t state) {
  return (state & (Creature::kCulledByDistance | Creature::kCulledByVolume | Creature::kSuspended)) == 0 ||
         (state & Creature::kForceProcess) != 0;
}
bool OnProcessList(uint32_t state) { return IsActive(state) && (state & Creature::kProcessHook) != 0; }
bool OnEndOfTickList(uint32_t state) { return IsActive(state) && (state & Creature::kEndOfTickHook) != 0; }
int32_t OrderGroup(uint32_t state) { return static_cast<int32_t>((state & Creature::kOrderGroupMask) >> Creature::kOrderGroupShift); }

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

float ScaledStep(const Creature* creature) {
  return creature->GetTickStep() * GetTimeGroupScale(creature->GetTimeGroup());
}

// Gate values of the derived world-state bits.
constexpr uint32_t kGateSuspended = 1;
constexpr uint32_t kGateEndOfTick = 2;
constexpr uint32_t kGateProcess = 4;

bool EligibleForProcess(uint32_t state, uint32_t gates) {
  if ((state & Creature::kSkipFrame) != 0) return false;
  return (gates & kGateSuspended) == 0 ||
         ((gates & kGateProcess) == 0 && (state & Creature::kProcessWhilePaused) != 0);
}

bool EligibleForEndOfTick(uint32_t state, uint32_t gates) {
  return EligibleForProcess(state, gates) ||
         ((state & Creature::kSkipFrame) == 0 && (gates & kGateEndOfTick) == 0 &&
          (state & Creature::kEndOfTickWhilePaused) != 0);
}

void SendStep(CreatureList& list, uint32_t id, uint32_t gates, bool endOfTick) {
  CreatureListIterator it(list);
  while (Creature* creature = it.Next()) {
    const uint32_t state = creature->GetStateWord();
    if (!(endOfTick ? EligibleForEndOfTick(state, gates) : EligibleForProcess(state, gates))) continue;
    float step = ScaledStep(creature);
    if (!(step > 0.0f)) continue;
    creature->SendMessage(CreatureMessage(id, CreatureMessage::kModeAll, &step));
  }
}

void ComputeCreatureTickSteps(float x) {
  const uint32_t r = GetRandom().Next();
  const uint32_t frame = GetCreatureFrame();
  CreatureListIterator it(GetTickList());
  while (Creature* creature = it.Next()) {
    creature->ClearFlagWordBits(uint64_t{Creature::kSkipFrame} << 32);
    if ((creature->GetStateWord() & Creature::kFrameStep) != 0) {
      creature->SetTimeAccumulator(0.0f);
      creature->SetTickStep(x);
      continue;
    }
    const uint32_t drawn = creature->GetLastDrawnFrame();
    const bool drawnRecently = drawn != Creature::kNeverDrawn && drawn + 1 >= frame;
    float e = drawnRecently ? 0.0f : kSliceLength;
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

// Every 60th frame: creatures marked by their script (bit 29) whose script
// object runs nothing leave the process list.
void PruneIdleProcessHooks() {
  if (GetCreatureFrame() % kPruneInterval != 0) return;
  CreaturePtrList idle{kMemStlList};
  CreatureListIterator it(GetProcessList());
  while (Creature* creature = it.Next()) {
    if ((creature->GetStateWord() & Creature::kScriptMark) == 0) continue;
    const ScriptObject* script = creature->GetScriptObject();
    if (script != nullptr && script->GetExec() == nullptr) idle.push_back(creature);
  }
  static const Symbol processHook("process_msg");
  for (Creature* creature : idle) creature->DisableMessageHook(processHook);
}

void RemoveFirst(CreaturePtrList& list, Creature* creature) {
  for (auto i = list.begin(); i != list.end(); ++i) {
    if (*i == creature) {
      list.erase(i);
      return;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Ordered lists

void CreatureList::Insert(Creature* creature, int32_t group) {
  void* block = Alloc::GetFixed(sizeof(Node))->Alloc(sizeof(Node), kMemCreature);
  if (block == nullptr) {
    ReportError("Creature lists: no memory for a list node; the creature is left off the list\n");
    return;
  }
  auto* node = new (block) Node{nullptr, nullptr, creature, static_cast<int8_t>(group)};
  Node* before = nullptr;  // insert in front of this node; null appends
  if (group == 0) {
    before = boundary_.get();
  } else {
    before = boundary_.get();
    while (before != nullptr && before->group >= node->group) before = before->next.get();
    if (before == boundary_.get() || boundary_.get() == nullptr) boundary_ = node;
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
  Alloc::GetFixed(sizeof(Node))->Free(node);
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

CreatureList& GetProcessList() { return Lists().process; }
CreatureList& GetEndOfTickList() { return Lists().endOfTick; }
CreatureList& GetTickList() { return Lists().tick; }
CreaturePtrList& GetActiveCreatures() { return Lists().active; }
CreaturePtrList& GetSuspendedCreatures() { return Lists().suspended; }
CreaturePtrList& GetUnbirthedCreatures() { return Lists().unbirthed; }
CreaturePtrList& GetKillList() { return Lists().kill; }
int32_t GetPendingDeletionCount() { return static_cast<int32_t>(Lists().pendingDeletion.size()); }

void Creature::UpdateProcessLists(uint32_t before, uint32_t after) {
  const bool processBefore = OnProcessList(before);
  const bool processAfter = OnProcessList(after);
  const bool endBefore = OnEndOfTickList(before);
  const bool endAfter = OnEndOfTickList(after);
  Follow(GetProcessList(), this, processBefore, processAfter, before, after);
  Follow(GetEndOfTickList(), this, endBefore, endAfter, before, after);
  const bool tickBefore = processBefore || endBefore;
  const bool tickAfter = processAfter || endAfter;
  if (!tickBefore && tickAfter) GetTickList().Insert(this, 0);
  if (tickBefore && !tickAfter) GetTickList().Remove(this);
}

// ---------------------------------------------------------------------------
// Frames and passes

void InstallCreatureFrameCounter(const uint32_t* counter) { g_frameCounter = counter; }

uint32_t GetCreatureFrame() { return g_frameCounter ? *g_frameCounter : g_ownFrame; }

void ClearCreatureLists() {
  WorldCreatureLists& l = Lists();
  l.active.clear();
  l.suspended.clear();
  l.unbirthed.clear();
  l.kill.clear();
  l.suspendQueue.clear();
  l.resumeQueue.clear();
  l.pendingDeletion.clear();
  l.players.clear();
}

void PrepareCreaturesForTick(int32_t flag, float dt) {
  if (g_frameCounter == nullptr) ++g_ownFrame;
  if (flag != 0) {
    for (Creature* creature : GetActiveCreatures()) {
      creature->ClearFlagWordBits(uint64_t{Creature::kSkipFrame} << 32);
      creature->SetTimeAccumulator(0.0f);
      creature->SetTickStep(dt);
    }
    return;
  }
  // Without a camera there is nothing to cull by distance or volume.
  ComputeCreatureTickSteps(dt);
}

void ProcessCreatures(uint32_t worldGates) {
  SendStep(GetProcessList(), kMsgProcess, worldGates, false);
  const uint32_t frame = GetCreatureFrame();
  {
    CreatureListIterator it(GetTickList());
    while (Creature* creature = it.Next()) {
      const uint32_t state = creature->GetStateWord();
      if ((state & Creature::kStatic) != 0) continue;
      if (creature->GetLastProcessedFrame() == frame && (state & Creature::kProcessHook) != 0) {
        creature->UpdateTransform();
      }
    }
  }
  DeletePendingCreatures();
  ProcessKillList();
  WorldCreatureLists& l = Lists();
  while (!l.suspendQueue.empty()) {
    Creature* creature = l.suspendQueue.front();
    l.suspendQueue.pop_front();
    if ((creature->GetStateWord() & Creature::kSuspended) != 0) continue;
    l.suspended.push_back(creature);
    RemoveFirst(l.active, creature);
    creature->Suspend();
  }
  while (!l.resumeQueue.empty()) {
    Creature* creature = l.resumeQueue.front();
    l.resumeQueue.pop_front();
    if ((creature->GetStateWord() & Creature::kSuspended) == 0) continue;
    l.active.push_back(creature);
    RemoveFirst(l.suspended, creature);
    creature->Resume();
  }
  PruneIdleProcessHooks();
}

void EndOfTickCreatures(uint32_t worldGates) { SendStep(GetEndOfTickList(), kMsgEndOfTick, worldGates, true); }

// ---------------------------------------------------------------------------
// Lifetime queues

void QueueCreatureDeletion(Creature* creature) {
  if (creature == nullptr) return;
  creature->SetFlagWordBits(uint64_t{Creature::kQueuedForDeletion} << 32);
  for (const WeakRef& ref : Lists().pendingDeletion) {
    if (ref.Get<Creature>() == creature) return;
  }
  Lists().pendingDeletion.push_back(creature->GetWeakRef());
}

void DeletePendingCreatures() {
  List<WeakRef>& pending = Lists().pendingDeletion;
  while (!pending.empty()) {
    Creature* creature = pending.front().Get<Creature>();
    pending.pop_front();
    delete creature;  // a creature that died meanwhile reads null
  }
}

void KillCreature(Creature* creature) {
  if (creature == nullptr) return;
  creature->SendMessage(CreatureMessage(kMsgKill, CreatureMessage::kModeTargeted));
  Lists().kill.push_back(creature);
}

void ProcessKillList() {
  CreaturePtrList& kill = Lists().kill;
  while (!kill.empty()) {
    Creature* creature = kill.front();
    kill.pop_front();
    UnbirthCreature(creature);
  }
}

void UnbirthCreature(Creature* creature) {
  if (creature == nullptr || (creature->GetStateWord() & Creature::kUnbirthed) != 0) return;
  creature->Unbirth();
  Lists().unbirthed.push_back(creature);
}

void QueueCreatureSuspend(Creature* creature) {
  if (creature != nullptr) Lists().suspendQueue.push_back(creature);
}

void QueueCreatureResume(Creature* creature) {
  if (creature != nullptr) Lists().resumeQueue.push_back(creature);
}

void DestroyAllCreatures() {
  ProcessKillList();
  WorldCreatureLists& l = Lists();
  // Creatures still in the world are unbirthed first, so that every one of
  // them goes.
  for (CreaturePtrList* list : {&l.active, &l.suspended}) {
    while (!list->empty()) {
      Creature* creature = list->front();
      list->pop_front();
      UnbirthCreature(creature);
    }
  }
  CreaturePtrList copy{kMemStlList};
  copy.swap(l.unbirthed);
  for (Creature* creature : copy) {
    // Unbirthed already: the destructor only takes it off the (now empty)
    // unbirthed list.
    delete creature;
  }
}

void ForgetCreature(Creature* creature) {
  WorldCreatureLists& l = Lists();
  l.active.remove(creature);
  for (auto i = l.pendingDeletion.begin(); i != l.pendingDeletion.end();) {
    if (i->Get<Creature>() == creature) i = l.pendingDeletion.erase(i);
    else ++i;
  }
  l.unbirthed.remove(creature);
  l.kill.remove(creature);
  l.suspended.remove(creature);
  l.suspendQueue.remove(creature);
  l.resumeQueue.remove(creature);
  l.process.Remove(creature);
  l.endOfTick.Remove(creature);
  l.tick.Remove(creature);
  l.players.remove(creature);
}

void BroadcastMessage(const CreatureMessage& message, Creature* sender) {
  // Weak references: a handler may delete creatures the broadcast has not
  // reached yet.
  List<WeakRef> targets{kMemStlList};
  for (Creature* creature : GetActiveCreatures()) {
    if (creature != sender) targets.push_back(creature->GetWeakRef());
  }
  for (const WeakRef& ref : targets) {
    if (Creature* creature = ref.Get<Creature>()) creature->SendMessage(message);
  }
}

// ---------------------------------------------------------------------------
// The player list

void AddPlayerCreature(Creature* creature) { Lists().players.push_back(creature); }

void RemovePlayerCreature(Creature* creature) { Lists().players.remove(creature); }

Creature* GetPlayerCreature() {
  const CreaturePtrList& players = Lists().players;
  return players.empty() ? nullptr : players.front();
}

bool IsPlayerCreature(const Creature* creature) {
  for (const Creature* c : Lists().players)
    if (c == creature) return true;
  return false;
}

}  // namespace vrk
