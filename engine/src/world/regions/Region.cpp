#include "world/regions/Region.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "foundation/DebugOutput.h"
#include "foundation/ResourceInput.h"
#include "platform/ChunkFile.h"  // level cinematics
#include "platform/StringTable.h"
#include "render/effects/EffectInstance.h"
#include "script/ScriptPackage.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureFactoryType.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/StateStream.h"
#include "world/regions/RegionType.h"
#include "world/environment/Scene.h"
#include "world/services/WorldLookups.h"

namespace vrk {

namespace {
console::Ptr32<Region> s_firstLoaded;
}  // namespace

Region::Region(const Symbol& name) : name_(name), scene_(Scene::Get()) {
  nextLoaded_ = s_firstLoaded.get();
  s_firstLoaded = this;
}

Region::~Region() {
  for (auto& [cls, names] : entities_) {
    for (auto& [name, record] : names) delete record;
  }
  for (console::Ptr32<Region>* link = &s_firstLoaded; link->get(); link = &link->get()->nextLoaded_) {
    if (link->get() == this) {
      *link = nextLoaded_;
      break;
    }
  }
}

void Region::AddCell(Cell* cell) {
  if (cell) cells_.Add(RefPtr<Cell>(cell));
}

void Region::AddCellGroup(const Symbol& name, CellGroup* group) {
  cellGroups_.Add(CellGroupEntry{name, RefPtr<CellGroup>(group)});
}

void Region::CollectCellGroupObjects(TerrainInstanceList& list) const {
  for (const CellGroupEntry& entry : cellGroups_) {
    if (!entry.group) continue;
    for (const RefPtr<TerrainInstance>& instance : entry.group->GetInstances()) list.push_back(instance.Get());
  }
}

void Region::AddDelayedBirth(const Symbol& name, const CreatureSetup& setup, bool allowed) {
  DelayedBirth b;
  b.name = name;
  b.setup = setup;
  b.setup.name = name;
  b.setup.region = this;
  b.allowed = allowed;
  births_.Add(b);
}

Creature* Region::BirthCreature(const Symbol& name) {
  if (name.IsEmpty()) return nullptr;
  for (DelayedBirth& b : births_) {
    if (b.name != name) continue;
    if (!b.allowed || FindCreatureByName(name, this) != nullptr) return nullptr;
    b.allowed = false;
    return new Creature(b.setup);
  }
  // Otherwise a conditional entity of that name (asked for by a script, or
  // born again when its marked creature is unbirthed).
  return BirthConditionalEntity(name);
}

void Region::TriggerCreature(const Symbol& name) {
  if (name.IsEmpty()) return;
  if (Creature* c = FindCreatureByName(name, this)) {
    c->SetFlagWordBits(Creature::kFlagScriptTrigger);
    return;
  }
  if (!WasTriggered(name)) triggered_.Add(name);
}

bool Region::WasTriggered(const Symbol& name) const {
  for (const Symbol& s : triggered_) {
    if (s == name) return true;
  }
  return false;
}

void Region::AddItem(RegionItem* item) {
  if (item) items_.Add(RefPtr<RegionItem>(item));
}

RegionItem* Region::FindItem(const String& name) const {
  if (name.IsEmpty()) return nullptr;
  for (const RefPtr<RegionItem>& item : items_) {
    if (item->GetName().Compare(name.CStr()) == 0) return item.Get();
  }
  return nullptr;
}

void Region::AddObject(Creature* creature) {
  if (creature == nullptr || HasObject(creature)) return;
  for (int i = objects_.GetCount() - 1; i >= 0; --i) {
    if (objects_[i].Get<Creature>() == nullptr) objects_.Erase(&objects_[i]);
  }
  objects_.Add(creature->GetWeakRef());
}

bool Region::HasObject(const Creature* creature) const {
  for (const WeakRef& ref : objects_) {
    if (creature != nullptr && ref.Get<Creature>() == creature) return true;
  }
  return false;
}

int Region::GetObjectCount() const {
  int count = 0;
  for (const WeakRef& ref : objects_) count += ref.Get<Creature>() != nullptr ? 1 : 0;
  return count;
}

int Region::GetLoadedCount() {
  int n = 0;
  for (Region* r = s_firstLoaded.get(); r; r = r->nextLoaded_.get()) ++n;
  return n;
}

Region* Region::GetLoaded(int i) {
  for (Region* r = s_firstLoaded.get(); r; r = r->nextLoaded_.get()) {
    if (i-- == 0) return r;
  }
  return nullptr;
}

RegionItem* FindItemInAllRegions(const Symbol& name) {
  if (name.IsEmpty()) return nullptr;
  const String text(name);
  for (int i = 0; Region* r = Region::GetLoaded(i); ++i) {
    if (RegionItem* item = r->FindItem(text)) return item;
  }
  return nullptr;
}

// ---- Placed entities and their creatures ----

namespace {

Symbol Lowered(const Symbol& symbol) {
  String text(symbol);
  ToLower(text);
  return Symbol(text);
}

// The most entities one "entities" sub-chunk may hold: its count is 16 bits.
constexpr int kMaxEntities = 0x7FFF;

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsLetterOrDigit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// The model set a marker lends the entity placed on it: one model per
// model slot, with the slot's models as its parts; none unless the marker's
// flag is set and it has slots.
RefPtr<ModelSet> MarkerModelSet(const MarkerInstance& marker) {
  if ((marker.GetFlags() & MarkerInstance::kMarkerFlag) == 0 || marker.GetSlotCount() == 0) return nullptr;
  RefPtr<ModelSet> set(new (ModelSet::kCategory) ModelSet);
  if (!set) return nullptr;
  for (int slot = 0; slot < marker.GetSlotCount(); ++slot) {
    Model* parts[ModelSetModel::kMaxParts] = {};
    int32_t count = 0;
    while (count < ModelSetModel::kMaxParts && marker.GetModel(count, slot) != nullptr) {
      parts[count] = marker.GetModel(count, slot);
      ++count;
    }
    if (!set->AddModel(parts, count)) return nullptr;
  }
  return set;
}

bool TemplateFlag(const CreatureFactory* factory, int flag) {
  const EtpData* classTemplate = factory != nullptr ? factory->GetClassTemplate() : nullptr;
  return classTemplate != nullptr && classTemplate->GetFlag(flag);
}

}  // namespace

Symbol Region::GetScriptName() const {
  const char* text = name_.GetText();
  const char* begin = text;
  while (*begin != '\0' && !IsLetter(*begin)) ++begin;
  const char* end = begin + std::strlen(begin);
  while (end > begin && std::strchr(" \t\r\n", end[-1]) != nullptr) --end;
  Array<char> identifier(static_cast<int>(end - begin) + 1, kCategory);
  for (const char* c = begin; c != end; ++c) identifier.Add(IsLetterOrDigit(*c) ? *c : '_');
  identifier.Add('\0');
  return Symbol(identifier.Data());
}

bool Region::ReadEntities(ResourceInput& input, bool report) {
  if (input.GetLimitRemaining() < 4) {
    if (report) ReportError("region %s: entity list cut short\n", name_.GetText());
    return false;
  }
  input.ReadU16();  // not used
  const int count = static_cast<int16_t>(input.ReadU16());
  for (int i = 0; i < count && i < kMaxEntities; ++i) {
    EntityPlacementHolder holder;
    auto* record = new EntityPlacement();
    if (record == nullptr) return false;
    holder.placement = record;
    if (!ReadEntityPlacement(holder, input)) {
      delete record;
      if (report) ReportError("region %s: entity %d of %d is cut short or bad\n", name_.GetText(), i + 1, count);
      return false;
    }
    RegisterEntity(record, holder.p, holder.q);
  }
  return true;
}

bool Region::RegisterEntity(EntityPlacement* record, const Symbol& className, const Symbol& name) {
  if (record == nullptr) return false;
  const Symbol cls = Lowered(className);
  const Symbol lowered = Lowered(name);
  if (cls.IsEmpty()) {
    delete record;
    return false;
  }
  auto found = entities_.find(cls);
  if (found == entities_.end()) found = entities_.emplace(cls, EntityNames(kMemStlMap)).first;
  if (!found->second.emplace(lowered, record).second) {
    delete record;
    return false;
  }
  return true;
}

Symbol Region::FindEntityClass(const Symbol& name) const {
  if (name.IsEmpty()) return Symbol();
  for (const auto& [cls, names] : entities_) {
    if (names.find(name) != names.end()) return cls;
  }
  return Symbol();
}

const EntityPlacement* Region::FindEntity(const Symbol& name, const Symbol& className) const {
  if (name.IsEmpty() || className.IsEmpty()) return nullptr;
  auto cls = entities_.find(className);
  if (cls == entities_.end()) return nullptr;
  auto found = cls->second.find(name);
  return found == cls->second.end() ? nullptr : found->second;
}

int Region::GetEntityCount() const {
  int count = 0;
  for (const auto& [cls, names] : entities_) count += static_cast<int>(names.size());
  return count;
}

Creature* Region::CreateCreatureFromEntity(const Symbol& name, const Symbol& className, const EntityPlacement* record,
                                           CreatureFactory* factory, StateReader& reader) {
  if (record == nullptr || factory == nullptr) return nullptr;
  const EntityHandle handle{record, className, name};
  if (factory->IsNotLoadingError()) {
    if (TemplateFlag(factory, ClassTemplate::kFlagNotFromRegion)) return nullptr;
    if (!record->flagA) return CreateCreatureFromPlacement(factory, handle, this, reader, nullptr, nullptr, 0);
    if (TemplateFlag(factory, ClassTemplate::kFlagNoMarkerEntities)) return nullptr;
    // A marker-placed entity takes the models of its marker, when the
    // marker lends them, and follows the marker's model from then on.
    MarkerInstance* marker = FindMarker(name);
    const RefPtr<ModelSet> models = marker != nullptr ? MarkerModelSet(*marker) : RefPtr<ModelSet>();
    Creature* creature = CreateCreatureFromPlacement(factory, handle, this, reader, models.Get(), nullptr, 0);
    if (creature != nullptr && models && marker->IsRenderable()) creature->CreateModelObserver(marker);
    return creature;
  }
  BirthParams params;
  params.factory = factory;
  params.position = record->first;
  params.orientation = record->second;
  params.name = String(name);
  params.region = this;
  return vrk::BirthCreature(params);
}

namespace {
// Begins a chunk whose whole body lies within the enclosing one; a chunk
// that claims more is cut short or bad (and is not begun).
bool BeginWholeChunk(ResourceInput& input, ChunkHeader& header) {
  if (!input.ReadAndBeginChunk(&header)) return false;
  if (input.GetLimitRemaining() >= header.GetBodySize()) return true;
  input.EndChunk();
  return false;
}
}  // namespace

bool Region::ReadChunk(ResourceInput& input) {
  while (ReadChunkStep(input)) {
  }
  return !HasReadFailed();
}

bool Region::ReadChunkStep(ResourceInput& input) {
  switch (readState_) {
    case kReadStart: {
      ChunkHeader wrapper;
      if (!BeginWholeChunk(input, wrapper)) break;
      ++openChunks_;
      symbols_.Read(input, nullptr, true);
      ChunkHeader header;
      if (!BeginWholeChunk(input, header)) break;
      ++openChunks_;
      if (!ReadHeaderFields(input)) break;
      readState_ = kReadSubChunks;
      return true;
    }
    case kReadSubChunks:
      if (input.GetLimitRemaining() > 0) input.Align(4);
      if (input.GetLimitRemaining() == 0) {
        readState_ = kReadClose;
        return true;
      }
      if (!ReadSubChunk(input)) break;
      return true;
    case kReadClose:
      for (; openChunks_ > 0; --openChunks_) input.EndChunk();
      readState_ = kReadDone;
      return false;
    default:
      return false;
  }
  FailRead(input);
  return false;
}

void Region::FailRead(ResourceInput& input) {
  for (; openChunks_ > 0; --openChunks_) input.EndChunk();
  readState_ = kReadFailed;
  ReportError("region %s: chunk cut short or bad\n", name_.GetText());
}

bool Region::ReadHeaderFields(ResourceInput& input) {
  // u8, then two 2-aligned symbols and a u8: at most 7 bytes with padding.
  if (input.GetLimitRemaining() < 7) return false;
  const bool wantsStringTable = input.ReadU8() != 0;
  headerSymbols_[0] = input.ReadSymbolRaw();
  headerSymbols_[1] = input.ReadSymbolRaw();
  headerFlag_ = input.ReadU8() != 0 ? 1 : 0;
  if (wantsStringTable) stringTable_ = FindStringTable(StringTableType::s_instance, name_);
  return true;
}

bool Region::ReadSubChunk(ResourceInput& input) {
  ChunkHeader sub;
  if (!BeginWholeChunk(input, sub)) return false;
  bool ok = true;
  if (sub.tag == ChunkTag("entities")) {
    ok = ReadEntities(input, false);  // the chunk's failure is reported once
  } else if (sub.tag == ChunkTag("cellgrup")) {
    ok = ReadCellGroupNames(input);
  } else if (sub.tag == ChunkTag("packages")) {
    ok = ReadPackages(input);
  } else if (sub.tag == ChunkTag("cinematc")) {
    ReadCinematics(input);  // a bad cinematic loses the sub-chunk's rest, not the region
  } else if (RegionType* type = RegionType::Get()) {
    if (RegionChunkHandler* handler = type->FindChunkHandler(sub.tag)) handler->ReadChunk(input, *this);
  }
  input.EndChunk();
  return ok;
}

bool Region::ReadPackages(ResourceInput& input) {
  if (input.GetLimitRemaining() < 2) return false;
  const int count = static_cast<int16_t>(input.ReadU16());
  for (int i = 0; i < count; ++i) {
    ChunkHeader header;
    if (!BeginWholeChunk(input, header)) return false;
    const bool ok = ReadPackage(input);
    input.EndChunk();
    if (!ok) return false;
  }
  return true;
}

bool Region::ReadPackage(ResourceInput& input) {
  const Symbol name = GetScriptName();
  // A package of that name that is already live keeps its own body; the
  // chunk (with its globals) is skipped.
  if (ScriptPackage* live = ScriptPackage::FindPackage(name)) {
    scripts_.Add(ScriptEntry{RefPtr<ScriptPackage>(live), nullptr});
    return true;
  }
  RefPtr<ScriptPackage> package(ScriptPackageType::ReadPackage(input, name, true));
  if (!package) return false;
  // i32, u16 and four u16 counts, then the words.
  input.Align(4);
  if (input.GetLimitRemaining() < 14) return false;
  RefPtr<RegionGlobals> globals(new (kCategory) RegionGlobals());
  if (!globals) return false;
  globals->value = input.ReadI32();
  globals->shortValue = input.ReadU16();
  uint32_t total = 0;
  for (uint16_t& count : globals->counts) {
    count = input.ReadU16();
    total += count;
  }
  input.Align(4);
  if (input.GetLimitRemaining() / 4 < total) return false;
  globals->words.Reserve(static_cast<int>(total));
  for (uint32_t i = 0; i < total; ++i) globals->words.Add(static_cast<uint32_t>(input.ReadI32()));
  scripts_.Add(ScriptEntry{package, globals});
  return true;
}

bool Region::ReadCellGroupNames(ResourceInput& input) {
  if (input.GetLimitRemaining() < 2) return false;
  const int count = static_cast<int16_t>(input.ReadU16());
  for (int i = 0; i < count; ++i) {
    if (input.GetLimitRemaining() < 2) return false;
    // An index outside the region's symbols names the empty cell group: it
    // is listed like any other, and resolving the list finds no group of
    // that name.
    const Symbol& name = symbols_.GetAt(input.ReadU16());
    AddCellGroup(Symbol(String(name)), nullptr);
  }
  return true;
}

void Region::AdoptCreature(Creature* creature) {
  if (creature != nullptr) owned_.Add(creature->GetWeakRef());
}

void Region::AdoptEffect(EffectInstance* effect) {
  if (effect != nullptr) ownedEffects_.Add(WeakRef(effect));
}

void Region::DeleteOwnedObjects() {
  // Taken out first: a deletion may adopt or delete others.
  Array<WeakRef> owned(std::move(owned_));
  owned_ = Array<WeakRef>(kCategory);
  for (const WeakRef& ref : owned) delete ref.Get<Creature>();
  Array<WeakRef> effects(std::move(ownedEffects_));
  ownedEffects_ = Array<WeakRef>(kCategory);
  for (const WeakRef& ref : effects) RefObject::Delete(ref.Get<RefObject>());
}

int Region::BirthEntities() {
  // The factories of every class, kept by the region.
  for (const auto& [cls, names] : entities_) {
    if (RefObject* factory = FindCreatureFactoryBySymbol(cls)) factories_.Add(RefPtr<RefObject>(factory));
  }
  Array<CreatureGroup> groups(kMemStlMap);
  BuildCreatureGroups(groups);

  const bool deferInitialisation = Creature::s_deferInitialisation;
  const bool deferProcessHook = Creature::s_deferProcessHook;
  Creature::s_deferInitialisation = true;
  Creature::s_deferProcessHook = true;
  Array<WeakRef> created(kCategory);
  for (const CreatureGroup& group : groups) {
    if (TemplateFlag(group.factory, ClassTemplate::kFlagNotFromRegion)) continue;
    Array<Symbol> names(static_cast<int>(group.names->size()), kMemStlMap);
    for (const auto& [name, record] : *group.names) names.Add(name);
    std::sort(names.begin(), names.end(),
              [](const Symbol& a, const Symbol& b) { return std::strcmp(a.GetText(), b.GetText()) < 0; });
    for (const Symbol& name : names) {
      const EntityPlacement* record = group.names->find(name)->second;
      if (record->flagB) continue;  // conditional: born later, when asked for
      Creature* creature = CreateCreatureFromEntity(name, group.className, record, group.factory, StateReader::Empty());
      if (creature != nullptr) created.Add(creature->GetWeakRef());
    }
  }
  Creature::s_deferInitialisation = deferInitialisation;
  Creature::s_deferProcessHook = deferProcessHook;

  for (const WeakRef& ref : created) {
    if (Creature* creature = ref.Get<Creature>()) creature->Initialise(StateReader::Empty());
  }
  int count = 0;
  for (const WeakRef& ref : created) {
    Creature* creature = ref.Get<Creature>();
    if (creature == nullptr) continue;
    ++count;
    if ((creature->GetStateWord() & Creature::kProcessHookDisabled) == 0) {
      creature->EnableMessageHook(Symbol("process_msg"));
    }
  }
  return count;
}

// ---- level cinematics ----

namespace {
Region::CinematicFilter s_cinematicFilter = nullptr;
}  // namespace

void Region::SetCinematicFilter(CinematicFilter filter) { s_cinematicFilter = filter; }
Region::CinematicFilter Region::GetCinematicFilter() { return s_cinematicFilter; }

void Region::KeepCinematics(const ChunkFileContents& contents) {
  if (s_cinematicFilter == nullptr) return;
  for (int i = 0; i < contents.GetCount(); ++i) {
    Symbol name;
    RefObject* resource = contents.GetAt(i);
    if (resource != nullptr && s_cinematicFilter(resource, name)) AddCinematic(name, resource);
  }
}

void Region::AddCinematic(const Symbol& name, RefObject* data) {
  if (data == nullptr || name.IsEmpty()) return;
  cinematics_[name] = RefPtr<RefObject>(data);
}

RefObject* Region::FindCinematic(const Symbol& name) const {
  auto it = cinematics_.find(name);
  return it == cinematics_.end() ? nullptr : it->second.Get();
}

// ---- end of level cinematics ----
// ---- region cinematics ----

namespace {
const Region::CinematicHooks* s_cinematicHooks = nullptr;
// The u16 count of a "cinematc" sub-chunk, read signed.
constexpr int kMaxCinematics = 0x7FFF;
}  // namespace

void Region::SetCinematicHooks(const CinematicHooks* hooks) { s_cinematicHooks = hooks; }

const Region::CinematicHooks* Region::GetCinematicHooks() { return s_cinematicHooks; }

bool Region::ReadCinematics(ResourceInput& input) {
  input.Align(2);
  if (input.GetLimitRemaining() < 2) {
    ReportError("region %s: the cinematic count is cut short\n", name_.GetText());
    return false;
  }
  const int count = static_cast<int16_t>(input.ReadU16());
  if (count <= 0) return true;
  if (s_cinematicHooks == nullptr) {
    ReportError("region %s: no cinematic reader; %d cinematics skipped\n", name_.GetText(), count);
    return false;
  }
  for (int i = 0; i < count && i < kMaxCinematics; ++i) {
    String name;
    const uint32_t before = input.GetPosition();
    input.ReadString(name);
    // A name without its terminator is cut short.
    const bool named = input.GetPosition() - before == static_cast<uint32_t>(name.Length()) + 1 &&
                       static_cast<uint32_t>(name.Length()) <= Symbol::kMaxNameLength;
    RefPtr<RefObject> cinematic;
    if (named) cinematic = s_cinematicHooks->read(input, Symbol(name));
    if (!cinematic) {
      ReportError("region %s: cinematic %d of %d is bad; it and the rest are skipped\n", name_.GetText(), i + 1,
                  count);
      return false;
    }
    AddCinematic(Symbol(name), cinematic.Get());
  }
  return true;
}

void Region::CollectCinematicClassNames(Array<Symbol>& out) const {
  if (s_cinematicHooks == nullptr) return;
  for (const auto& [name, cinematic] : cinematics_) s_cinematicHooks->collectClasses(cinematic.Get(), out);
}

void Region::PrepareCinematics() {
  if (s_cinematicHooks == nullptr) return;
  for (const auto& [name, cinematic] : cinematics_) s_cinematicHooks->prepare(cinematic.Get());
}

void Region::StopCinematics() {
  if (s_cinematicHooks == nullptr) return;
  for (const auto& [name, cinematic] : cinematics_) s_cinematicHooks->stop(cinematic.Get());
}

// ---- end of region cinematics ----

namespace {
RegionPlanLookup s_planLookup = nullptr;
}  // namespace

void SetRegionPlanLookup(RegionPlanLookup lookup) { s_planLookup = lookup; }
RegionPlanLookup GetRegionPlanLookup() { return s_planLookup; }

}  // namespace vrk
