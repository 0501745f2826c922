// Creature: the engine's world object. A creature owns a chain of
// behaviours that hold its logic, a small table of keyed components and an
// optional script object; its state word decides which per-frame lists it is
// on (world/CreatureLists.h); messages reach it through SendMessage.
//
// It has two bases: the collision side (collision/Collideable.h: its
// handle, its registered flag and collision instances) and the physical
// animated entity (world/PhysAnimEntity.h: its model-set instance and world
// matrix).
//
// The script natives see the state word as the upper half of a 64-bit flag
// word (bit 32 + n is state bit n); the lower half holds the creature's
// handle.
#pragma once
#include <cstdint>

#include "collision/CollisionModel.h"
#include "collision/Collideable.h"
#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/HandleData.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "script/ScriptClass.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/PhysAnimEntity.h"
#include "world/regions/ResourceRef.h"  // birth

namespace vrk {

class MarkerInstance;

class AnimController;
class Creature;
class CreatureCellProxy;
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
inline constexpr int32_t kComponentSuspendRecord = 3;
inline constexpr int32_t kComponentReferenceTransform = 6;
inline constexpr int32_t kComponentMotionParams = 7;
inline constexpr int32_t kComponentRender = 8;
inline constexpr int32_t kComponentItemChain = 9;
inline constexpr int32_t kComponentTrails = 9;  // the trail chain (world/CreatureDraw.h)

// The controller component (key 0): per-frame hooks of code that drives a
// creature from outside its behaviours.
class CreatureController : public CreatureComponent {
 public:
  // On the process message, with the creature's step.
  virtual void OnProcess(Creature* creature, float step) = 0;
  // After the creature was drawn.
  virtual void OnDraw(Creature* creature) = 0;
};

// The sense record (component 7): the points a creature sees and is seen
// from, and how often its line-of-sight answers are refreshed.
class MotionParams : public CreatureComponent {
 public:
  struct SensePoint {
    int32_t node = 0;  // animation node id
    Vector3 offset;    // turned into world space with the node
  };
  Array<SensePoint> points{kMemCreature};
  float baseInterval = 0.5f;  // seconds
  float farFactor = 4.0f;
};

// What a creature is made from: where it stands, its name and regions, its
// class (factory, script class, class flags) and instance parameters, the
// collision model of its model and the birth flags. Without a factory the
// main behaviour and class data given here stand for the class's.
struct CreatureSetup {
  // Birth flags.
  static constexpr uint32_t kBirthAlternateBehavior = 1u << 0;
  static constexpr uint32_t kBirthNoCollision = 1u << 1;
  // Flags of the creature's class record.
  static constexpr uint32_t kClassStartsOutOfWorld = 1u << 0;
  static constexpr uint32_t kClassStatic = 1u << 1;
  static constexpr uint32_t kClassReflected = 1u << 2;
  static constexpr uint32_t kClassLit = 1u << 3;        // lit by default
  static constexpr uint32_t kClassUnlit = 1u << 4;      // unlit by default
  static constexpr uint32_t kClassStaticCollisionA = 1u << 5;  // either one:
  static constexpr uint32_t kClassStaticCollisionB = 1u << 6;  // static collision

