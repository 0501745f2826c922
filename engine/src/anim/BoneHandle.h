// Bone handles: game code takes over some bones of an animation instance on
// one layer. A handle names its bones in a BoneMask (priority 10 over a
// default of -127, so they win over every layer whose filter has no mask),
// installs a filter of its own on the layer and drives it; the layer-filter
// table hands that filter the bones and bone evaluation asks it for them.
//
// Every handle's filter forwards the layer's step to the handle's Update
// and the instance's post-update notification to PostUpdate. Destroying a
// handle takes its filter off the layer (which deletes it) and frees the
// mask. A handle made without an instance (or, where needed, a bone) has
// no filter and its operations do nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "anim/AnimFilter.h"
#include "anim/BoneMask.h"
#include "anim/Skeleton.h"
#include "foundation/Alloc.h"
#include "foundation/Array.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Quaternion.h"
#include "foundation/Singleton.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"

namespace vrk {

class AnimationInst;
class LayerFilterTable;

class BoneHandle {
 public:
  static constexpr int8_t kBonePriority = 10;
  static constexpr int8_t kMaskDefault = -127;

  BoneHandle() = default;
  BoneHandle(const BoneHandle&) = delete;
  BoneHandle& operator=(const BoneHandle&) = delete;
  // Takes the filter off its layer; the mask goes with the handle.
  virtual ~BoneHandle();

  // Handles come from the default allocator (Animation Inst unless a class
  // names another category) and may be deleted through this base.
  static void* operator new(size_t size) noexcept { return Allocate(size, kMemAnimationInst); }
  static void operator delete(void* p) noexcept {
    if (p != nullptr) Alloc::s_defAllocator->Free(p);
  }

  // One step of the layer (the filter's Update); returns result bits.
  virtual uint8_t Update(float& step, void* extra) = 0;
  // After the instance's update (the filter's Notify).
  virtual int32_t PostUpdate() { return 0; }

  BoneMask& GetMask() { return mask_; }
  // The handle's filter while it is on its layer, else null.
  AnimFilterBase* GetFilter() const { return filter_.Get<AnimFilterBase>(); }
  // The instance the filter poses, null without a filter.
  AnimationInst* GetInstance() const;

 protected:
  static void* Allocate(size_t size, MemCategory category) {
    Alloc::EnsureInit();
    return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), category);
  }
  // Puts filter on the layer of instance (taking the layer over from its
  // state machine) and keeps a weak reference to it.
  void Start(AnimFilterBase* filter, AnimationInst& instance, int32_t layer, void* context);
  // Takes the filter off its layer; the layer player stays.
  void Stop();
  // Asks the layer-filter table to settle bone ownership again after the
  // mask changed.
  void Reclaim();

  BoneMask mask_{kMaskDefault};
  WeakRef filter_;
};

// A filter class that forwards the layer's step and notification to its
// handle.
template <class Base>
class HandleFilter : public Base {
 public:
  HandleFilter(AnimLayerPlayer* owner, BoneMask* mask, BoneHandle* handle) : Base(owner, mask), handle_(handle) {}
  uint8_t Update(AnimLayerPlayer*, float& step, BoneTransform*, void* context) override {
    handle_->Update(step, context);
    return 0;
  }
  void Notify(AnimLayerPlayer*) override { handle_->PostUpdate(); }
  BoneHandle* GetHandle() const { return handle_; }

 private:
  BoneHandle* handle_;
};

// ---- Two-bone inverse kinematics ----

class BoneIKHandle : public BoneHandle {
 public:
  static constexpr MemCategory kCategory = kMemVrkAnim;
  static void* operator new(size_t size) noexcept { return Allocate(size, kCategory); }

  // The plane of a limit: points p with normal·p + d = 0 (d in normal.w).
  struct Entry {
    static constexpr uint8_t kTargetIsBone = 1u << 0;
    static constexpr uint8_t kHasTarget = 1u << 1;
    static constexpr uint8_t kActive = 1u << 2;
    static constexpr uint8_t kChainValid = 1u << 3;
    static constexpr uint8_t kSolved = 1u << 4;
    static constexpr uint8_t kEndPlane = 1u << 5;
    static constexpr uint8_t kGroundLimit = 1u << 6;
    static constexpr uint8_t kAlwaysSnap = 1u << 7;

