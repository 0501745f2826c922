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
//
// The skeleton is driven by up to ten layers, each with a player running
// the animation class's state machine (or stepped by a filter of its own).
// Game code plays states by index, name or reference; the owner advances
// the instance every frame with Update and reads the layers' result bytes.
#pragma once
#include <cstdint>

#include "anim/AnimClass.h"
#include "anim/AnimFilter.h"
#include "anim/LayerFilterTable.h"
#include "anim/Skeleton.h"
#include "foundation/Array.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"

namespace vrk {

class AnimLayerPlayer;
class AnimStream;
struct AnimBlend;
struct AnimSequence;
struct AnimState;

// The layer-0 guard: while set (the default), layer 0 cannot be stopped and
// clips play with their blends; cleared, clips start without blending.
void SetLayerZeroGuard(int32_t value);
int32_t GetLayerZeroGuard();

// Alters the attach frame of a bone constraint that pins the root, before
// the root takes it.
class BoneConstraintModifier {
 public:
  virtual void ModifyAttach(Matrix& attach) = 0;

 protected:
  ~BoneConstraintModifier() = default;
};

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
  // An instance of the class's state machine on skeleton (the default one
  // for null), playing the class's initial state on layer 0; null without
  // memory.
  static AnimationInst* Create(AnimClass* cls, const Skeleton* skeleton);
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
  // Gives the bone constraint a modifier (a null one leaves the stored one;
  // the modifier goes with the constraint), then tells the filter of every
  // layer that has a player (AnimFilterBase::Notify), so that filters which
  // keep work for after the update do it now.
  void SetConstraintModifier(BoneConstraintModifier* modifier);
  BoneConstraintModifier* GetConstraintModifier() const { return constraint_.modifier; }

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
  // Starts state index of the class on the layer; -1 stops the layer
  // (ignored for layer 0 while guarded), and an index the class lacks is
  // ignored. Either way the layer's result byte is cleared.
  int32_t PlayAnimationIndex(int32_t index, void* context, int32_t layer);
  // PlayAnimationIndex with the layer-0 guard lifted for the call.
  int32_t PlayAnimationIndexUnguarded(int32_t index, void* context, int32_t layer);
  // The class's state of that name (AnimClass::FindAnimation), or nothing
  // for a name the class does not know.
  int32_t PlayAnimation(const Symbol& name, void* context, int32_t layer);
  // Plays the reference's state; on success the layer keeps the reference
  // until it is restarted by index or record.
  int32_t PlayAnimationRef(RefPtr<AnimationRef> ref, void* context, int32_t layer);
  // Stops the layer's state machine and plays sequence on its player.
  int32_t PlayClip(const AnimSequence* sequence, const AnimBlend* blend, void* context, int32_t layer);
  // Puts the layer under filter (owned by the layer-filter table from now
  // on): the state machine stops and the filter steps the layer.
  int32_t StartLayerFilter(AnimFilterBase* filter, void* context, int32_t layer);
  // The reference the layer was started from, or null.
  AnimationRef* GetLayerAnimationRef(int32_t layer) const;
  // The name of the layer's current state or sequence; empty without one.
  Symbol GetLayerAnimationName(int32_t layer) const;
  Symbol GetLayerSequenceName(int32_t layer) const;
  // The layer's current clip: its speed (on a private copy), its length
  // (with its blend's lead-in) and the player's time in it (then the pose
  // is sampled again). The layer must have a player with a clip.
  void SetLayerClipSpeed(int32_t layer, float speed);
  float GetLayerClipLength(int32_t layer) const;
  void SetLayerTime(int32_t layer, float time);

  // Advances every layer by time (scaled by the layer's rate) and leaves in
  // time the smallest part an active layer did not use; writes the motion
  // layer's root motion when motion is given.
  void Update(float& time, BoneTransform* motion, void* context);
  // What each layer reported in its last step: the filter's answer ORed
  // with AnimLayerPlayer/AnimStateMachine tick bits; 7 for a stopped layer.
  uint8_t GetLayerResult(int32_t layer) const { return layer >= 0 && layer < kLayerCount ? results_[layer] : 0; }
  void SetLayerResult(uint8_t value, int32_t layer);
  void SetLayerResults(const uint8_t (&results)[LayerFilterTable::kLayerCount]);
  // ORs this instance's result bytes into results.
  void MergeLayerResults(uint8_t (&results)[LayerFilterTable::kLayerCount]) const;
  // A layer's time scale (1 for every layer until one is set).
  void SetLayerRate(int32_t layer, float rate);
  float GetLayerRate(int32_t layer) const;
  // The layer whose root motion Update hands out (0 by default).
  void SetMotionLayer(int32_t layer);
  // The total root motion of what that layer plays, from its start: its
  // whole sequence, else its clip (GetSequenceMotion, GetClipMotion);
  // neutral when it plays nothing.
  void GetRootMotion(BoneTransform& motion) const;
  int32_t GetMotionLayer() const { return motionLayer_; }
  // The layer a random blend plays on (-1: none), kept for the game's
  // animation functions that start and stop it.
  void SetRandomBlendLayer(int32_t layer) { randomBlendLayer_ = layer; }
  int32_t GetRandomBlendLayer() const { return randomBlendLayer_; }
  // During Update, the layer's motion record when the caller asked for
  // motion; null otherwise.
  BoneTransform* GetMotionRecord(int32_t layer) const;
  bool IsUpdating() const { return (flags_ & kUpdating) != 0; }

