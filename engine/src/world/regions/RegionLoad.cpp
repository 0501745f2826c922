#include "world/regions/RegionLoad.h"

#include <algorithm>
#include <cstring>

#include "foundation/DebugOutput.h"
#include "platform/ChunkFile.h"
#include "platform/ChunkFileLoader.h"
#include "platform/File.h"
#include "platform/StreamManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureProcess.h"
#include "world/regions/NamedBigFile.h"
#include "world/regions/RegionRegistry.h"
#include "world/regions/RegionType.h"
#include "world/environment/Scene.h"
#include "world/creatures/StateStream.h"
#include "world/services/WorldLookups.h"

namespace vrk {

String& CurrentLoadItem() {
  static String item;
  return item;
}

namespace {

constexpr const char* kPhaseNames[kRegionLoadPhaseCount] = {
    "PRE_LOAD_BIGFILE_MANIPULATION",
    "STREAM_IN_BIGFILE",
    "INITIAL_REGION_CREATION",
    "MARKER_FIXUP",
    "LOAD_EXTRA_RESOURCES",
    "CREATURE_FACTORY_LOADING",
    "RESTORE_DATABASE_INFO",
    "CREATE_CREATURES",
    "CREATURE_INITIALIZATION",
    "BRING_REGION_ONLINE",
    "ACQUIRE_REFS_TO_SCRIPTS",
    "POST_LOAD_BIGFILE_MANIPULATION",
    "REGISTER_CREATURES_FOR_PROCESS_MSG",
    "FINALIZE_LOADED_REGION",
    "REGION_LOADING_DONE",
};
constexpr int32_t kPhaseNameWidth = 35;

// Class-template flags under which a creature is created without the saved
// state even when one is given.
constexpr int kFlagNoSavedCreation = 4;
constexpr int kFlagNoSavedCreationEither = 9;
// Entity flags byte of a saved state: removed in the saved game, and a
// conditional entity that had been born.
constexpr uint8_t kEntityRemoved = 1u << 0;
constexpr uint8_t kEntityConditionalBorn = 1u << 1;
// Sent to every creature of a region that comes online.
constexpr uint32_t kMsgRegionOnline = 1;

bool TemplateFlag(const CreatureFactory* factory, int flag) {
  const EtpData* classTemplate = factory != nullptr ? factory->GetClassTemplate() : nullptr;
  return classTemplate != nullptr && classTemplate->GetFlag(flag);
}

// A region chunk the broken bigfile filed under the name is dropped: a cut
// file builds nothing.
void DropFiledRegion(const Symbol& name) {
  if (RegionType* type = RegionType::Get()) type->TakeRegion(String(name));
}

}  // namespace

RegionLoaderContext::RegionLoaderContext(const Symbol& name, int32_t kind, const Symbol& auxiliary,
                                         StateReader& reader, Region* baseRegion)
    : name_(NormaliseRegionName(name)), auxiliary_(auxiliary), reader_(&reader), kind_(kind), baseRegion_(baseRegion) {
  if (Region* registered = FindRegion(name_)) {
    region_ = registered;
    online_ = true;
    phase_ = REGION_LOADING_DONE;
  }
}

RegionLoaderContext::~RegionLoaderContext() {
  delete loader_;
  loader_ = nullptr;
  root_ = nullptr;
  if (phase_ == CREATE_CREATURES || phase_ == RESTORE_DATABASE_INFO) SetDeferFlags(false);
  // An abandoned load leaves nothing half-built: the creatures it made go
  // with the region it never brought online.
  if (region_ && !online_) DeleteRegionCreatures();
}

void RegionLoaderContext::DeleteRegionCreatures() {
  UnbirthCreatureList(region_->GetLiveEntityCreatures());
  ProcessKillList();
  CreaturePtrList unbirthed{kMemStlList};
  unbirthed.swap(GetUnbirthedCreatures());
  for (Creature* creature : unbirthed) delete creature;
  DeletePendingCreatures();
  region_->DeleteOwnedObjects();
}

float RegionLoaderContext::GetTotalTime(int32_t phase) const {
  return phase >= 0 && phase < kRegionLoadPhaseCount ? totalTime_[phase] : 0.0f;
}

uint32_t RegionLoaderContext::GetMaxTime(int32_t phase) const {
  return phase >= 0 && phase < kRegionLoadPhaseCount ? maxTime_[phase] : 0;
}

const String& RegionLoaderContext::GetSlowestItem(int32_t phase) const {
  static const String empty;
  return phase >= 0 && phase < kRegionLoadPhaseCount ? slowestItem_[phase] : empty;
}

String RegionLoaderContext::GetPhaseName(int32_t phase) {
  if (phase < 0 || phase >= kRegionLoadPhaseCount) return String();
  String name(kPhaseNames[phase]);
  while (name.Length() < kPhaseNameWidth) name += " ";
  return name;
}

bool RegionLoaderContext::Step() {
  CurrentLoadItem() = "";
  const uint32_t start = GetCycleCount();
  const int32_t ran = phase_;
  if (ran >= REGION_LOADING_DONE || ran < 0) return true;
  RunPhase();
  if (phase_ != ran) {
    // The phase timer runs across steps: a phase's total includes the time
    // between its steps.
    totalTime_[ran] = CyclesToSeconds(phaseTimer_.Lap());
  }
  const uint32_t elapsed = GetElapsedMicroseconds(start);
  if (elapsed > maxTime_[ran]) {
    maxTime_[ran] = elapsed;
    slowestItem_[ran] = CurrentLoadItem();
  }
  return false;
}

void RegionLoaderContext::RunPhase() {
  switch (phase_) {
    case PRE_LOAD_BIGFILE_MANIPULATION: return OpenBigFile();
    case STREAM_IN_BIGFILE: return StreamInBigFile();
    case INITIAL_REGION_CREATION: return CreateInitialRegion();
    case MARKER_FIXUP: return FixupMarkers();
    case LOAD_EXTRA_RESOURCES: return LoadExtraResources();
    case CREATURE_FACTORY_LOADING: return LoadCreatureFactories();
    case RESTORE_DATABASE_INFO: return RestoreDatabaseInfo();
    case CREATE_CREATURES: return CreateCreatures();
    case CREATURE_INITIALIZATION: return InitialiseCreatures();
    case BRING_REGION_ONLINE: return BringRegionOnline();
    case ACQUIRE_REFS_TO_SCRIPTS: return AcquireScriptRefs();
    case POST_LOAD_BIGFILE_MANIPULATION: return ReleaseBigFile();
    case REGISTER_CREATURES_FOR_PROCESS_MSG: return RegisterCreatures();
    case FINALIZE_LOADED_REGION: return Finalize();
    default: phase_ = REGION_LOADING_DONE;
  }
}

void RegionLoaderContext::OpenBigFile() {
  if (IsNamedBigFileLoaded()) {
    // The named bigfile brought the region's chunks already.
    phase_ = INITIAL_REGION_CREATION;
    return;
  }
  const String path = GetRegionBigFilePath(name_);
  StreamManager* manager = GetStreamManager();
  if (manager != nullptr) {
    manager->SetCompressed(UseCompressedBigFiles() ? 1 : 0);
    loader_ = manager->OpenChunkFile(path.CStr());
  }
  if (loader_ != nullptr) {
    phase_ = STREAM_IN_BIGFILE;
    return;
  }
  // A file that is not there will not appear while the load waits: the load
  // ends with no region instead of trying again on every step.
  ReportError("Cannot open bigfile %s\n", path.CStr());
  phase_ = REGION_LOADING_DONE;
}

void RegionLoaderContext::StreamInBigFile() {
  StreamManager* manager = GetStreamManager();
  if (manager == nullptr || loader_ == nullptr) {
    delete loader_;
    loader_ = nullptr;
    phase_ = REGION_LOADING_DONE;
    return;
  }
  const uint32_t start = GetCycleCount();
  int32_t pumped = 1;
  while (loader_->state < ChunkFileLoader::kDone && pumped != 0 &&
         GetElapsedMicroseconds(start) < kStreamBudgetMicroseconds) {
    pumped = manager->Update();
  }
  // Waiting on the stream: let the file server run before the next step.
  if (pumped == 0 && loader_->state < ChunkFileLoader::kDone) FileSpin();
  if (RegionProgressCallback != nullptr) RegionProgressCallback(static_cast<float>(GetElapsedMicroseconds(start)) * 0.000001f);
  if (loader_->state < ChunkFileLoader::kDone) return;

  const bool complete = loader_->state == ChunkFileLoader::kDone;
  if (complete) root_ = RefPtr<RefObject>(loader_->contents.Get());
  delete loader_;
  loader_ = nullptr;
  if (complete) {
    phase_ = INITIAL_REGION_CREATION;
    return;
  }
  // The loader has reported the fault; whatever region the file began is
  // not used.
  DropFiledRegion(name_);
  phase_ = REGION_LOADING_DONE;
}

void RegionLoaderContext::CreateInitialRegion() {
  RegionType* type = RegionType::Get();
  region_ = type != nullptr ? type->TakeRegion(String(name_)) : RefPtr<Region>();
  if (!region_) {
    phase_ = REGION_LOADING_DONE;
    return;
  }
  region_->SetScene(Scene::Get());
  if (RegionPlanLookup lookup = GetRegionPlanLookup()) region_->SetPlanData(lookup(*region_));
  StreamManager* manager = GetStreamManager();
  ::ResourceType* cellGroups = manager != nullptr ? manager->FindType("cellgrup") : nullptr;
  phase_ = region_->ResolveCellGroups(cellGroups) ? MARKER_FIXUP : LOAD_EXTRA_RESOURCES;
}

void RegionLoaderContext::FixupMarkers() {
  region_->FixupMarkers();
  phase_ = LOAD_EXTRA_RESOURCES;
}

void RegionLoaderContext::LoadExtraResources() {
  // ---- level cinematics ----
  // The region keeps the cinematics its bigfile brought, which the file's
  // release would drop otherwise.
  if (const auto* contents = dynamic_cast<const ChunkFileContents*>(root_.Get())) region_->KeepCinematics(*contents);
  // ---- end of level cinematics ----
  region_->CollectClassNames(classNames_);
  // The classes of the cinematics' actors load with the region's own, and
  // the cinematics hold what their commands need from now on.
  region_->CollectCinematicClassNames(classNames_);
  region_->PrepareCinematics();
  phase_ = CREATURE_FACTORY_LOADING;
}

void RegionLoaderContext::LoadCreatureFactories() {
  if (nextClass_ < classNames_.GetCount()) {
    const Symbol cls = classNames_[nextClass_++];
    CurrentLoadItem() = cls.GetText();
    if (RefObject* factory = FindCreatureFactoryBySymbol(cls)) {
      region_->KeepFactory(factory);
    } else {
      failedClasses_.Add(cls);
    }
    return;
  }
  region_->BuildCreatureGroups(groups_);
  ResetGroupIterator();
  if (reader_->HasSource()) {
    phase_ = RESTORE_DATABASE_INFO;
    return;
  }
  SetDeferFlags(true);
  phase_ = CREATE_CREATURES;
}

void RegionLoaderContext::ResetGroupIterator() {
  group_ = 0;
  FillNames();
}

void RegionLoaderContext::NextGroup() {
  if (group_ < groups_.GetCount()) ++group_;
  FillNames();
}

void RegionLoaderContext::FillNames() {
  names_.Clear();
  nameIndex_ = 0;
  if (group_ >= groups_.GetCount()) return;
  const Region::CreatureGroup& group = groups_[group_];
  names_.Reserve(static_cast<int>(group.names->size()));
  for (const auto& [name, record] : *group.names) names_.Add(name);
  std::sort(names_.begin(), names_.end(),
            [](const Symbol& a, const Symbol& b) { return std::strcmp(a.GetText(), b.GetText()) < 0; });
}

void RegionLoaderContext::SetDeferFlags(bool on) {
  Creature::s_deferInitialisation = on;
  Creature::s_deferProcessHook = on;
}

void RegionLoaderContext::RestoreDatabaseInfo() {
  if (group_ < groups_.GetCount()) {
    if (nameIndex_ < names_.GetCount()) {
      ++nameIndex_;
    } else {
      NextGroup();
    }
    return;
  }
  ResetGroupIterator();
  SetDeferFlags(true);
  phase_ = CREATE_CREATURES;
}

void RegionLoaderContext::CreateCreatures() {
  if (group_ < groups_.GetCount()) {
    const Region::CreatureGroup& group = groups_[group_];
    CreatureFactory* factory = group.factory;
    if (TemplateFlag(factory, ClassTemplate::kFlagNotFromRegion) || nameIndex_ >= names_.GetCount()) {
      NextGroup();
      return;
    }
    const Symbol name = names_[nameIndex_];
    const EntityPlacement* record = group.names->find(name)->second;
    const uint8_t flags = reader_->ReadByte(0);
    const bool conditionalWaits = record->flagB && (flags & kEntityConditionalBorn) == 0;
    if ((flags & kEntityRemoved) == 0 && !conditionalWaits) {
      const bool savedCreation = factory != nullptr && !TemplateFlag(factory, kFlagNoSavedCreation) &&
                                 !TemplateFlag(factory, kFlagNoSavedCreationEither);
      Creature* creature = region_->CreateCreatureFromEntity(name, group.className, record, factory,
                                                             savedCreation ? *reader_ : StateReader::Empty());
      if (creature != nullptr) {
        created_.push_back(CreatedCreature{creature->GetWeakRef(), factory != nullptr, group.priority});
        toRegister_.push_back(creature->GetWeakRef());
      }
    }
    CurrentLoadItem() = name.GetText();
    ++nameIndex_;
    return;
  }
  SetDeferFlags(false);
  phase_ = CREATURE_INITIALIZATION;
}

void RegionLoaderContext::InitialiseCreatures() {
  if (!created_.empty()) {
    const CreatedCreature& entry = created_.front();
    // A creature deleted between steps is passed over.
    if (Creature* creature = entry.creature.Get<Creature>()) {
      CurrentLoadItem() = creature->GetName().GetText();
      creature->Initialise(entry.fromSavedState ? *reader_ : StateReader::Empty());
    }
    HoldQueuedSuspends();
    created_.pop_front();
    return;
  }
  for (const WeakRef& held : heldSuspends_) QueueCreatureSuspend(held.Get<Creature>());
  heldSuspends_.clear();
  phase_ = BRING_REGION_ONLINE;
}

void RegionLoaderContext::HoldQueuedSuspends() {
  CreaturePtrList& queue = GetSuspendQueue();
  for (auto it = queue.begin(); it != queue.end();) {
    Creature* creature = *it;
    if (creature->GetRegion() == region_.Get() && !creature->IsInitialised()) {
      heldSuspends_.push_back(creature->GetWeakRef());
      it = queue.erase(it);
    } else {
      ++it;
    }
  }
}

void RegionLoaderContext::BringRegionOnline() {
  RelinkAllCreatureCells();
  RegisterRegion(name_, region_.Get());
  online_ = true;
  // Taken first: a creature's answer may change the active list.
  Array<WeakRef> members(kMemRegion);
  for (Creature* creature : GetActiveCreatures()) {
    if (creature->GetRegion() == region_.Get()) members.Add(creature->GetWeakRef());
  }
  for (const WeakRef& member : members) {
    if (Creature* creature = member.Get<Creature>()) creature->SendMessage(CreatureMessage(kMsgRegionOnline, 0));
  }
  phase_ = ACQUIRE_REFS_TO_SCRIPTS;
}

void RegionLoaderContext::AcquireScriptRefs() {
  // The region's script entries hold counted references to their packages,
  // and the packages hold their classes: they outlive the bigfile's release
  // without further references.
  phase_ = POST_LOAD_BIGFILE_MANIPULATION;
}

void RegionLoaderContext::ReleaseBigFile() {
  root_ = nullptr;
  phase_ = REGISTER_CREATURES_FOR_PROCESS_MSG;
}

void RegionLoaderContext::RegisterCreatures() {
  if (!toRegister_.empty()) {
    if (Creature* creature = toRegister_.front().Get<Creature>()) {
      CurrentLoadItem() = creature->GetName().GetText();
      if ((creature->GetStateWord() & Creature::kProcessHookDisabled) == 0) {
        creature->EnableMessageHook(Symbol("process_msg"));
      }
    }
    toRegister_.pop_front();
    return;
  }
  phase_ = FINALIZE_LOADED_REGION;
}

void RegionLoaderContext::Finalize() {
  region_->SetOnline(true);
  ResetSimulationVolume();
  phase_ = REGION_LOADING_DONE;
}

Region* LoadRegion(const Symbol& name, int32_t kind, const Symbol& auxiliary, StateReader& reader, Region* baseRegion) {
  RegionLoaderContext context(name, kind, auxiliary, reader, baseRegion);
  while (!context.Step()) {
  }
  return context.GetRegion();
}

}  // namespace vrk