    BoneRef upper, middle, end;
    float upperLength = 0.0f;
    float lowerLength = 0.0f;
    Vector3 joints[3];  // upper, middle, end as last solved
    Vector3 target;
    Vector3 plane;  // normal, d in w
    AnimationInst* targetInstance = nullptr;
    BoneRef targetBone;
    float footToSole = 0.0f;
    uint8_t flags = 0;
  };

  BoneIKHandle(int32_t layer, AnimationInst* instance);

  // Sets up chain ikid from three node ids (upper, middle, end); the end
  // bone is taken over only with the end-plane flag. False when a bone is
  // missing (the entry is then not valid).
  bool AddChain(int32_t ikid, uint16_t upper, uint16_t middle, uint16_t end, bool endPlane);
  void Focus(int32_t ikid, const Vector3& point);
  void Unfocus(int32_t ikid);
  // Keeps the end joint's sole on plane (n, d in w) when the plane is above
  // it (always with alwaysSnap); the end bone also aligns with the normal.
  void LimitHeight(int32_t ikid, const Vector3& plane, bool alwaysSnap);
  void SetFoot2SoleDist(int32_t ikid, float distance);
  void SetEndBonePlaneConstraint(int32_t ikid, const Vector3& plane);
  void DisableEndBonePlaneConstraint(int32_t ikid);

  uint8_t Update(float& step, void* extra) override;
  const Entry* GetEntry(int32_t ikid) const {
    return ikid >= 0 && ikid < entries_.GetCount() ? &entries_[ikid] : nullptr;
  }
  // Solves entry ikid now when it is active and not solved this frame.
  void Solve(int32_t ikid);
  float weight = 1.0f;

 private:
  class Filter;
  Entry* Find(int32_t ikid) { return ikid >= 0 && ikid < entries_.GetCount() ? &entries_[ikid] : nullptr; }
  Filter* GetIKFilter() const;

  Array<Entry> entries_{kMemVrkAnim};
  int32_t layer_ = 0;
};

// ---- Local rotations of single bones ----

class BoneLocalHandle : public BoneHandle {
 public:
  using UpdateCallback = uint8_t (*)(float& step, void* extra, BoneLocalHandle* handle);

  // Takes over every node id whose byte in mask is above 0.
  BoneLocalHandle(int32_t layer, AnimationInst* instance, const BoneMask& mask);
  // The bone of nodeId stands in its bind pose until turned; 0 without a
  // filter or for a node the skeleton lacks.
  int32_t AddBone(uint16_t nodeId);
  // The bone's local rotation from Euler angles; 0 when it is not one of
  // the handle's bones.
  int32_t SetBoneRotation(uint16_t nodeId, const Vector3& angles);
  uint8_t Update(float& step, void* extra) override;
  UpdateCallback callback = nullptr;

 private:
  LocalFilter* GetLocalFilter() const;
};

// ---- Fixed world matrices ----

class BoneMemoryHandle : public BoneHandle {
 public:
  using UpdateCallback = uint8_t (*)(float& step, void* extra, BoneMemoryHandle* handle);

  // Takes over every node id whose byte in mask is above 0; with capture
  // each keeps its current matrix. A node the skeleton lacks leaves the
  // handle without a filter.
  BoneMemoryHandle(int32_t layer, AnimationInst* instance, const BoneMask& mask, bool capture);
  int32_t AddBone(uint16_t nodeId);
  int32_t SetBoneMatrix(uint16_t nodeId, const Matrix& world);
  // Stores the matrix that makes the bone's joint frame equal joint.
  int32_t SetBoneJointMatrix(uint16_t nodeId, const Matrix& joint);
  uint8_t Update(float& step, void* extra) override;
  UpdateCallback callback = nullptr;

 private:
  WorldFilter* GetWorldFilter() const;
};

// ---- Turning a bone toward a target ----

