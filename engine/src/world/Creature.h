// Creature: the engine's world object. A creature owns a chain of
// behaviours that hold its logic, a small table of keyed components and an
// optional script object; its state word decides which per-frame lists it is
// on (world/CreatureLists.h); messages reach it through SendMessage.
//
// The script natives see the state word as the upper half of a 64-bit flag
// word (bit 32 + n is state bit n); the lower half holds the creature's
// handle.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/HandleData.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "script/ScriptClass.h"
#include "world/Behavior.h"
#include "world/CreatureMessage.h"
#include "world/PhysAnimEntity.h"
#include "world/ResourceRef.h"  // birth

namespace vrk {

class Region;
class ScriptObject;
class StateReader;

// Base of the objects in a creature's keyed component table (category
// Creature).
class CreatureComponent {
 public:
  CreatureComponent() = default;
  CreatureComponent(const CreatureComponent&) = delete;
  CreatureComponent& operator=(const CreatureComponent&) = delete;
  virtual ~CreatureComponent();

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;
};

// Component keys.
inline constexpr int32_t kComponentController = 0;
inline constexpr int32_t kComponentLighting = 2;
inline constexpr int32_t kComponentReferenceTransform = 6;
inline constexpr int32_t kComponentItemChain = 9;

// What a creature is made from until creature factories exist: where it
// stands, its name and region, its script class, and its class's main
// behaviour, class data and instance parameters.
struct CreatureSetup {
  Vector4 position{0.0f, 0.0f, 0.0f, 1.0f};
  Vector4 orientation{0.0f, 0.0f, 0.0f, 0.0f};  // Euler angles, radians
  Symbol name;
  Region* region = nullptr;
  ScriptClass* scriptClass = nullptr;
  BehaviorFactory mainBehavior = nullptr;
  const void* classData = nullptr;
  const void* parameters = nullptr;
};

class Creature : public PhysAnimEntity {
 public:
  static constexpr MemCategory kCategory = kMemCreatureCore;

  // State word bits.
  static constexpr uint32_t kForceProcess = 1u << 0;
  static constexpr uint32_t kFrameStep = 1u << 1;
  static constexpr uint32_t kCulledByDistance = 1u << 2;
  static constexpr uint32_t kCulledByVolume = 1u << 3;
  static constexpr uint32_t kSuspended = 1u << 4;
  static constexpr uint32_t kProcessHook = 1u << 5;
  static constexpr uint32_t kEndOfTickHook = 1u << 6;
  static constexpr uint32_t kDrawHook = 1u << 7;
  static constexpr uint32_t kOrderGroupShift = 8;
  static constexpr uint32_t kOrderGroupMask = 0xFu << kOrderGroupShift;
  static constexpr uint32_t kProcessHookDisabled = 1u << 12;
  static constexpr uint32_t kHasController = 1u << 13;
  static constexpr uint32_t kInitialised = 1u << 14;
  static constexpr uint32_t kSkipFrame = 1u << 15;
  static constexpr uint32_t kProcessWhilePaused = 1u << 16;
  static constexpr uint32_t kEndOfTickWhilePaused = 1u << 17;
  static constexpr uint32_t kLit = 1u << 18;
  static constexpr uint32_t kStatic = 1u << 19;
  static constexpr uint32_t kUnbirthed = 1u << 26;
  static constexpr uint32_t kQueuedForDeletion = 1u << 27;
  static constexpr uint32_t kRespawn = 1u << 28;
  static constexpr uint32_t kScriptMark = 1u << 29;
  static constexpr uint32_t kOutOfWorld = 1u << 30;

  // Bits of the 64-bit flag word that the script natives use.
  static constexpr uint64_t kFlagProcessHook = uint64_t{kProcessHook} << 32;  // bit 37
  static constexpr uint64_t kFlagRenderChannel = uint64_t{1} << 57;
  static constexpr uint64_t kFlagScriptTrigger = uint64_t{1} << 60;
  static constexpr uint64_t kFlagResumeOnStateChange = uint64_t{1} << 61;

  // The last drawn frame of a creature never drawn.
  static constexpr uint32_t kNeverDrawn = 0xFFFFFFFFu;

  // Second flag word bits.
  static constexpr uint32_t kAnimBoundsA = 1u << 7;
  static constexpr uint32_t kAnimBoundsB = 1u << 8;

  // Joins the active list, computes lighting, hooks the process message
  // (unless DeferProcessHook), binds the script object and initialises
  // (unless DeferCreatureInitialisation).
  explicit Creature(const CreatureSetup& setup);
  // Unbirths the creature (behaviours, script object, components, lists),
  // then lets its handle die: weak references read null from then on.
  ~Creature() override;