  Vector4 position{0.0f, 0.0f, 0.0f, 1.0f};
  Vector4 orientation{0.0f, 0.0f, 0.0f, 0.0f};  // Euler angles, radians
  Vector4 scale{1.0f, 1.0f, 1.0f, 1.0f};
  Symbol name;
  Region* region = nullptr;
  Region* placementRegion = nullptr;  // null: the region
  CreatureFactory* factory = nullptr;
  ScriptClass* scriptClass = nullptr;
  BehaviorFactory mainBehavior = nullptr;
  const void* classData = nullptr;
  const void* parameters = nullptr;
  // Where classData and parameters may reach: the tune records they are
  // the data blocks of; none known for records made by code.
  RecordExtent classDataExtent;
  RecordExtent parametersExtent;
  const CollisionModel* collisionModel = nullptr;
  // The class's model set and animation; the creature holds a reference to
  // the set for its lifetime. No set: no model.
  EntityModels models;
  uint32_t birthFlags = 0;
  uint32_t classFlags = 0;
};

// Payloads of the node queries and posts a creature sends its behaviours.
struct NodeMatrixQuery {  // 0x30007
  Matrix* out;
  int32_t node;
};
struct NodeVelocityQuery {  // 0x30006
  int32_t node;
  Vector3* linear;
  Vector3* angular;
  const Matrix* previous;
  float step;
};
// 0x30008 carries either of two posts, told apart by the receiver: two
// integers (PostIntMessage; summary null), or an impact the collision step
// offers a creature that accepts posts (OnImpact): the summary of the
// impact on the creature's side and the reaction normal the receiver may
// replace (answering handled).
struct IntPost {
  int32_t value = 0;
  int32_t extra = 0;
  const CollisionSummary* summary = nullptr;
  Vector3* reaction = nullptr;
};

class Creature : public Collideable, public PhysAnimEntity {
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
  static constexpr uint32_t kAnswersNodeVelocity = 1u << 20;
  static constexpr uint32_t kAnswersNodeMatrix = 1u << 21;
  static constexpr uint32_t kAcceptsIntPosts = 1u << 22;
  static constexpr uint32_t kScaled = 1u << 23;
  static constexpr uint32_t kStartsOutOfWorld = 1u << 24;
  static constexpr uint32_t kWaveBound = 1u << 25;
  static constexpr uint32_t kUnbirthed = 1u << 26;
  static constexpr uint32_t kQueuedForDeletion = 1u << 27;
  static constexpr uint32_t kRespawn = 1u << 28;
  static constexpr uint32_t kScriptMark = 1u << 29;
  static constexpr uint32_t kOutOfWorld = 1u << 30;
  static constexpr uint32_t kTrackDriven = 1u << 31;

  // Bits of the 64-bit flag word that the script natives use.
  static constexpr uint64_t kFlagProcessHook = uint64_t{kProcessHook} << 32;  // bit 37
  static constexpr uint64_t kFlagRenderChannel = uint64_t{1} << 57;
  static constexpr uint64_t kFlagScriptTrigger = uint64_t{1} << 60;
  static constexpr uint64_t kFlagResumeOnStateChange = uint64_t{1} << 61;

  // The last drawn frame of a creature never drawn.
  static constexpr uint32_t kNeverDrawn = 0xFFFFFFFFu;

  // Second flag word bits.
  static constexpr uint32_t kReflected = 1u << 0;
  static constexpr uint32_t kHasAnimBinding = 1u << 1;
  static constexpr uint32_t kVisionMarker = 1u << 2;
  static constexpr uint32_t kVisionHighlight = 1u << 3;
  static constexpr uint32_t kVelocityAlways = 1u << 4;
  static constexpr uint32_t kAlternateBehavior = 1u << 5;
  static constexpr uint32_t kRenderAnimPlaying = 1u << 6;
  static constexpr uint32_t kAnimBoundsA = 1u << 7;
  static constexpr uint32_t kAnimBoundsB = 1u << 8;

  // Event bits of AdvanceAnimation.
  static constexpr uint32_t kNoAnimationEvents = 0x7;

  // Where unbirthed and suspended creatures are parked.
  static constexpr float kParkedZ = 1000000.0f;

  // Takes a counted reference to the factory, applies the scale, registers
  // collision (unless the birth flags say not to or there is no collision
  // model), joins the active list, takes the class flags, computes lighting
  // (or goes out of world for a class that starts so), hooks the process
  // message (unless DeferProcessHook), binds the script object and
  // initialises (unless DeferCreatureInitialisation).
  explicit Creature(const CreatureSetup& setup);
  // Unbirths the creature (behaviours, script object, components, lists),
  // then lets its handle die: weak references read null from then on.
  ~Creature() override;

