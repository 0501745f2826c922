// Shared game helpers of the application's unit: the animated model slot
// that keeps a model's feet on the ground and aims two of its layers at
// markers or creature nodes, where on a creature a stuck object attaches and
// how the attachment is placed again, and the messages of one script class.
// The first-person weapons, the behaviours and the vehicles use them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "anim/AnimController.h"
#include "anim/AnimationInst.h"
#include "collision/ProbeAccelerator.h"
#include "foundation/Matrix.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "world/creatures/AttachPoints.h"
#include "world/creatures/Creature.h"
#include "world/models/ModelSetInst.h"

// How a user sets up its slot's animation instance (a section of its tune
// record).
struct AnimSlotDescriptor {
  uint8_t hasGroundReach = 0;  // use groundReach instead of the game's default
  float groundReach = 0.0f;
  float speed = 1.0f;                   // of the ground layers
  int32_t aimAnimations[2] = {-1, -1};  // played on layers 2 and 3
};

// What a target layer aims at on its target: a marker of the target's model
// or, without one, a node of the target creature (-1 for none).
struct SlotTarget {
  int32_t markerKey = -1;
  int32_t node = -1;
};

class AnimatedModelSlotOwner;

// An animation slot on a named model (a creature found by its name on first
// use, held weakly). Once it has a descriptor it creates an animation
// instance of the model's class on demand and drives four of its layers:
// ground layers 0 and 1, fitted every Update to the floor found under the
// model, and target layers 0 and 1 (instance layers 2 and 3) aimed at a
// target model's marker or a target creature's node. The slot keeps each
// layer's animation and goal; a started layer plays its animation on the
// instance at the layer's rate. The instance goes away once nothing needs
// it.
class AnimatedModelSlot {
 public:
  static constexpr int32_t kLayerCount = 4;
  // What the slot keeps for one of its layers: the animation it plays once
  // started (-1 none), whether it was started, and its goal: for a ground
  // layer how far it may reach and the floor plane {p : normal . p =
  // distance} with the weight it is followed with, for a target layer the
  // aim.
  struct LayerGoal {
    int32_t animation = -1;
    bool running = false;
    float reach = 0.0f;
    bool hasGround = false;
    vrk::Vector3 groundNormal;
    float groundDistance = 0.0f;
    float groundWeight = 0.0f;
    bool hasTarget = false;
    vrk::Vector3 targetPosition;
    vrk::Vector3 targetAngles;
  };
  static constexpr int32_t kTargetLayerBase = 2;
  // The ground test looks this far above and below the model.
  static constexpr float kGroundProbe = 12.0f;
  static constexpr uint32_t kGroundMask = 0x10000000;
  static constexpr uint32_t kGroundClasses = 2;  // solid geometry
  // The game's reach of a ground layer where the descriptor sets none.
  static float s_defaultGroundReach;

  explicit AnimatedModelSlot(const vrk::Symbol& modelName);
  ~AnimatedModelSlot();
  AnimatedModelSlot(const AnimatedModelSlot&) = delete;
  AnimatedModelSlot& operator=(const AnimatedModelSlot&) = delete;

  // Keeps the descriptor (the caller's record, which must outlive the
  // slot) and the animation index; an index above 0 lets the instance be
  // created.
  void SetDescriptor(const AnimSlotDescriptor* descriptor, int32_t animation);
  // create: makes the instance when there is none (and the index allows);
  // otherwise releases it when neither the ground test nor a target layer
  // needs it. Whether an instance exists afterwards.
  bool EnsureInstance(bool create);
  // Deletes the instance and the owner object.
  void Release();
  // Starts the ground test on both ground layers; Stop ends it.
  void Start();
  void Stop();
  // Whether ground layer 0 or 1 follows the floor (while active).
  void SetLayerRequest(int32_t layer, int32_t value);
  void SetGroundTestSuspended(bool suspended) { groundSuspended_ = suspended; }
  // Aims target layer 0 or 1 at the target of the named model (an empty
  // name leaves the layer without a model, so the next Update stops it).
  void PlayOnLayer(int32_t layer, const vrk::Symbol& targetName, const SlotTarget& target);
  void StopLayer(int32_t layer);
  // The frame's work: the ground test (through the probe accelerator, or
  // none) and the target layers' aims.
  void Update(vrk::ProbeAccelerator* probe);

  // Takes the owner object (deleted by Release).
  void SetOwner(AnimatedModelSlotOwner* owner);
  AnimatedModelSlotOwner* GetOwner() const { return owner_.get(); }

  vrk::Creature* GetModel();
  vrk::AnimationInst* GetInstance() const { return instance_.get(); }
  // The goal of one of the slot's layers while there is an instance, else
  // null.
  const LayerGoal* GetLayer(int32_t layer) const;
  int32_t GetAnimation() const { return animation_; }
  float GetSpeed() const { return speed_; }
  bool IsActive() const { return active_; }
  bool IsGroundTestOn() const { return groundOn_; }
  bool IsLayerRequested(int32_t layer) const;
  const SlotTarget* GetTarget(int32_t layer) const;

