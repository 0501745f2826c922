// The posed state of one skeleton: a state byte and a matrix per bone,
// computed on demand parent first by the filter of the layer that owns the
// bone, the render animations the skeleton drives (a 20-bit mask with two
// blend pairs and two frame times each) and an optional bone constraint to
// another instance.
//
// A bone matrix maps bind-pose model space to world space; bone 0 is the
// root and holds the instance's world matrix. A root change does not
// recompute bones: computed bones are marked as belonging to the old root
// and corrected with one delta matrix when next read.
#pragma once
#include <cstdint>

#include "anim/AnimFilter.h"
#include "anim/LayerFilterTable.h"
#include "anim/Skeleton.h"
#include "foundation/Array.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"

namespace vrk {

class AnimLayerPlayer;
struct AnimBlend;
struct AnimSequence;
struct AnimState;

// The layer-0 guard: while set (the default), layer 0 cannot be stopped and
// clips play with their blends; cleared, clips start without blending.
void SetLayerZeroGuard(int32_t value);
int32_t GetLayerZeroGuard();

class AnimationInst : public CategoryAllocated<AnimationInst> {
 public:
  static constexpr MemCategory kCategory = kMemAnimationInst;
  static constexpr int32_t kRenderAnimCount = 20;
  static constexpr uint32_t kRenderAnimShift = 8;

  // Bone states.
  static constexpr uint8_t kStale = 0;
  static constexpr uint8_t kComputed = 1;
  static constexpr uint8_t kOldRoot = 2;  // computed for a previous root

  // Two blend pairs and two frame times of one render animation.
  struct RenderAnimChannels {
    float blend[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    float time[2] = {0.0f, 0.0f};
  };

  // An instance of skeleton bound to the model's bone table; null without a
  // skeleton or memory.
  static AnimationInst* Create(const Skeleton* skeleton, const Skeleton* boneTable);
  ~AnimationInst();
  AnimationInst(const AnimationInst&) = delete;
  AnimationInst& operator=(const AnimationInst&) = delete;

  // Binds the skeleton to another model's bone table.
  void Rebind(const Skeleton* boneTable) { boneTable_ = boneTable; }
  const Skeleton* GetBoneTable() const { return boneTable_; }
  const Skeleton* GetDefinition() const { return skeleton_; }
  const Skeleton& GetSkeleton() const { return *skeleton_; }
  // Replaces the skeleton (the default one for null), keeping the root and
  // invalidating every bone; false, with nothing changed, without memory.
  bool SetSkeleton(const Skeleton* skeleton);
  LayerFilterTable& GetFilterTable() { return filters_; }

  // A new root (world) matrix. Bones computed for the old root are kept and
  // converted when read; fullInverse says the change may carry scale.
  void SetRootMatrix(const Matrix& matrix, bool fullInverse);
  Matrix& GetRootMatrix() { return matrices_[0]; }
  // The oldest root not yet converted to, while HasPreviousRoot.
  const Matrix& GetPreviousRootMatrix() const { return previousRoot_; }
  bool HasPreviousRoot() const { return (flags_ & kPreviousRootSaved) != 0; }
  // Sets the root when one is given, then lets every layer filter prepare
  // the frame. Called before bones are read in a frame.
  void PrepareFrame(const Matrix* root);
  // Marks bone stale, or every bone but the root for -1.
  void InvalidateBones(int32_t bone);
  // Multiplies every computed bone (from the root, or from bone 1) by delta.
  void Reroot(const Matrix& delta, bool includeRoot);
  uint8_t GetBoneState(int32_t bone) const { return bone >= 0 && bone < states_.GetCount() ? states_[bone] : kStale; }

  // The reference of the bone carrying nodeId, or kNoBoneRef.
  BoneRef GetBoneRef(uint16_t nodeId) const;
  // The bone's matrix, computed with its stale parents when needed; the root
  // for a reference outside the skeleton.
  const Matrix& GetBoneMatrix(BoneRef ref);
  // Where the bone's joint is in the world.
  void GetBonePosition(Vector3& out, BoneRef ref);
  // The bone's matrix with its translation row at the joint's position.
  void GetBoneJointMatrix(BoneRef ref, Matrix& out);
  void EvaluateAllBones();
  // The bone's transform from the filter that owns it (neutral when none).
  void GetBoneTransform(BoneRef ref, BoneTransform& out);
  // Target channel values from the filter owning the masked node id.
  uint8_t GetTargetValues3(uint16_t nodeId, TargetValues3& out);
  // The bone matrices, one per bone.
  Matrix* GetMatrices() { return matrices_.begin(); }