  // Category Creature Core from the default allocator (the handle table and
  // the scripts keep 32-bit addresses of creatures).
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Virtual operations after the destructor, in slot order.
  // The node's world matrix: asked of the behaviours (0x30007) when they
  // answer node matrix queries (bit 21), else GetNodeMatrix.
  virtual void QueryNodeMatrix(Matrix& out, int32_t node);
  // The node's velocities, only for a creature processed this frame (or
  // one with second-word bit 4): asked of the behaviours (0x30006) when they
  // answer (bit 20), else GetNodeVelocity. 1 when answered, else 0.
  virtual int32_t QueryNodeVelocity(int32_t node, Vector3& linear, Vector3& angular, const Matrix& previous,
                                    float step);
  // Sends the matrix as message 0x30005.
  virtual void SetMatrixMessage(const Matrix& matrix);
  // Sends the pointer as message 0x30009.
  virtual void PostValueMessage(void* value);
  // Sends the two integers as message 0x30008 when the creature accepts
  // integer posts (bit 22); 0 otherwise, else whether it was handled.
  virtual int32_t PostIntMessage(int32_t value, int32_t extra);
  // The collision step's impact, offered as 0x30008 when the creature
  // accepts posts (bit 22): true when a behaviour took it and set the
  // reaction normal.
  bool OnImpact(const CollisionSummary& summary, Vector3& out) override;
  // What code holding a world object asks to know that it is a creature.
  int32_t GetKind() const override { return 3; }
  // The world matrix of a collision part: the node matrix of its part word.
  void GetPartMatrix(const int16_t* part, Matrix& out) override;
  // The collision step moves the creatures whose behaviours answer the node
  // velocity query (bit 20; processed this frame): their answer is the
  // part's motion. Other creatures move by their own sweeps and stay out of
  // the step's motion (they are still met by those that move).
  bool GetPartMotion(const int16_t* part, Vector3& linear, Vector3& angular, const Matrix& previous,
                     float dt) override;
  // The step's resolved pose with the contacts of the move, as a contact
  // report (world/creatures/CreatureContacts.h) in message 0x30005.
  void ApplySimulatedMotion(const SimulatedMotion& motion) override;
  // Whether collision was registered (it is kept registered while
  // suspended).
  bool IsCollisionRegistered() const { return IsRegistered(); }

  // Creates the main behaviour and initialises the script object once;
  // 0 when already initialised.
  int32_t Initialise(StateReader& reader);
  // Takes the creature out of the world for good (the destructor does too).
  void Unbirth();

  // Identity.
  const Symbol& GetName() const { return name_; }
  Region* GetRegion() const { return region_.get(); }
  Region* GetPlacementRegion() const { return placementRegion_.get(); }
  void SetPlacementRegion(Region* region) { placementRegion_ = region; }
  CreatureFactory* GetFactory() const { return factory_.Get(); }
  // A new weak reference to this creature.
  WeakRef GetWeakRef() { return WeakRef::To(this, HandleField()); }

  // Flags.
  uint32_t GetStateWord() const { return state_; }
  uint64_t GetFlagWord() const { return (uint64_t{state_} << 32) | GetHandle(); }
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
  // Bit 1 alone: the whole frame step, no list change.
  void SetFrameStep() { state_ |= kFrameStep; }
  void SetOrderGroup(int32_t group);  // clamped to 0..15
  // "process_msg", "end_of_tick_process_msg" or "draw_msg"; other names do
  // nothing. Disabling "process_msg" also sets the sticky bit 12.
  void EnableMessageHook(const Symbol& hook);
  void DisableMessageHook(const Symbol& hook);
  // Clears the process and end-of-tick hooks.
  void DisableAllHooks();
  // Sends 0x30019, parks the creature out of world at (0, 0, kParkedZ) with
  // its position kept in a suspend record (component 3), and takes its
  // collision out of the queries. Nothing when already suspended.
  void Suspend();
  // The reverse: back to the recorded position and into the world, then
  // 0x30018. Nothing when not suspended.
  void Resume();
  // Bit 30; nothing for an unbirthed creature. Out of the world the cell
  // proxy goes (the cells no longer draw it); back in, one is made unless the
  // creature is culled.
  void SetOutOfWorld(bool outOfWorld);
  bool IsOutOfWorld() const { return (state_ & kOutOfWorld) != 0; }

  // Messages: engine pre-handling, behaviours, the script object, then the
  // engine's defaults; only while initialised. True when handled.
  bool SendMessage(const CreatureMessage& message);