 private:
  struct TargetLayer {
    vrk::WeakRef model;
    SlotTarget target;
    bool requested = false;
  };
  void GroundTest(vrk::ProbeAccelerator* probe);
  void AimLayer(int32_t layer);
  // The instance's layers as the slot drives them.
  void SetLayerAnimation(int32_t layer, int32_t index);
  void StartInstanceLayer(int32_t layer);
  void StopInstanceLayer(int32_t layer);
  void SetGroundPlane(int32_t layer, const vrk::Vector3& normal, float distance, float weight);
  void ClearGroundPlane(int32_t layer);
  void SetLayerTarget(int32_t layer, const vrk::Vector3& position, const vrk::Vector3& angles);
  static bool ValidLayer(int32_t layer) { return layer == 0 || layer == 1; }

  vrk::Symbol modelName_;
  vrk::WeakRef model_;
  bool modelLooked_ = false;
  console::Ptr32<vrk::AnimationInst> instance_;
  LayerGoal layers_[kLayerCount];
  int32_t animation_ = -1;
  const AnimSlotDescriptor* descriptor_ = nullptr;
  float speed_ = 1.0f;
  bool active_ = false;
  bool groundRequested_[2] = {false, false};
  bool groundSuspended_ = false;
  bool groundOn_ = false;
  TargetLayer targets_[2];
  console::Ptr32<AnimatedModelSlotOwner> owner_;
};

// What the first-person weapon code builds around a slot: the slot of the
// attached model, a counted reference to that model's data and the
// animation controller its height pose is played on.
class AnimatedModelSlotOwner {
 public:
  // The marker the model stands on and the one whose height it reaches for.
  static constexpr int32_t kBaseMarker = 12;
  static constexpr int32_t kReachMarker = 10;

  // Takes the controller (may be null) and a counted reference to model.
  AnimatedModelSlotOwner(const vrk::Symbol& modelName, vrk::RefObject* model, vrk::AnimController* controller);
  // Stops both target layers and the slot, deletes the controller and drops
  // the reference.
  ~AnimatedModelSlotOwner();
  AnimatedModelSlotOwner(const AnimatedModelSlotOwner&) = delete;
  AnimatedModelSlotOwner& operator=(const AnimatedModelSlotOwner&) = delete;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  AnimatedModelSlot& GetSlot() { return slot_; }
  vrk::AnimController* GetController() const { return controller_; }

  // Places the slot's model on the weapon model's base marker, turned as
  // that marker is, and plays the height of the reach marker above it on
  // layer 0 of the controller (as a play position, so clamped to the
  // length of the pose animation). False, changing nothing, when the model
  // or either marker is missing.
  bool FollowMarkers(const vrk::ModelSetInst& weapon);

 private:
  AnimatedModelSlot slot_;
  vrk::RefPtr<vrk::RefObject> model_;
  vrk::AnimController* controller_;
};

// An attachment: a place in the world (kind 2) or on a creature (kind 4),
// where position and rotation are kept in the frame of the attachment node
// (or of the creature itself when it has no attach points).
struct AttachmentRecord {
  static constexpr int32_t kInWorld = 2;
  static constexpr int32_t kOnCreature = 4;

  vrk::Vector3 position;
  vrk::Vector3 rotation;  // Euler angles
  // The creature attached to; held weakly, so an attachment outlives it.
  vrk::WeakRef creature;
  int32_t node = -1;  // -1 without a creature, 0 for a creature without attach points
  int32_t kind = kInWorld;

  vrk::Creature* GetCreature() const { return creature.Get<vrk::Creature>(); }
};

// The attach node of the creature nearest to point, over the spheres first,
// then the capsules: the first volume holding the point wins at once (out is
// the point itself); otherwise the volume whose surface is nearest (ties keep
// the earlier) gives its node and out its surface point towards the point.
// Empty lists: node 0, out the point.
void FindNearestAttachNode(vrk::Vector3& out, const vrk::Creature& creature, const vrk::AttachPointLists& lists,
                           const vrk::Vector3& point, int32_t& node);
// The attachment of a point with Euler angles to the creature (or to the
// world, without one).
void ComputeCreatureAttachment(AttachmentRecord& out, vrk::Creature* creature, const vrk::Vector3& point,
                               const vrk::Vector3& angles);
// The attachment's world position and Euler angles now. An attachment whose
// creature has died gives what it holds.
void GetAttachmentTransform(const AttachmentRecord& record, vrk::Vector3& position, vrk::Vector3& angles);
// Turns the attachment to world Euler angles (kept in its frame).
void SetAttachmentRotation(AttachmentRecord& record, const vrk::Vector3& angles);

// The natives of one script class: messages to the object's creature (mode
// 0). Nothing without a creature.
namespace ScriptClassMessages {
inline constexpr uint32_t kMsgPost = 0x7009A;
inline constexpr uint32_t kMsgQuery = 0x7009B;
void Post0(vrk::Creature* creature);
void Post1(vrk::Creature* creature);
void Post2(vrk::Creature* creature);
// The inverse of the byte the receiver leaves in the payload (which starts
// at 0): true when nobody answers.
bool Query(vrk::Creature* creature);
}  // namespace ScriptClassMessages