  uint32_t GetRenderAnimMask() const { return renderAnimWord_ >> kRenderAnimShift & 0xFFFFF; }
  // Drives render animation i (below 20) with channels, or stops driving it.
  void SetRenderAnimChannels(int32_t i, const RenderAnimChannels& channels);
  void ClearRenderAnim(int32_t i);
  void GetRenderAnimChannels(int32_t i, RenderAnimChannels& out) const;

  // Pins the bone ownNode of this instance (the root when it has none) to
  // the bone targetNode of target, through an optional offset; nothing is
  // pinned when target lacks the bone. Applied now and after every
  // invalidation or root change, when a bone is next read.
  void SetBoneConstraint(AnimationInst* target, uint16_t targetNode, uint16_t ownNode, const Vector3* offset,
                         const Vector3* angles);
  void ClearBoneConstraint() { constraint_ = {}; }
  bool HasBoneConstraint() const { return constraint_.target != nullptr; }

  // ---- Layers: one player per layer, made on first use ----
  static constexpr int32_t kLayerCount = LayerFilterTable::kLayerCount;
  // Reel events handed up from the players: the event's name and time and
  // the player's layer.
  using ReelEventCallback = void (*)(void* user, const Symbol& name, float time, int32_t layer);

  // The layer's player, created and bound when absent; null for a layer
  // outside 0 to 9 or without memory.
  AnimLayerPlayer* GetLayer(int32_t layer);
  // The layer's player, or null.
  AnimLayerPlayer* GetLayerPlayer(int32_t layer) const;
  // Destroys player when it is one of this instance's layer players (the
  // layer is then idle); a player the state machine is running on is
  // deleted when that run ends.
  void DestroyLayerPlayer(AnimLayerPlayer* player);
  // Starts state on the layer's state machine; a null state stops the
  // layer, which layer 0 refuses while the layer-0 guard is set (0).
  int32_t PlayAnimationRecord(const AnimState* state, void* context, int32_t layer);
  // Stops the layer's state machine and plays sequence on its player.
  int32_t PlayClip(const AnimSequence* sequence, const AnimBlend* blend, void* context, int32_t layer);
  void SetReelEventCallback(ReelEventCallback callback, void* user) {
    reelEvents_ = callback;
    reelEventUser_ = user;
  }
  void OnReelEvent(const Symbol& name, float time, int32_t layer) const {
    if (reelEvents_ != nullptr) reelEvents_(reelEventUser_, name, time, layer);
  }
  // Raised by players whose reel changed during a step.
  void RequestCombinedRefresh() { flags_ |= kRefreshRequested; }
  bool IsCombinedRefreshRequested() const { return (flags_ & kRefreshRequested) != 0; }
  void ClearCombinedRefresh() { flags_ &= static_cast<uint8_t>(~kRefreshRequested); }
  // Set by a player around the bone sampling before a cross-fade.
  void SetBoneSampling(bool on) { flags_ = on ? flags_ | kBoneSampling : flags_ & static_cast<uint8_t>(~kBoneSampling); }
  bool IsBoneSampling() const { return (flags_ & kBoneSampling) != 0; }

 private:
  static constexpr uint8_t kPreviousRootSaved = 1u << 0;
  static constexpr uint8_t kFullInverse = 1u << 1;
  static constexpr uint8_t kRefreshRequested = 1u << 2;
  static constexpr uint8_t kBoneSampling = 1u << 3;

  struct BoneConstraint {
    uint8_t hasOffset = 0;
    uint8_t applied = 0;
    AnimationInst* target = nullptr;
    BoneRef targetBone;
    BoneRef ownBone;
    Vector3 offset;
    Vector3 angles;
  };

  AnimationInst(const Skeleton* skeleton, const Skeleton* boneTable);
  bool AllocateBones(const Skeleton& skeleton, const Matrix& root);
  // Evaluates a stale bone and any stale ancestors it needs.
  void EvaluateBone(int32_t bone);
  // Brings bones computed for an old root to the current one.
  void ConvertToCurrentRoot();
  void ApplyConstraint();
  // The joint frame of a bone: its bind position taken through its matrix.
  static void JointFrame(Matrix& out, AnimationInst& instance, BoneRef ref);
  void OffsetFrame(Matrix& frame) const;

  const Skeleton* skeleton_;
  const Skeleton* boneTable_;
  Array<uint8_t> states_{kCategory};
  Array<Matrix> matrices_{kCategory};
  Matrix previousRoot_ = Matrix::kIdentity;
  uint8_t flags_ = 0;
  LayerFilterTable filters_;
  BoneConstraint constraint_;
  uint32_t renderAnimWord_ = 0;
  RenderAnimChannels renderAnims_[kRenderAnimCount];
  AnimLayerPlayer* players_[kLayerCount] = {};
  ReelEventCallback reelEvents_ = nullptr;
  void* reelEventUser_ = nullptr;
};

}  // namespace vrk
