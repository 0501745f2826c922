#include "sp/flow/GameFlowData.h"

#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "foundation/SymbolTable.h"
#include "platform/ResourcePaths.h"
#include "platform/StreamManager.h"
#include "world/regions/NamedBigFile.h"

namespace sp {

namespace {

constexpr int kGameFlowKind = 32;
constexpr int kMissionKind = 33;

// A 16-bit name index checked against the input's symbol list.
bool ReadName(vrk::ResourceInput& input, vrk::Symbol& out, const char** why) {
  if (input.GetLimitRemaining() < 2) {
    *why = "a name is cut short";
    return false;
  }
  const uint16_t index = input.ReadU16();
  const vrk::SymbolTable* symbols = input.GetSymbolTable();
  if (symbols == nullptr || index >= symbols->GetCount()) {
    *why = "a name lies outside the record's symbol list";
    return false;
  }
  out = symbols->GetAt(index);
  return true;
}

// A count of entries of `bytesEach` bytes at least, checked against the
// bound and against the bytes the record still holds before anything is
// reserved for them.
bool ReadCount(vrk::ResourceInput& input, int32_t bound, uint32_t bytesEach, int32_t& count, const char** why) {
  input.Align(4);
  if (input.GetLimitRemaining() < 4) {
    *why = "a count is cut short";
    return false;
  }
  count = input.ReadI32();
  if (count < 0 || count > bound) {
    *why = "a count is out of range";
    return false;
  }
  if (input.GetLimitRemaining() < static_cast<uint32_t>(count) * bytesEach) {
    *why = "a count is larger than the entries the record holds";
    return false;
  }
  return true;
}

bool ReadNames(vrk::ResourceInput& input, int32_t bound, vrk::Array<vrk::Symbol>& out, const char** why) {
  int32_t count = 0;
  if (!ReadCount(input, bound, 2, count, why)) return false;
  if (!out.Reserve(count)) {
    *why = "out of memory";
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    vrk::Symbol name;
    if (!ReadName(input, name, why)) return false;
    out.Add(name);
  }
  return true;
}

// The two nested chunks: the state script's package and the record of its
// saved variables.
bool ReadScript(vrk::ResourceInput& input, const vrk::Symbol& packageName, FlowScript& script, const char** why) {
  vrk::ChunkHeader header;
  if (!input.ReadAndBeginChunk(&header) || header.tag != vrk::ChunkTag("bpackage")) {
    *why = "the script package chunk is missing";
    return false;
  }
  script.package = vrk::ScriptPackageType::ReadPackage(input, packageName);
  input.EndChunk();
  if (script.package.Get() == nullptr) {
    *why = "the script package is damaged";
    return false;
  }
  if (!input.ReadAndBeginChunk(&header) || header.tag != vrk::ChunkTag("savevars")) {
    *why = "the saved-variables chunk is missing";
    return false;
  }
  vrk::RefPtr<vrk::ScriptPersistImage> image = new (vrk::kMemGameFlow) vrk::ScriptPersistImage();
  const bool read = image.Get() != nullptr && image->Read(input);
  input.EndChunk();
  if (!read) {
    *why = "the saved-variables record is damaged";
    return false;
  }
  script.savedVariables = image;
  return true;
}

// Binds the state class of a loaded script: the class of that name that the
// package (or its imports) defines.
void BindStateClass(FlowScript& script, const char* className) {
  vrk::ScriptPackage* package = script.package.Get();
  script.stateClass = package != nullptr ? package->FindClass(vrk::Symbol(className)) : nullptr;
}

template <class Resource, class Type>
vrk::RefPtr<Resource> FindOrLoad(Type* type, const vrk::Symbol& name, int kind, const char* suffix,
                                 const char* stateClass) {
  if (type == nullptr || name.IsEmpty()) return nullptr;
  vrk::RefPtr<Resource> found = static_cast<Resource*>(type->Find(name));
  if (found.Get() != nullptr) return found;
  const vrk::String bigFile = FlowBigFileName(name, kind, suffix);
  if (bigFile.IsEmpty()) return nullptr;
  vrk::LoadNamedBigFile(bigFile);
  found = static_cast<Resource*>(type->Find(name));
  if (found.Get() != nullptr) BindStateClass(found->script, stateClass);
  vrk::UnloadNamedBigFile();
  return found;
}

}  // namespace

// ---- resources ----

GameFlow::GameFlow(const vrk::Symbol& name) : name(name), scriptName(vrk::Symbol(vrk::String("global_") + name.GetText())) {}

GameFlow::~GameFlow() {
  if (owner_) owner_->Remove(this);
}

MissionData::MissionData(const vrk::Symbol& name)
    : name(name), scriptName(vrk::Symbol(vrk::String("mission_") + name.GetText())) {}

MissionData::~MissionData() {
  if (owner_) owner_->Remove(this);
}

int32_t MissionData::FindMap(const vrk::Symbol& map) const {
  for (int32_t i = 0; i < maps.GetCount(); ++i)
    if (maps[i] == map) return i;
  return -1;
}

bool ReadGameFlowBody(vrk::ResourceInput& input, GameFlow& flow, const char** why) {
  if (input.GetLimitRemaining() < 4) {
    *why = "the record is cut short";
    return false;
  }
  flow.idleTimeout = input.ReadFloat();
  if (!(flow.idleTimeout >= 0.0f)) {
    *why = "the idle time-out is negative";
    return false;
  }
  // The title map's name may be the empty symbol (index 0 of the list).
  if (!ReadName(input, flow.frontEndMap, why)) return false;
  if (input.GetLimitRemaining() < 1) {
    *why = "the record is cut short";
    return false;
  }
  flow.hasFrontEnd = input.ReadU8() != 0;
  if (!ReadNames(input, kMaxMissions, flow.missions, why)) return false;
  return ReadScript(input, flow.scriptName, flow.script, why);
}

bool ReadMissionBody(vrk::ResourceInput& input, MissionData& mission, const char** why) {
  int32_t count = 0;
  if (!ReadCount(input, kMaxMaps, 3, count, why)) return false;
  if (!mission.maps.Reserve(count) || !mission.saveOnEntry.Reserve(count)) {
    *why = "out of memory";
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    vrk::Symbol map;
    if (!ReadName(input, map, why)) return false;
    if (map.IsEmpty()) {
      *why = "a map has no name";
      return false;
    }
    if (input.GetLimitRemaining() < 1) {
      *why = "the record is cut short";
      return false;
    }
    mission.maps.Add(map);
    mission.saveOnEntry.Add(input.ReadU8() != 0 ? 1 : 0);
  }
  for (vrk::Array<vrk::Symbol>& list : mission.keys)
    if (!ReadNames(input, kMaxKeys, list, why)) return false;
  return ReadScript(input, mission.scriptName, mission.script, why);
}

// ---- types ----

template <class Resource>
FlowResourceType<Resource>::~FlowResourceType() {
  for (auto& [name, resource] : loaded_) {
    vrk::GetDebugStream().Printf("%s %s wasn't released\n", GetTag().text, name.GetText());
    resource->SetOwner(nullptr);
  }
  loaded_.clear();
}

template <class Resource>
vrk::RefObject* FlowResourceType<Resource>::Find(const vrk::Symbol& name) {
  auto it = loaded_.find(name);
  return it != loaded_.end() ? it->second : nullptr;
}

template <class Resource>
void FlowResourceType<Resource>::Remove(Resource* resource) {
  auto it = loaded_.find(resource->name);
  if (it != loaded_.end() && it->second == resource) loaded_.erase(it);
}

template <class Resource>
void FlowResourceType<Resource>::File(Resource* resource) {
  if (loaded_.emplace(resource->name, resource).second) resource->SetOwner(this);
}

template <class Resource>
void* FlowResourceType<Resource>::operator new(size_t size, const vrk::MemCategory& category) noexcept {
  vrk::Alloc::EnsureInit();
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), category);
}