  // The OR of the channel usage of the state-driven layers' reels (bone
  // channels of the motion layer only); bit 29: the root moves by whole-bone
  // channels.
  void RefreshCombinedState();
  uint32_t GetCombinedState() const { return combined_; }
  static constexpr uint32_t kRootChannelsBit = 1u << 29;
  // The channel group of whole-bone values.
  static constexpr uint8_t kWholeBoneGroup = 20;
  // The result byte of a layer stopped by index: new step, sequence ended
  // and state finished.
  static constexpr uint8_t kStoppedResult = 7;
  // Makes RefreshCombinedState always report root channels.
  void SetRootRecordForced(bool on) { flags_ = on ? flags_ | kRootForced : flags_ & ~kRootForced; }
  // Whether the motion layer's reel keeps the root still, so that the root
  // record is not asked for again.
  bool IsRootStatic() const { return (flags_ & kStaticRoot) != 0; }
  // The whole-bone values of node from the filter owning it (cached while
  // the root is static); 0 when no filter has them.
  uint8_t GetRootRecord(uint16_t node, WholeBoneValues& out);

  // ---- The attached animation stream ----
  // Attaches stream, or none for null. Attaching the attached stream again
  // only marks it changed; another attached stream is stopped first (this
  // instance stops using and holding it). The new stream is held by this
  // instance, and the next layer that starts a stream reel binds it.
  void AttachStream(AnimStream* stream);
  AnimStream* GetAttachedStream() const;
  bool IsStreamChanged() const { return (flags_ & kStreamChanged) != 0; }
  void ClearStreamChanged() { flags_ &= ~kStreamChanged; }

  // References to the class's animation of that name, or to a whole reel
  // (owned by the attached stream, when there is one); null for a name the
  // class lacks.
  RefPtr<AnimationRef> CreateAnimationRef(const char* name);
  RefPtr<AnimationRef> CreateAnimationRefFromReel(AnimReel* reel, float blendTime);
  AnimClass* GetClass() const { return class_.Get(); }
  // The animation manager's slot of this instance (-1 when unregistered).
  int32_t GetRegistration() const { return registration_; }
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
  void ClearCombinedRefresh() { flags_ &= ~kRefreshRequested; }
  // Set by a player around the bone sampling before a cross-fade.
  void SetBoneSampling(bool on) { flags_ = on ? flags_ | kBoneSampling : flags_ & ~kBoneSampling; }
  bool IsBoneSampling() const { return (flags_ & kBoneSampling) != 0; }

 private:
  static constexpr uint16_t kPreviousRootSaved = 1u << 0;
  static constexpr uint16_t kFullInverse = 1u << 1;
  static constexpr uint16_t kRefreshRequested = 1u << 2;
  static constexpr uint16_t kBoneSampling = 1u << 3;
  static constexpr uint16_t kUpdating = 1u << 4;
  static constexpr uint16_t kRootForced = 1u << 5;
  static constexpr uint16_t kStaticRoot = 1u << 6;
  static constexpr uint16_t kStreamChanged = 1u << 7;

  struct BoneConstraint {
    uint8_t hasOffset = 0;
    uint8_t applied = 0;
    AnimationInst* target = nullptr;
    BoneRef targetBone;
    BoneRef ownBone;
    Vector3 offset;
    Vector3 angles;
    BoneConstraintModifier* modifier = nullptr;
  };

  AnimationInst(const Skeleton* skeleton, const Skeleton* boneTable);
  // The bones, the layer-filter table on cls and the manager's slot.
  bool Init(AnimClass* cls);
  // The layer's stored reference is dropped.
  void ReleaseLayerRef(int32_t layer);
  void StopStream();
  const AnimClassData* GetClassData() const;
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
  uint16_t flags_ = 0;
  RefPtr<AnimClass> class_;
  LayerFilterTable filters_;
  BoneConstraint constraint_;
  uint32_t renderAnimWord_ = 0;
  RenderAnimChannels renderAnims_[kRenderAnimCount];
  AnimLayerPlayer* players_[kLayerCount] = {};
  RefPtr<AnimationRef> refs_[kLayerCount];
  uint8_t results_[kLayerCount] = {};
  uint32_t combined_ = 0;
  int32_t motionLayer_ = 0;
  int32_t randomBlendLayer_ = -1;
  BoneTransform* motionRecords_ = nullptr;  // Update's, while it runs
  Array<float> rates_{kCategory};          // empty until a rate is set
  WholeBoneValues rootRecord_ = {Vector3(), Vector3()};
  int32_t registration_ = -1;
  WeakRef stream_;
  ReelEventCallback reelEvents_ = nullptr;
  void* reelEventUser_ = nullptr;
};

}  // namespace vrk