  // Behaviours.
  // Creates a behaviour through factory, links owner, factory, class data
  // and container; without a container it becomes the main behaviour when
  // there is none. Then Initialise(parameters) and RestoreState (the empty
  // reader standing in for null). Null when the factory makes nothing.
  // The extents say where parameters and class data may reach (none known
  // for records made by code).
  Behavior* AddBehavior(BehaviorFactory factory, const void* parameters, const void* classData,
                        StateReader* reader, ScriptObject* container,
                        const RecordExtent& parametersExtent = RecordExtent(),
                        const RecordExtent& classDataExtent = RecordExtent());
  Behavior* GetMainBehavior() const { return mainBehavior_.get(); }
  // The data block of the factory's class record; without a factory, the
  // class data the creature was made with.
  const void* GetClassData() const;
  // Where the class data may reach: the factory's class record; without a
  // factory, the extent the creature was made with.
  RecordExtent GetClassDataExtent() const;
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
  // Appends the entry and gives component, or gives the object the key
  // already has (component then stays the caller's).
  CreatureComponent* AddComponent(int32_t key, CreatureComponent* component);
  // The controller component (key 0, state bit 13 mirrors it); null removes.
  void SetController(CreatureController* controller);
  CreatureController* GetController() const;
  // The sense record (component 7), made with its defaults on first
  // request (null only when memory runs out); Set replaces it.
  MotionParams* GetMotionParams();
  void SetMotionParams(MotionParams* params) { SetComponent(kComponentMotionParams, params); }
  // 1 when the key was absent.
  int32_t RemoveComponent(int32_t key);
  int32_t GetComponentCount() const { return componentCount_; }

  // Place.
  const Vector4& GetPosition() const { return position_; }
  const Vector4& GetOrientation() const { return orientation_; }
  void SetPosition(const Vector4& position);
  void SetOrientation(const Vector4& orientation);
  void SetPositionOrientation(const Vector4& position, const Vector4& orientation);
  // The same, for a creature whose behaviour moves it through the collision
  // step: its moving collision parts stay where they were and the step
  // sweeps them to the new place, so that a move into a floor or wall is
  // met there (and reported) rather than jumped through.
  void SweepToPositionOrientation(const Vector4& position, const Vector4& orientation);
  // The transform rebuilt after the creature was processed: as
  // UpdateTransform, but the moving collision parts of a creature whose
  // behaviours answer the node velocity query (bit 20) stay for the
  // collision step to sweep.
  void FollowProcessedMove();
  // The scale: (1, 1, 1) until a non-unit one was set.
  Vector3 GetScale() const;
  // A scale off 1 by more than 0.001 on an axis is non-unit: it is kept
  // (bit 23) unless the creature's collision is registered, which refuses
  // it. A unit scale clears bit 23.
  void SetScale(const Vector3& scale);
  // Rebuilds the world matrix from orientation and position (and the scale
  // while bit 23 is set); the collision instances jump after it.
  void UpdateTransform();
  // Decomposes the matrix into scale, orientation and position, applies
  // the scale (SetScale) and keeps the matrix.
  void SetMatrix(const Matrix& matrix) override;
  // Takes the matrix's translation as the position (and, without a
  // skeleton, its angles as the orientation).
  void SetMatrixFromModel(const Matrix& matrix) override;
  // The node's world matrix (bits 12-14 of the node id are ignored): the
  // joint of the skeleton's bone of that node, at its current pose; else
  // the world matrix, or the default matrix when there is none; the
  // identity once unbirthed without an animation instance.
  void GetNodeMatrix(Matrix& out, int32_t node) const;
  // The node's world position plus the optional offset.
  Vector3 GetNodePosition(int32_t node, const Vector3* offset) const;
  // The node's Euler angles; zero without an animation instance.
  Vector3 GetNodeOrientation(int32_t node) const;
  // Linear and angular velocity of the node over step from the previous
  // matrix (see the .cpp); both zero for a step that is not positive.
  void GetNodeVelocity(int32_t node, Vector3& linear, Vector3& angular, const Matrix& previous, float step) const;
  // The creature's animation instance (its model's controller), or null.
  AnimController* GetAnimationInstance() const;
  // Advances the animation by *step: while time is left and the animation
  // has not ended, the instance takes the rest. The event bits' low byte
  // (kNoAnimationEvents without an animation instance).
  uint32_t AdvanceAnimation(float* step);
  // AdvanceAnimation for a creature without an animation controller: its
  // model's skeleton instance runs its animation class's state machine.
  uint32_t AdvanceSkeleton(float* step);
  // The reference transform (component 6), built from the current placement
  // on first request.
  const Matrix& GetReferenceTransform();
  // Re-applies the reference transform to scale, orientation and position.
  void ApplyReferenceTransform();

