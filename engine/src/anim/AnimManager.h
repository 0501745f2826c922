// The animation manager: the animation system's one object. It keeps every
// reel, animation class and open animation stream by name, owns the
// "animreel" resource type and the function registry through which stored
// function numbers become functions, the "animatio" type of animation
// classes, the table of animation-instance slots
// and the list of reels whose frame caches wait to be freed. Start-up makes
// it with the game's registry; the game's update steps it once per tick.
// It also builds the blend curves of animation classes.
//
// The maps never keep their entries alive: reels and classes leave them from
// their destructors, and stream entries are weak.
#pragma once
#include <cstdint>

#include "anim/AnimFunctionRegistry.h"
#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"

namespace vrk {

class AnimationInst;
class AnimationRef;
class AnimClass;
class AnimClassResource;
class AnimReel;
class AnimReelResource;
class AnimStream;

class AnimManager : public Singleton<AnimManager> {
 public:
  static constexpr MemCategory kCategory = kMemVrkAnim;
  static constexpr int32_t kInitialSlots = 1024;
  static constexpr const char* kMissingReelName = "helper_objects/animreel_missing/animreel_missing";

  // Takes ownership of the registry; null makes the engine's default one.
  explicit AnimManager(AnimFunctionRegistry* registry);
  ~AnimManager();
  AnimManager(const AnimManager&) = delete;
  AnimManager& operator=(const AnimManager&) = delete;

  // Steps the manager when there is one (the game's per-tick call).
  static void Update(float dt) {
    if (AnimManager* manager = Get()) manager->Step(dt);
  }
  // The reel the application keeps referenced for the whole run: the
  // missing-reel placeholder, or null while it is not loaded.
  static RefObject* GetDefault();

  // One tick: advances the live streams and drops dead ones (dt != 0 only),
  // then ages the release list.
  void Step(float dt);
  // Frees every queued frame cache now; the list ends empty.
  void FlushReleasedReels();

  // ---- reels ----
  // Enters the reel under its name, replacing an entry of that name; a
  // reel of a cell group or without a name is not entered.
  void AddAnimReel(AnimReel* reel);
  // Removes the entry whose value is this reel, if any.
  void RemoveAnimReel(AnimReel* reel);
  // The registered reel of that name, not counted (for the loaders).
  AnimReel* LookupAnimReel(const Symbol& name) const;
  RefPtr<AnimReel> FindAnimReel(const Symbol& name) const;
  // FindAnimReel, falling back on the missing-reel placeholder.
  RefPtr<AnimReel> GetAnimReel(const Symbol& name) const;
  // The name as a resource name with every '.' read as '/', then
  // GetAnimReel.
  RefPtr<AnimReel> GetAnimReelByPath(const Symbol& name) const;
  RefPtr<AnimReel> GetMissingAnimReel() const;
  int32_t GetReelCount() const { return static_cast<int32_t>(reels_.size()); }

  // ---- animation classes ----
  void AddAnimation(AnimClass* animation, const Symbol& name);
  bool RemoveAnimation(AnimClass* animation);
  // Null when absent (or entered as nothing).
  AnimClass* GetAnimation(const Symbol& name) const;
  bool HasAnimation(const Symbol& name) const { return animations_.count(name) != 0; }
  Symbol GetAnimationName(const AnimClass* animation) const;
  // The animation of the class by (lower-cased) name, or null.
  RefPtr<AnimationRef> CreateAnimation(AnimClass* animClass, const Symbol& name, RefObject* owner);
  // An animation that plays the whole reel once, blending in over the
  // duration when it is above 0.
  RefPtr<AnimationRef> CreateReelAnimation(AnimReel* reel, RefObject* owner, float blendDuration);

  // ---- streams ----
  // The ring of a stream opened without a size of its own, in 2048-byte
  // units.
  static constexpr int32_t kDefaultStreamUnits = 16;
  // The live stream of that name reopened from its start, or a new stream
  // of that name with a ring of units (entered by weak handle and kept
  // alive until its last user leaves).
  RefPtr<AnimStream> OpenAnimStream(const Symbol& name, int32_t units);
  // Enters a stream by weak handle, replacing an entry of that name.
  void AddAnimStream(const Symbol& name, AnimStream* stream);
  void RemoveAnimStream(AnimStream* stream);
  int32_t GetStreamCount() const { return static_cast<int32_t>(streams_.size()); }

  // ---- functions ----
  AnimActionFunction GetActionFunction(int32_t n) const { return registry_->GetActionFunction(n); }
  AnimRecordFunction GetRecordFunction(int32_t n) const { return registry_->GetRecordFunction(n); }
  AnimEventFunction GetEventFunction(int32_t n) const { return registry_->GetEventFunction(n); }
  AnimCondition GetCondition(int32_t n) const { return registry_->GetCondition(n); }
  AnimDataReader GetDataReader(int32_t n) const { return registry_->GetDataReader(n); }
  // The registry's reverse look-up for kinds 0 to 5; -1 for another kind.
  int32_t IndexOfFunction(const void* function, int32_t kind) const;
  const AnimFunctionRegistry* GetRegistry() const { return registry_; }

  // ---- instance slots ----
  // The first free slot's number, growing the table by half when full.
  int32_t AddInstanceSlot(AnimationInst* instance);
  void ClearInstanceSlot(int32_t slot);
  int32_t GetSlotCount() const { return slots_.GetCount(); }
  AnimationInst* GetInstanceSlot(int32_t slot) const;

  // ---- frame-cache release list ----
  void QueueReelRelease(AnimReel* reel);
  void CancelReelRelease(AnimReel* reel);
  bool IsQueued(const AnimReel* reel) const;

  AnimReelResource* GetReelResource() const { return reelResource_; }
  AnimClassResource* GetClassResource() const { return classResource_; }
  float GetTime() const { return time_; }
  // The profiler timer "Animation System" (-1 without a timer display).
  static int32_t GetTimerIndex() { return s_timer; }

 private:
  using SymbolMapReel = Map<Symbol, AnimReel*, SymbolIndexLess>;
  using SymbolMapClass = Map<Symbol, AnimClass*, SymbolIndexLess>;
  using SymbolMapStream = Map<Symbol, WeakRef, SymbolIndexLess>;

  static int32_t s_timer;

  float time_ = 0.0f;
  SymbolMapReel reels_{kMemVrkAnim};
  SymbolMapClass animations_{kMemVrkAnim};
  SymbolMapStream streams_{kMemVrkAnim};
  AnimFunctionRegistry* registry_ = nullptr;
  AnimReelResource* reelResource_ = nullptr;
  AnimClassResource* classResource_ = nullptr;
  Array<console::Ptr32<AnimationInst>> slots_{kMemVrkAnim};
  List<AnimReel*> releases_{kMemVrkAnim};
};

// Start-up and shutdown of the one manager.
AnimManager* CreateAnimManager(AnimFunctionRegistry* registry);
void DestroyAnimManager();

}  // namespace vrk