  // Category Creature Core from the default allocator (the handle table and
  // the scripts keep 32-bit addresses of creatures).
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // What code holding a world object asks to know that it is a creature.
  virtual int32_t GetKind() const { return 3; }

  // Creates the main behaviour and initialises the script object once;
  // 0 when already initialised.
  int32_t Initialise(StateReader& reader);
  // Takes the creature out of the world for good (the destructor does too).
  void Unbirth();

  // Identity.
  const Symbol& GetName() const { return name_; }
  Region* GetRegion() const { return region_.get(); }
  // A new weak reference to this creature.
  WeakRef GetWeakRef() { return WeakRef::To(this, handle_); }
  Handle GetHandle() const { return handle_; }

  // Flags.
  uint32_t GetStateWord() const { return state_; }
  uint64_t GetFlagWord() const { return (uint64_t{state_} << 32) | handle_; }
  // Sets or clears bits of the upper half of the flag word as they stand
  // (marks that do not move the creature between lists).
  void SetFlagWordBits(uint64_t bits) { state_ |= static_cast<uint32_t>(bits >> 32); }
  void ClearFlagWordBits(uint64_t bits) { state_ &= ~static_cast<uint32_t>(bits >> 32); }
  uint32_t GetSecondFlags() const { return flags2_; }
  void SetSecondFlagBits(uint32_t bits) { flags2_ |= bits; }
  void ClearSecondFlagBits(uint32_t bits) { flags2_ &= ~bits; }
  bool IsInitialised() const { return (state_ & kInitialised) != 0; }

  // List membership follows the state word: each of these updates the
  // process, end-of-tick and tick lists.
  void ForceProcess();
  void ClearForceProcess();
  void ForceProcessFrameDt();
  void ClearForceProcessFrameDt();
  void SetOrderGroup(int32_t group);  // clamped to 0..15
  // "process_msg", "end_of_tick_process_msg" or "draw_msg"; other names do
  // nothing. Disabling "process_msg" also sets the sticky bit 12.
  void EnableMessageHook(const Symbol& hook);
  void DisableMessageHook(const Symbol& hook);
  void Suspend();
  void Resume();
  void SetOutOfWorld(bool outOfWorld);

  // Messages: engine pre-handling, behaviours, the script object, then the
  // engine's defaults; only while initialised. True when handled.
  bool SendMessage(const CreatureMessage& message);

  // Behaviours.
  // Creates a behaviour through factory, links owner, factory, class data
  // and container; without a container it becomes the main behaviour when
  // there is none. Then Initialise(parameters) and RestoreState (the empty
  // reader standing in for null). Null when the factory makes nothing.
  Behavior* AddBehavior(BehaviorFactory factory, const void* parameters, const void* classData,
                        StateReader* reader, ScriptObject* container);
  Behavior* GetMainBehavior() const { return mainBehavior_.get(); }
  const void* GetClassData() const { return classData_; }
  // Releases the script object and destroys the behaviour chain.
  void DestroyBehaviors();

  // Script binding.
  // Replaces the script class and binds a script object of it.
  void SetScriptClass(ScriptClass* cls);
  ScriptClass* GetScriptClass() const { return scriptClass_.Get(); }
  // With a class deriving from "basecreaturescript", the class's native type
  // makes the object; the creature pins it and becomes its owner.
  void BindScriptObject();
  // Stops the object's execution, destroys the behaviours it started, frees
  // its instance data and unpins it; the collector frees it later.
  void ReleaseScriptObject();
  ScriptObject* GetScriptObject() const { return scriptObject_.get(); }

  // Components (key → object). SetComponent with null removes (and deletes)
  // the entry; an existing entry's object is deleted and replaced.
  CreatureComponent* GetComponent(int32_t key) const;
  void SetComponent(int32_t key, CreatureComponent* component);
  // 1 when the key was absent.
  int32_t RemoveComponent(int32_t key);
  int32_t GetComponentCount() const { return componentCount_; }