  // Render animations: the entity's model-set instance and, when the
  // creature has one, its render component's (key 8) take the parameters.
  void SetRenderAnimParams(int32_t anim, bool a, bool b);

  // Lighting and distances.
  // Recomputes whether the creature is lit: it needs a render instance of
  // its first model part, so a creature without one is unlit; the lighting
  // component (key 2) follows the result.
  void UpdateLighting(bool requested);
  // Squared simulation distance from a radius: (max(radius * (20 / d) * 40,
  // 200))², d the region keeper's draw-range scale (10 without a keeper or
  // for a scale that is not a positive number).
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

  // ---- Per-tick pass and simulation culling (world/creatures/CreatureLists.cpp,
  // world/creatures/CreatureCellProxy.cpp) ----
  // Culls the creature from simulation for reason 2 (which 0, distance) or
  // 3 (which 1, simulation volume): sets the reason and the skip bit 15,
  // deletes the cell proxy, zeroes tick step and accumulator.
  void SetSimulationCulled(int32_t which);
  // Clears the reason; without culling reasons or out-of-world bit, a
  // creature without a cell proxy gets one.
  void ClearSimulationCulled(int32_t which);
  // The cell proxy: the creature's entry in the cell system, placed at the
  // proxy anchor (the position of its last update).
  bool HasCellProxy() const { return cellProxy_.get() != nullptr; }
  CreatureCellProxy* GetCellProxy() const { return cellProxy_.get(); }
  void CreateCellProxy();
  void DeleteCellProxy();
  // Places the proxy at the current position, which becomes the anchor.
  void UpdateCellProxy();
  const Vector4& GetProxyAnchor() const { return proxyAnchor_; }

  // Gives the marker an observer that holds this creature weakly: when the
  // marker's model is shown again, a creature still in the world goes back
  // to model 0 and its cell proxy is placed again; when the marker goes, the
  // creature's first part leaves the wave animations and its render
  // instances are released.
  void CreateModelObserver(MarkerInstance* target);
  // Takes the first part's render instance out of the wave animations when
  // it is bound there (state bit 25).
  void UnbindWaveAnimation();

 private:
  console::Ptr32<CreatureCellProxy> cellProxy_;
  Vector4 proxyAnchor_;
  // ---- end of the per-tick pass block ----

 public:
  // ---- Birth (defined in world/creatures/CreatureBirth.cpp) ----
  // What a birth hands the new creature besides its set-up: its parameters
  // reference (taken over, so that the creature deletes an owned object) and
  // the region it is attached to for lookups.
  void TakeBirthRecords(ResourceRef& parameters, Region* lookupRegion);
  const ResourceRef& GetBirthParameters() const { return birthParameters_; }
  Region* GetLookupRegion() const { return lookupRegion_.get(); }
  // Hands the creature to its lookup region, which deletes it when the
  // region is dumped; nothing without a lookup region.
  void AttachToRegion();

 private:
  ResourceRef birthParameters_;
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
  // State bit 13 and second-word bit 1 follow the presence of keys 0 and 8.
  void MirrorComponentBits();
  // The matrix goes to the entity; the collision instances jump after it.
  void PlaceEntity(const Matrix& matrix);
  // The world matrix of orientation and position (and the scale while bit
  // 23 is set).
  Matrix TransformMatrix() const;
  // Moves the creature to (0, 0, kParkedZ).
  void Park();
  void UpdateLightingFromClass();
  BehaviorFactory GetMainBehaviorFactory() const;

  console::Ptr32<Vector4> scale_;  // null until a non-unit scale is set
  console::Ptr32<Behavior> mainBehavior_;
  RefPtr<CreatureFactory> factory_;
  RefPtr<ModelSet> modelSet_;  // what the entity base shows; outlives its render instances
  BehaviorFactory mainFactory_ = nullptr;  // without a factory
  const void* classData_ = nullptr;  // without a factory: the caller's record (any memory)
  const void* parameters_ = nullptr;  // the caller's record (any memory)
  RecordExtent classDataExtent_;  // without a factory
  RecordExtent parametersExtent_;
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
  console::Ptr32<Region> placementRegion_;
  console::Ptr32<ComponentEntry> components_;
  Symbol name_;
  uint16_t timeGroup_ = 0;
  uint16_t componentCount_ = 0;
  uint32_t classFlags_ = 0;  // CreatureSetup::kClass*