// What an orient handle needs of the object it turns: its animation
// instance, its world rotation and other objects' node positions. The
// world's creatures implement it.
class OrientSubject {
 public:
  virtual ~OrientSubject() = default;
  virtual AnimationInst* GetOrientInstance() = 0;
  // The subject's world matrix (rotation rows used).
  virtual void GetOrientWorldMatrix(Matrix& out) = 0;
  // Where node of this subject is; false when it has no such node.
  virtual bool GetOrientNodePosition(uint16_t nodeId, Vector3& out) = 0;
  // A weak reference to the subject (followed while it lives).
  virtual WeakRef GetOrientRef() = 0;
};

// What BoneOrientHandle::Create builds a handle from: the bone it turns on
// a layer, the bones it claims (priority 10) with a weight each, a turn
// offset and a blend time.
struct BoneOrientConfig {
  uint16_t node = 0;
  int32_t layer = 0;
  const uint16_t* bones = nullptr;
  const float* weights = nullptr;  // one per bone, or null for 1 each
  int32_t boneCount = 0;
  bool hasOffset = false;
  Vector3 offsetAngles;  // Euler angles of the offset
  float blendTime = 0.0f;
};

class BoneOrientHandle : public BoneHandle {
 public:
  static constexpr float kDefaultTurnRate = 6.2831855f;

  enum Flag : uint8_t {
    kModeNode = 1u << 0,
    kModePoint = 1u << 1,
    kModeOrientation = 1u << 2,
    kModeExternal = 1u << 3,
    kActive = 1u << 4,
    kHasOffset = 1u << 5,
    kFrozen = 1u << 6,
    kBusy = 1u << 7,
  };

  // Turns the bone of nodeId of subject on layer, claiming the bones of
  // mask. Without an instance or the bone the handle stays inert.
  BoneOrientHandle(OrientSubject* subject, uint16_t nodeId, int32_t layer, const BoneMask& mask);
  // A handle from a configuration; null without memory.
  static BoneOrientHandle* Create(OrientSubject* subject, const BoneOrientConfig& config);

  void SetTargetOrientation(const Quaternion& q);
  void SetTargetPoint(const Vector3& point);
  void SetTargetNode(OrientSubject* target, uint16_t nodeId);
  // Follows the orientation behind q (it must outlive its use).
  void SetTargetExternal(const Quaternion* q);
  void Deactivate() { flags_ &= ~kActive; }
  void Reset();
  void SetBlendTime(float seconds);
  void SetTurnRate(float radiansPerSecond) { turnRate_ = radiansPerSecond; }
  void SetOffset(const Quaternion& offset);
  void SetDirectionOffset(const Vector3& offset) { directionOffset_ = offset; }
  void SetFrozen(bool on) { flags_ = on ? flags_ | kFrozen : flags_ & ~kFrozen; }
  // Per-bone weights and offsets of the bones the filter has taken (by
  // node id); bones it has not taken are skipped.
  void SetBoneWeights(const uint16_t* nodeIds, const float* weights, int32_t count);
  void SetBoneOffsets(const uint16_t* nodeIds, const Quaternion* offsets, int32_t count);
  // The filter's handle-table entry (0 without a filter).
  Handle GetFilterHandle() const;

  uint8_t Update(float& step, void* extra) override;
  // Turns the current orientation toward the target over time s.
  void Solve(float s);
  float GetWeight() const { return weight_; }
  const Quaternion& GetOrientation() const { return current_; }
  uint8_t GetFlags() const { return flags_; }
  WorldOrientBlendFilter* GetOrientFilter() const;

 private:
  static int FilterCallback(void* handle);
  bool BonePosition(Vector3& out);

  Quaternion targetOrientation_;
  Vector3 targetPoint_;
  Quaternion offset_;
  Vector3 directionOffset_;
  float step_ = 0.0f;
  float blendTime_ = 0.0f;
  float turnRate_ = kDefaultTurnRate;
  float blendRate_ = 0.0f;
  OrientSubject* subject_;
  BoneRef bone_;
  const Quaternion* external_ = nullptr;
  WeakRef targetSubject_;
  OrientSubject* targetPointer_ = nullptr;
  uint16_t targetNode_ = 0;
  uint8_t flags_ = 0;
  float weight_ = 0.0f;
  Quaternion current_;
};

}  // namespace vrk