  // Place.
  const Vector4& GetPosition() const { return position_; }
  const Vector4& GetOrientation() const { return orientation_; }
  void SetPosition(const Vector4& position);
  void SetOrientation(const Vector4& orientation);
  // Rebuilds the world matrix from orientation and position.
  void UpdateTransform();
  // Decomposes the matrix into orientation and position and keeps it.
  void SetMatrix(const Matrix& matrix) override;
  // Takes the matrix's translation as the position (and, without a
  // skeleton, its angles as the orientation).
  void SetMatrixFromModel(const Matrix& matrix) override;
  // The node's world matrix: without an animation instance, the world
  // matrix (the default matrix when there is none; identity once unbirthed).
  void GetNodeMatrix(Matrix& out, int32_t node) const;
  // The node's world position plus the optional offset.
  Vector3 GetNodePosition(int32_t node, const Vector3* offset) const;
  // The reference transform (component 6), built from the current placement
  // on first request.
  const Matrix& GetReferenceTransform();
  // Re-applies the reference transform to orientation and position.
  void ApplyReferenceTransform();

  // Lighting and distances.
  // Recomputes whether the creature is lit: it needs a render instance of
  // its first model part, so a creature without one is unlit; the lighting
  // component (key 2) follows the result.
  void UpdateLighting(bool requested);
  // Squared simulation distance from a radius: (max(radius * (20 / d) * 40,
  // 200))², d the draw-range scale (10 without a region keeper).
  void UpdateViewDistance(float range);
  float GetDrawDistance() const { return drawDistance_; }

  // Per-frame stepping (world/CreatureLists.h).
  float GetTickStep() const { return tickStep_; }
  void SetTickStep(float step) { tickStep_ = step; }
  float GetTimeAccumulator() const { return timeAccumulator_; }
  void SetTimeAccumulator(float t) { timeAccumulator_ = t; }
  uint16_t GetTimeGroup() const { return timeGroup_; }
  void SetTimeGroup(uint16_t group) { timeGroup_ = group; }
  uint32_t GetLastProcessedFrame() const { return lastProcessedFrame_; }
  uint32_t GetLastDrawnFrame() const { return lastDrawnFrame_; }
  void SetLastDrawnFrame(uint32_t frame) { lastDrawnFrame_ = frame; }

  // Moves the creature between the lists after a state change.
  void UpdateProcessLists(uint32_t before, uint32_t after);

  // World switches: the region loader sets them while it creates a region's
  // creatures, then initialises and hooks them itself.
  static bool s_deferInitialisation;
  static bool s_deferProcessHook;

  // ---- Birth (defined in world/CreatureBirth.cpp) ----
  // What a birth hands the new creature: its parameters reference (taken
  // over, so that the creature deletes an owned object), a counted
  // reference to its factory, and the region it is attached to for lookups.
  void TakeBirthRecords(ResourceRef& parameters, RefObject* factory, Region* lookupRegion);
  const ResourceRef& GetBirthParameters() const { return birthParameters_; }
  RefObject* GetBirthFactory() const { return birthFactory_.Get(); }
  Region* GetLookupRegion() const { return lookupRegion_.get(); }
  // Hands the creature to its lookup region, which deletes it when the
  // region is dumped; nothing without a lookup region.
  void AttachToRegion();

 private:
  ResourceRef birthParameters_;
  RefPtr<RefObject> birthFactory_;
  console::Ptr32<Region> lookupRegion_;

 public:
  // ---- end of birth ----

 private:
  struct ComponentEntry {
    int32_t key;
    console::Ptr32<CreatureComponent> component;
  };

  bool PreHandleMessage(const CreatureMessage& message);
  bool HandleEngineMessage(const CreatureMessage& message);
  void SetState(uint32_t after);
  void DeleteComponents();

  console::Ptr32<Behavior> mainBehavior_;
  BehaviorFactory mainFactory_ = nullptr;
  const void* classData_ = nullptr;  // the caller's record (any memory)
  const void* parameters_ = nullptr;  // the caller's record (any memory)
  Vector4 position_;
  Vector4 orientation_;
  uint32_t state_ = 0;
  uint32_t flags2_ = 0;
  float tickStep_ = 0.0f;
  float timeAccumulator_ = 0.0f;
  float drawDistance_ = 0.0f;
  float boundingRadius_ = 0.0f;
  console::Ptr32<ScriptObject> scriptObject_;
  RefPtr<ScriptClass> scriptClass_;
  uint32_t lastProcessedFrame_ = 0xFFFFFFFFu;
  uint32_t lastDrawnFrame_ = kNeverDrawn;
  console::Ptr32<Region> region_;
  console::Ptr32<ComponentEntry> components_;
  Symbol name_;
  uint16_t timeGroup_ = 0;
  uint16_t componentCount_ = 0;
  Handle handle_ = 0;
};

// The first live creature named name whose region is region, or that has
// none, or any creature when region is null: the active list first, then
// the suspended list. Null for the empty name or when there is none.
Creature* FindCreatureByName(const Symbol& name, Region* region);

}  // namespace vrk