  // ---- Message delivery, behaviours and timed tracks (CreatureDispatch.cpp) ----
 public:
  // Advances every timed track by step; the tracks that then report
  // finished are deleted after the walk. Tracks that leave the list while it
  // is being walked are freed when the walk ends.
  void TickTimedTracks(float step);
  // Takes ownership of track. Without allowDuplicate a track with the same
  // id is deleted and the new one takes its place; otherwise, or when there
  // is none, the new track goes to the front. Null adds nothing.
  void AddTimedTrack(class TimedTrack* track, bool allowDuplicate);
  // Deletes every timed track (unbirth).
  void DeleteTimedTracks();
  // The first track with the id, or null; the number of tracks.
  TimedTrack* FindTimedTrack(int32_t id) const;
  int32_t GetTimedTrackCount() const;
  // Writes what Initialise reads from a saved state: the respawn flag, then
  // the main behaviour's state.
  void SaveInitialisationState(class StateWriter& writer) const;

 private:
  struct TimedTrackList {
    TimedTrackList() = default;
    TimedTrackList(const TimedTrackList&) = delete;
    TimedTrackList& operator=(const TimedTrackList&) = delete;
    ~TimedTrackList();
    void Remove(TimedTrack* track);
    void Retire(TimedTrack* track);
    console::Ptr32<TimedTrack> head;
    console::Ptr32<TimedTrack> removed;  // left the list during a walk
    int32_t walking = 0;
  };
  TimedTrackList timedTracks_;
  // ---- end of message delivery, behaviours and timed tracks ----

  // ---- Drawing, lighting, bounds and trails (CreatureDraw.cpp) ----
 public:
  // Render animations and part values: the entity's model-set instance
  // takes the colour only for part -1, the float only for part -1.
  void SetRenderAnimColor(int32_t anim, const Vector4& value, int32_t mode, int32_t part);
  void SetPartsFloat(int32_t part, float value);
  // Drawn through the cell proxy: nothing without one; with the draw hook
  // (bit 7) the behaviours draw (message 0x3000A), else DrawDefault. True
  // when the creature drew; the last drawn frame is then stamped.
  bool Draw();
  // The model, then the trails and the controller's draw hook.
  bool DrawDefault();
  // Lighting (the cached lighting when lit, else full white with no
  // lights) and the entity's model; false without model part 0.
  bool RenderModel();
  // The skeleton node that samples the lighting (negative: none, stored as
  // 255): -1 without a lighting component, else whether node was >= 0.
  int32_t SetLightSampleNode(int32_t node);
  // The bounds in the creature's own frame: the cell proxy's (result 1),
  // else computed from the model's parts (result 0).
  int32_t GetBounds(Vector3& centre, float& radius) const;
  // Recomputes the bounds from the model's parts, hands them to the cell
  // proxy and recomputes the draw distance.
  void UpdateBounds();
  // The first live cell the proxy is linked into, or null.
  class Cell* GetCell() const;
  // Trails (component 9): a new trail appended to the chain, its id, or -1
  // when none was made (no memory, fewer than two point slots, or key 9
  // holding another kind of component).
  int32_t AddTrail(int32_t nodeA, const Vector4& offsetA, const Vector4& colourA, int32_t nodeB,
                   const Vector4& offsetB, const Vector4& colourB, bool additive, float fadeRate, float smoothing,
                   int32_t maxPoints);
  void RemoveTrail(int32_t id);
  class CreatureTrail* FindTrail(int32_t id) const;
  // ---- end of drawing, lighting, bounds and trails ----
};

// The first live creature named name whose region is region, or that has
// none, or any creature when region is null: the active list first, then
// the suspended list. Null for the empty name or when there is none.
Creature* FindCreatureByName(const Symbol& name, Region* region);

}  // namespace vrk
