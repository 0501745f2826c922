// The designer's campaign: a game flow is an ordered list of missions, a
// mission an ordered list of maps. Each comes in a named bigfile of its own
// ("<name>_gfl", "<name>_msn") as one chunk of the "gameflow" or "mission"
// type, which carries the script package of its global or mission state
// and the record of that state's saved variables.
//
// Chunk bodies (symbols are 16-bit indexes into the chunk's list; values
// aligned to their size):
//   gameflow: float idleTimeout, symbol frontEndMap, uint8 hasFrontEnd,
//             int32 mission count, that many symbols (mission names)
//   mission:  int32 map count, per map {symbol name, uint8 saveOnEntry},
//             three name lists (nanokeys, keycodes, logins), each an int32
//             count and that many symbols
// then, in both, two nested chunks: the script package ("bpackage", read
// under the name "global_"/"mission_" + name) and the saved-variables record
// ("savevars", a script persistent-data image).
//
// The data is untrusted: counts are bounded (255 missions, 255 maps a
// mission, 255 names a key list), every symbol index is checked, and a
// damaged body is reported and makes no resource.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "platform/ResourceType.h"
#include "script/ScriptClass.h"
#include "script/ScriptPackage.h"
#include "script/ScriptPersist.h"

namespace sp {

template <class Resource>
class FlowResourceType;

// Indexes of missions and maps are saved as one byte, 255 meaning none.
inline constexpr int32_t kMaxMissions = 255;
inline constexpr int32_t kMaxMaps = 255;
inline constexpr int32_t kMaxKeys = 255;

// What a game flow and a mission share: the script of their state object.
struct FlowScript {
  vrk::RefPtr<vrk::ScriptPackage> package;
  vrk::RefPtr<vrk::ScriptPersistImage> savedVariables;
  // The state class of the package ("global_state", "mission_state"), when
  // it has one.
  vrk::RefPtr<vrk::ScriptClass> stateClass;
};

class GameFlow : public vrk::RefObject {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGameFlow;

  explicit GameFlow(const vrk::Symbol& name);
  // Leaves its type's map.
  ~GameFlow() override;

  vrk::Symbol name;
  vrk::Symbol scriptName;  // "global_" + name
  vrk::Array<vrk::Symbol> missions{kCategory};
  FlowScript script;
  float idleTimeout = 0.0f;  // seconds without input before UI event 200; 0 never
  vrk::Symbol frontEndMap;
  bool hasFrontEnd = false;

  void SetOwner(FlowResourceType<GameFlow>* owner) { owner_ = owner; }

 private:
  console::Ptr32<FlowResourceType<GameFlow>> owner_;
};

class MissionData : public vrk::RefObject {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGameFlow;

  explicit MissionData(const vrk::Symbol& name);
  ~MissionData() override;

  vrk::Symbol name;
  vrk::Symbol scriptName;  // "mission_" + name
  vrk::Array<vrk::Symbol> maps{kCategory};
  vrk::Array<uint8_t> saveOnEntry{kCategory};  // one per map
  // The keys the mission defines: nanokeys, keycodes, logins.
  vrk::Array<vrk::Symbol> keys[3] = {vrk::Array<vrk::Symbol>(vrk::kMemKeySet), vrk::Array<vrk::Symbol>(vrk::kMemKeySet),
                                     vrk::Array<vrk::Symbol>(vrk::kMemKeySet)};
  FlowScript script;

  // The index of the map of that name, or -1.
  int32_t FindMap(const vrk::Symbol& map) const;

  void SetOwner(FlowResourceType<MissionData>* owner) { owner_ = owner; }

 private:
  console::Ptr32<FlowResourceType<MissionData>> owner_;
};

// The bodies' readers: false with the reason when the body is damaged.
bool ReadGameFlowBody(vrk::ResourceInput& input, GameFlow& flow, const char** why);
bool ReadMissionBody(vrk::ResourceInput& input, MissionData& mission, const char** why);

// A resource type that keeps its resources by name; the first loaded under
// a name is the one found.
template <class Resource>
class FlowResourceType : public ::ResourceType {
 public:
  explicit FlowResourceType(const char* tag) : ::ResourceType(tag) {}
  ~FlowResourceType() override;

  vrk::RefObject* Find(const vrk::Symbol& name) override;
  void Remove(Resource* resource);
  int GetCount() const { return static_cast<int>(loaded_.size()); }

  // The type lives in the default allocator, so that the resources' 4-byte
  // owner slots can hold it.
  static void* operator new(size_t size, const vrk::MemCategory& category) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const vrk::MemCategory&) noexcept { operator delete(p); }

 protected:
  // Files the resource under its name unless one is filed there already.
  void File(Resource* resource);

 private:
  vrk::Map<vrk::Symbol, Resource*, vrk::SymbolIndexLess> loaded_{vrk::kMemGameFlow};
};

class GameFlowType : public FlowResourceType<GameFlow> {
 public:
  static void Create();
  static void Destroy();
  static GameFlowType* Get() { return s_instance; }

  GameFlowType() : FlowResourceType("gameflow") {}
  vrk::RefObject* Read(vrk::ResourceInput& input, const vrk::Symbol& name) override;

 private:
  static GameFlowType* s_instance;
};

class MissionDataType : public FlowResourceType<MissionData> {
 public:
  static void Create();
  static void Destroy();
  static MissionDataType* Get() { return s_instance; }

  MissionDataType() : FlowResourceType("mission") {}
  vrk::RefObject* Read(vrk::ResourceInput& input, const vrk::Symbol& name) override;

 private:
  static MissionDataType* s_instance;
};

// The bigfile that holds a game flow or mission of that name: the name
// resolved for its file kind (32 ".gfl", 33 ".msn"), the part between the
// resource root and the last '.', and the suffix ("_gfl", "_msn"); empty
// when the resolved path does not lie under the root.
vrk::String FlowBigFileName(const vrk::Symbol& name, int kind, const char* suffix);

// The loaded game flow or mission of that name, loading its bigfile first
// when it is not loaded (and binding its state class); null when no bigfile
// provides it. The caller holds a reference while it uses it.
vrk::RefPtr<GameFlow> FindGameFlow(const vrk::Symbol& name);
vrk::RefPtr<MissionData> FindMissionData(const vrk::Symbol& name);

// Whether the disc holds the bigfile of the game flow of that name (whole
// or not), respectively a level region's: what a level word on the command
// line is checked against before anything starts.
bool GameFlowOnDisc(const vrk::Symbol& name);
bool LevelOnDisc(const vrk::Symbol& name);

}  // namespace sp