template <class Resource>
void FlowResourceType<Resource>::operator delete(void* p) noexcept {
  if (p) vrk::Alloc::s_defAllocator->Free(p);
}

GameFlowType* GameFlowType::s_instance = nullptr;
MissionDataType* MissionDataType::s_instance = nullptr;

void GameFlowType::Create() {
  if (s_instance == nullptr) s_instance = new (GameFlow::kCategory) GameFlowType();
}

void GameFlowType::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

void MissionDataType::Create() {
  if (s_instance == nullptr) s_instance = new (MissionData::kCategory) MissionDataType();
}

void MissionDataType::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

vrk::RefObject* GameFlowType::Read(vrk::ResourceInput& input, const vrk::Symbol& name) {
  GameFlow* flow = new (GameFlow::kCategory) GameFlow(name);
  if (flow == nullptr) return nullptr;
  const char* why = nullptr;
  if (!ReadGameFlowBody(input, *flow, &why)) {
    vrk::ReportError("Game flow \"%s\": %s; not loaded\n", name.GetText(), why);
    vrk::RefObject::Delete(flow);
    return nullptr;
  }
  File(flow);
  return flow;
}

vrk::RefObject* MissionDataType::Read(vrk::ResourceInput& input, const vrk::Symbol& name) {
  MissionData* mission = new (MissionData::kCategory) MissionData(name);
  if (mission == nullptr) return nullptr;
  const char* why = nullptr;
  if (!ReadMissionBody(input, *mission, &why)) {
    vrk::ReportError("Mission \"%s\": %s; not loaded\n", name.GetText(), why);
    vrk::RefObject::Delete(mission);
    return nullptr;
  }
  File(mission);
  return mission;
}

