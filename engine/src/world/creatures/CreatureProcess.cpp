#include "world/creatures/CreatureProcess.h"

#include "foundation/GarbageCollector.h"
#include "foundation/Timer.h"
#include "foundation/WeakRef.h"
#include "script/ScriptObject.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureMessage.h"
#include "world/regions/Region.h"
#include "world/environment/TimeGroups.h"
#include "world/services/WorldState.h"

namespace vrk {

namespace {

struct WorldCreatureLists {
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
CreaturePassTimes g_passTimes;

constexpr uint32_t kPruneInterval = 60;
// A creature's cell proxy follows it once it is farther than 36 units from
// where the proxy was last placed.
constexpr float kProxyMoveSquared = 36.0f * 36.0f;

// Values of the derived world-state word that gate the passes.
constexpr uint32_t kGateSuspended = 1;
constexpr uint32_t kGateEndOfTick = 2;
constexpr uint32_t kGateProcess = 4;

bool IsUnbirthed(const Creature* creature) { return (creature->GetStateWord() & Creature::kUnbirthed) != 0; }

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

// Sends message id with each eligible creature's scaled step; a step of 0
// sends nothing. The iterator is registered, so handlers may take creatures
// (themselves included) off the list.
void SendStep(CreatureList& list, uint32_t id, uint32_t gates, bool (*eligible)(uint32_t, uint32_t)) {
  CreatureListIterator it(list);
  while (Creature* creature = it.Next()) {
    if (!eligible(creature->GetStateWord(), gates)) continue;
    float step = creature->GetTickStep() * GetTimeGroupScale(creature->GetTimeGroup());
    if (!(step > 0.0f)) continue;
    creature->SendMessage(CreatureMessage(id, CreatureMessage::kModeAll, &step));
  }
}

// Processed creatures get their transform rebuilt; moving ones their cell
// proxy moved.
void FollowMovedCreatures() {
  const uint32_t frame = GetCreatureFrame();
  CreatureListIterator it(GetTickList());
  while (Creature* creature = it.Next()) {
    const uint32_t state = creature->GetStateWord();
    if ((state & Creature::kStatic) != 0) continue;
    if (creature->GetLastProcessedFrame() == frame && (state & Creature::kProcessHook) != 0) {
      creature->FollowProcessedMove();
    }
    const Vector4& p = creature->GetPosition();
    const Vector4& a = creature->GetProxyAnchor();
    const float dx = p.x - a.x;
    const float dy = p.y - a.y;
    const float dz = p.z - a.z;
    if (dx * dx + dy * dy + dz * dz > kProxyMoveSquared) creature->UpdateCellProxy();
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

// Empties a queue front first; apply may queue more.
void DrainQueue(CreaturePtrList& queue, void (*apply)(Creature*)) {
  while (!queue.empty()) {
    Creature* creature = queue.front();
    queue.pop_front();
    apply(creature);
  }
}

}  // namespace

CreaturePtrList& GetActiveCreatures() { return Lists().active; }
CreaturePtrList& GetSuspendedCreatures() { return Lists().suspended; }
CreaturePtrList& GetUnbirthedCreatures() { return Lists().unbirthed; }
CreaturePtrList& GetKillList() { return Lists().kill; }
int32_t GetPendingDeletionCount() { return static_cast<int32_t>(Lists().pendingDeletion.size()); }
CreaturePtrList& GetSuspendQueue() { return Lists().suspendQueue; }
int32_t GetSuspendQueueCount() { return static_cast<int32_t>(Lists().suspendQueue.size()); }
int32_t GetResumeQueueCount() { return static_cast<int32_t>(Lists().resumeQueue.size()); }

void InstallCreatureFrameCounter(const uint32_t* counter) { g_frameCounter = counter; }
const uint32_t* GetInstalledCreatureFrameCounter() { return g_frameCounter; }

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
  ResetSimulationCulling();
}

// ---------------------------------------------------------------------------
// Passes

void PrepareCreaturesForTick(int32_t flag, float dt) {
  if (g_frameCounter == nullptr) ++g_ownFrame;
  if (flag == 0) {
    UpdateSimulationDistance(dt);
    UpdateSimulationVolumes();
    ComputeCreatureTickSteps(dt);
    return;
  }
  for (Creature* creature : GetActiveCreatures()) {
    creature->ClearFlagWordBits(uint64_t{Creature::kSkipFrame} << 32);
    if (!creature->HasCellProxy() && (creature->GetStateWord() & Creature::kOutOfWorld) == 0) {
      creature->CreateCellProxy();
    }
    creature->SetTimeAccumulator(0.0f);
    creature->SetTickStep(dt);
  }
}

void ProcessCreatures() { ProcessCreatures(GetWorldGates()); }

void ProcessCreatures(uint32_t worldGates) {
  // Measured without moving the clock: timing a frame changes nothing in it.
  uint32_t start = PeekCycleCount();
  SendStep(GetProcessList(), kMsgProcess, worldGates, &EligibleForProcess);
  g_passTimes.processMicroseconds = ElapsedMicroseconds(start, PeekCycleCount());

  start = PeekCycleCount();
  FollowMovedCreatures();
  g_passTimes.tickListMicroseconds = ElapsedMicroseconds(start, PeekCycleCount());

  DeletePendingCreatures();
  ProcessKillList();
  DrainQueue(Lists().suspendQueue, &ApplyQueuedSuspend);
  DrainQueue(Lists().resumeQueue, &ApplyQueuedResume);
  PruneIdleProcessHooks();
}

void EndOfTickCreatures() { EndOfTickCreatures(GetWorldGates()); }

void EndOfTickCreatures(uint32_t worldGates) {
  SendStep(GetEndOfTickList(), kMsgEndOfTick, worldGates, &EligibleForEndOfTick);
}

const CreaturePassTimes& GetCreaturePassTimes() { return g_passTimes; }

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
  // An unbirthed creature stays off the list: it may be deleted before the
  // list runs, and its destructor would not take it off again.
  if (!IsUnbirthed(creature)) Lists().kill.push_back(creature);
}

void ProcessKillList() {
  DrainQueue(Lists().kill, &UnbirthCreature);
}

void UnbirthCreature(Creature* creature) {
  if (creature == nullptr || IsUnbirthed(creature)) return;
  creature->Unbirth();
  Lists().unbirthed.push_back(creature);
}

void QueueCreatureSuspend(Creature* creature) {
  if (creature != nullptr && !IsUnbirthed(creature)) Lists().suspendQueue.push_back(creature);
}

void QueueCreatureResume(Creature* creature) {
  if (creature != nullptr && !IsUnbirthed(creature)) Lists().resumeQueue.push_back(creature);
}

void ApplyQueuedSuspend(Creature* creature) {
  if (creature == nullptr || IsUnbirthed(creature)) return;
  if ((creature->GetStateWord() & Creature::kSuspended) != 0) return;
  WorldCreatureLists& l = Lists();
  l.suspended.push_back(creature);
  RemoveFirst(l.active, creature);
  creature->Suspend();
}

void ApplyQueuedResume(Creature* creature) {
  if (creature == nullptr || IsUnbirthed(creature)) return;
  if ((creature->GetStateWord() & Creature::kSuspended) == 0) return;
  WorldCreatureLists& l = Lists();
  l.active.push_back(creature);
  RemoveFirst(l.suspended, creature);
  creature->Resume();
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
  DestroyUnbirthedCreatures();
}

void DestroyUnbirthedCreatures() {
  ProcessKillList();
  CreaturePtrList copy{kMemStlList};
  copy.swap(Lists().unbirthed);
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
  GetProcessList().Remove(creature);
  GetEndOfTickList().Remove(creature);
  GetTickList().Remove(creature);
  l.players.remove(creature);
  creature->DeleteCellProxy();
}

void UnbirthCreatureList(const CreaturePtrList& creatures) {
  for (Creature* creature : creatures) {
    creature->ClearFlagWordBits(uint64_t{Creature::kRespawn} << 32);
    UnbirthCreature(creature);
  }
}

CreaturePtrList SnapshotAllCreatures() {
  CreaturePtrList all{kMemStlList};
  for (Creature* creature : GetActiveCreatures()) all.push_back(creature);
  for (Creature* creature : GetSuspendedCreatures()) all.push_back(creature);
  return all;
}

void UnbirthRegionEntityCreatures(RegionEntityNames& names) {
  for (Creature* creature : SnapshotAllCreatures()) {
    Region* region = creature->GetRegion();
    if (region == nullptr) continue;
    const auto& set = names.emplace(region, Region::EntityNameSet(StlAllocator<Symbol>(kMemStlMap))).first->second;
    if (set.find(creature->GetName()) != set.end()) UnbirthCreature(creature);
  }
}

namespace {
SceneResetSteps g_sceneResetSteps;
}  // namespace

void SetSceneResetSteps(const SceneResetSteps& steps) { g_sceneResetSteps = steps; }
const SceneResetSteps& GetSceneResetSteps() { return g_sceneResetSteps; }

void ResetScene(int32_t round) {
  RegionEntityNames names(kMemStlMap);
  GetSceneRegionEntityNames(names);
  for (Creature* creature : GetActiveCreatures()) creature->ClearFlagWordBits(uint64_t{Creature::kRespawn} << 32);
  BroadcastMessage(CreatureMessage(kMsgSceneResetting, CreatureMessage::kModeTargeted, &round), nullptr);
  DeleteAllRegionOwnedObjects();
  UnbirthRegionEntityCreatures(names);
  ProcessKillList();
  ClearAllRegionNamedGroups();
  BroadcastMessage(CreatureMessage(kMsgDestroyingAll, CreatureMessage::kModeTargeted), nullptr);
  if (GarbageCollector* collector = GarbageCollector::Get()) collector->Collect();
  // What the reset unbirthed goes; cameras and other creatures of no
  // region's stay.
  DestroyUnbirthedCreatures();
  if (g_sceneResetSteps.resetPlanners != nullptr) g_sceneResetSteps.resetPlanners();
  RespawnSceneRegionCreatures();
  if (g_sceneResetSteps.shutdownCinematics != nullptr) g_sceneResetSteps.shutdownCinematics();
  ResetSimulationVolume();
  BroadcastMessage(CreatureMessage(kMsgSceneRebuilt, CreatureMessage::kModeTargeted), nullptr);
  BroadcastMessage(CreatureMessage(1, CreatureMessage::kModeTargeted), nullptr);
}

void RelinkAllCreatureCells() {
  for (Creature* creature : GetActiveCreatures()) creature->UpdateCellProxy();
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

void AddPlayerCreature(Creature* creature) {
  // Only creatures in the world: ForgetCreature takes them off again.
  if (creature != nullptr && !IsUnbirthed(creature)) Lists().players.push_back(creature);
}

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