// ---- lookups ----

vrk::String FlowBigFileName(const vrk::Symbol& name, int kind, const char* suffix) {
  ResourcePaths* paths = GetResourcePaths();
  if (paths == nullptr || name.IsEmpty()) return vrk::String();
  const vrk::String path = paths->ResolvePath(kind, name.GetText());
  const vrk::String& root = paths->GetFullRoot();
  const int32_t dot = path.ReverseFind('.');
  const uint32_t from = static_cast<uint32_t>(root.Length());
  if (path.Length() < root.Length() || std::strncmp(path.CStr(), root.CStr(), from) != 0 || dot < 0 ||
      static_cast<uint32_t>(dot) <= from)
    return vrk::String();
  return vrk::String::SubString(path, from, static_cast<uint32_t>(dot) - from) + suffix;
}

vrk::RefPtr<GameFlow> FindGameFlow(const vrk::Symbol& name) {
  return FindOrLoad<GameFlow>(GameFlowType::Get(), name, kGameFlowKind, "_gfl", "global_state");
}

vrk::RefPtr<MissionData> FindMissionData(const vrk::Symbol& name) {
  return FindOrLoad<MissionData>(MissionDataType::Get(), name, kMissionKind, "_msn", "mission_state");
}

bool GameFlowOnDisc(const vrk::Symbol& name) {
  StreamManager* streams = GetStreamManager();
  ResourcePaths* paths = GetResourcePaths();
  const vrk::String bigFile = FlowBigFileName(name, kGameFlowKind, "_gfl");
  if (streams == nullptr || paths == nullptr || bigFile.IsEmpty()) return false;
  return streams->ChunkFileExists((paths->GetFullRoot() + bigFile + vrk::GetBigFileExtension()).CStr());
}

bool LevelOnDisc(const vrk::Symbol& name) {
  StreamManager* streams = GetStreamManager();
  if (streams == nullptr || name.IsEmpty()) return false;
  return streams->ChunkFileExists(vrk::GetRegionBigFilePath(name).CStr());
}

template class FlowResourceType<GameFlow>;
template class FlowResourceType<MissionData>;

}  // namespace sp
