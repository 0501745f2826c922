#include "anim/AnimationInst.h"

#include <algorithm>
#include <cmath>

#include "anim/AnimLayerPlayer.h"
#include "anim/AnimManager.h"
#include "anim/AnimStateMachine.h"
#include "anim/AnimStream.h"
#include "foundation/Timer.h"

namespace vrk {

namespace {

int32_t g_layerZeroGuard = 1;

// The translation matrix of p.
Matrix Translation(const Vector3& p) {
  Matrix t;
  Matrix::SetTranslation(t, p);
  return t;
}

}  // namespace

AnimationInst::AnimationInst(const Skeleton* skeleton, const Skeleton* boneTable)
    : skeleton_(skeleton), boneTable_(boneTable) {}

AnimationInst::~AnimationInst() {
  if (registration_ >= 0) {
    if (AnimManager* manager = AnimManager::Get()) manager->ClearInstanceSlot(registration_);
  }
  filters_.Destroy();
  for (AnimLayerPlayer*& player : players_) {
    delete player;
    player = nullptr;
  }
  StopStream();
  for (int32_t layer = kLayerCount - 1; layer >= 0; --layer) refs_[layer] = nullptr;
}

AnimationInst* AnimationInst::Create(const Skeleton* skeleton, const Skeleton* boneTable) {
  if (skeleton == nullptr) return nullptr;
  AnimationInst* inst = new AnimationInst(skeleton, boneTable);
  if (inst == nullptr) return nullptr;
  if (!inst->Init(nullptr)) {
    delete inst;
    return nullptr;
  }
  return inst;
}

AnimationInst* AnimationInst::Create(AnimClass* cls, const Skeleton* skeleton) {
  AnimationInst* inst = new AnimationInst(skeleton != nullptr ? skeleton : &Skeleton::GetDefault(), nullptr);
  if (inst == nullptr) return nullptr;
  if (!inst->Init(cls)) {
    delete inst;
    return nullptr;
  }
  if (const AnimClassData* data = inst->GetClassData()) inst->PlayAnimationIndex(data->initialState, nullptr, 0);
  return inst;
}

bool AnimationInst::Init(AnimClass* cls) {
  class_ = cls;
  if (!AllocateBones(*skeleton_, Matrix::kIdentity) || !filters_.Init(cls, skeleton_)) return false;
  InvalidateBones(-1);
  if (AnimManager* manager = AnimManager::Get()) registration_ = manager->AddInstanceSlot(this);
  return true;
}

const AnimClassData* AnimationInst::GetClassData() const { return class_ ? &class_->GetData() : nullptr; }

// One state byte and one matrix per bone, the root in bone 0; the arrays
// stay as they were when memory runs out.
bool AnimationInst::AllocateBones(const Skeleton& skeleton, const Matrix& root) {
  const int32_t count = skeleton.GetBoneCount();
  Array<uint8_t> states(kCategory);
  Array<Matrix> matrices(kCategory);
  if (!states.Resize(count, kStale) || !matrices.Resize(count, Matrix::kIdentity)) return false;
  matrices[0] = root;
  states_ = std::move(states);
  matrices_ = std::move(matrices);
  return true;
}

bool AnimationInst::SetSkeleton(const Skeleton* skeleton) {
  const Skeleton* next = skeleton != nullptr ? skeleton : &Skeleton::GetDefault();
  if (next == skeleton_) return true;
  const Matrix root = matrices_.GetCount() != 0 ? matrices_[0] : Matrix::kIdentity;
  if (!filters_.SetSkeleton(next) || !AllocateBones(*next, root)) return false;
  skeleton_ = next;
  InvalidateBones(-1);
  return true;
}

// ---- Roots and invalidation ----

void AnimationInst::SetRootMatrix(const Matrix& matrix, bool fullInverse) {
  if (skeleton_->GetBoneCount() > 1 || HasBoneConstraint()) {
    bool changed = false;
    for (int32_t i = 1; i < states_.GetCount(); ++i) {
      if (states_[i] != kComputed) continue;
      states_[i] = kOldRoot;
      changed = true;
    }
    if (changed) {
      flags_ = fullInverse ? flags_ | kFullInverse : flags_ & ~kFullInverse;
      // Several changes between two conversions keep the oldest root.
      if (!HasPreviousRoot()) {
        previousRoot_ = matrices_[0];
        flags_ |= kPreviousRootSaved;
      }
    }
  }
  constraint_.applied = 0;
  matrices_[0] = matrix;
}

void AnimationInst::PrepareFrame(const Matrix* root) {
  if (root != nullptr) SetRootMatrix(*root, false);
  for (int32_t layer = 0; layer < LayerFilterTable::kLayerCount; ++layer) {
    if (AnimFilterBase* filter = filters_.GetFilter(layer)) filter->Prepare();
  }
}

void AnimationInst::InvalidateBones(int32_t bone) {
  constraint_.applied = 0;
  flags_ &= ~kPreviousRootSaved;
  if (bone < 0) {
    for (uint8_t& s : states_) s = kStale;
    states_[0] = kComputed;
  } else if (bone < states_.GetCount()) {
    states_[bone] = kStale;
  }
}

void AnimationInst::Reroot(const Matrix& delta, bool includeRoot) {
  for (int32_t i = includeRoot ? 0 : 1; i < states_.GetCount(); ++i) {
    if (states_[i] == kStale) continue;
    states_[i] = kComputed;
    Matrix::Multiply(matrices_[i], delta, matrices_[i]);  // the bone, then the delta
  }
}

void AnimationInst::ConvertToCurrentRoot() {
  flags_ &= ~kPreviousRootSaved;
  Matrix inverse, delta;
  if ((flags_ & kFullInverse) != 0) {
    Matrix::Inverse(previousRoot_, inverse);
  } else {
    Matrix::InverseRigid(previousRoot_, inverse);
  }
  Matrix::Multiply(delta, matrices_[0], inverse);  // out of the old root, into the new
  Reroot(delta, false);
}

// ---- Bones ----

BoneRef AnimationInst::GetBoneRef(uint16_t nodeId) const {
  const Skeleton::Bone* bone = skeleton_->GetBone(nodeId);
  return bone != nullptr ? bone->ref : kNoBoneRef;
}

const Matrix& AnimationInst::GetBoneMatrix(BoneRef ref) {
  if (constraint_.target != nullptr && constraint_.applied == 0) ApplyConstraint();
  const int32_t i = ref.index;
  if (i < 0 || i >= states_.GetCount()) return matrices_[0];
  if (states_[i] == kOldRoot) ConvertToCurrentRoot();
  if (states_[i] == kStale) EvaluateBone(i);
  return matrices_[i];
}

// Asks the owning filter for the bone. A parent-relative answer needs the
// parent's matrix; stale ancestors are evaluated in turn, iteratively, and
// the waiting bones finished top down, so a deep chain cannot exhaust the
// stack. A bone without a filter stays in its bind pose under its parent;
// a parentless bone that answers relative hangs from the root.
void AnimationInst::EvaluateBone(int32_t bone) {
  Array<int16_t> waiting(kCategory);
  int32_t i = bone;
  for (;;) {
    if (i == 0) {  // the root keeps the matrix it was given
      states_[0] = kComputed;
      break;
    }
    const Skeleton::Bone& record = *skeleton_->GetBoneAt(i);
    AnimFilterBase* filter = filters_.GetOwnerFilter(record, true);
    int answer = 1;
    if (filter != nullptr) {
      answer = filter->EvaluateBone(record, matrices_[i], *this);
    } else {
      matrices_[i] = Matrix::kIdentity;
    }
    if (answer == 0) {
      states_[i] = kComputed;
      break;
    }
    const int32_t parent = record.parent != nullptr ? record.parent->ref.index : 0;
    if (states_[parent] == kOldRoot) ConvertToCurrentRoot();
    if (states_[parent] == kStale) {
      const int32_t before = waiting.GetCount();
      if (waiting.Add(static_cast<int16_t>(i)) == before) return;  // out of memory: the bone stays stale
      i = parent;
      continue;
    }
    Matrix::Multiply(matrices_[i], matrices_[parent], matrices_[i]);
    states_[i] = kComputed;
    break;
  }
  for (int32_t w = waiting.GetCount() - 1; w >= 0; --w) {
    const int32_t child = waiting[w];
    const Skeleton::Bone& record = *skeleton_->GetBoneAt(child);
    const int32_t parent = record.parent != nullptr ? record.parent->ref.index : 0;
    Matrix::Multiply(matrices_[child], matrices_[parent], matrices_[child]);
    states_[child] = kComputed;
  }
}

void AnimationInst::EvaluateAllBones() {
  for (int32_t i = 0; i < skeleton_->GetBoneCount(); ++i) GetBoneMatrix(skeleton_->GetBoneAt(i)->ref);
}

void AnimationInst::GetBonePosition(Vector3& out, BoneRef ref) {
  const Skeleton::Bone* bone = skeleton_->GetBoneAt(ref.index);
  const Matrix& m = GetBoneMatrix(ref);
  Matrix::TransformPoint(out, m, bone != nullptr ? bone->bindPosition : Vector3());
}

void AnimationInst::GetBoneJointMatrix(BoneRef ref, Matrix& out) {
  PrepareFrame(nullptr);
  Vector3 position;
  GetBonePosition(position, ref);
  out = GetBoneMatrix(ref);
  out.m[3][0] = position.x;
  out.m[3][1] = position.y;
  out.m[3][2] = position.z;
  out.m[3][3] = 1.0f;
}

void AnimationInst::GetBoneTransform(BoneRef ref, BoneTransform& out) {
  const Skeleton::Bone* bone = skeleton_->GetBoneAt(ref.index);
  AnimFilterBase* filter = bone != nullptr ? filters_.GetOwnerFilter(*bone, true) : nullptr;
  if (filter == nullptr) {
    out = BoneTransform{};
    return;
  }
  filter->GetBoneTransform(*bone, out, *this);
}

uint8_t AnimationInst::GetTargetValues3(uint16_t nodeId, TargetValues3& out) {
  const int16_t index = NodeKey(nodeId);
  const Skeleton::Bone* bone = skeleton_->GetBoneAt(index);
  AnimFilterBase* filter = bone != nullptr ? filters_.GetFilter(filters_.GetOwner(index)) : nullptr;
  if (filter == nullptr) {
    out = {Vector3(), Vector3(), 0.0f, 0.0f};
    return 0;
  }
  return static_cast<uint8_t>(filter->GetTargetValues3(index, out, *this));
}

// ---- Bone constraint ----

void AnimationInst::SetBoneConstraint(AnimationInst* target, uint16_t targetNode, uint16_t ownNode,
                                      const Vector3* offset, const Vector3* angles) {
  ClearBoneConstraint();
  if (target == nullptr) return;
  const BoneRef targetBone = target->GetBoneRef(targetNode);
  if ((targetBone.nodeId & 0x8000) != 0) return;
  const Skeleton::Bone* own = skeleton_->GetBone(ownNode);
  constraint_.target = target;
  constraint_.targetBone = targetBone;
  constraint_.ownBone = own != nullptr ? own->ref : BoneRef{0, 0};
  constraint_.offset = offset != nullptr ? *offset : Vector3();
  constraint_.angles = angles != nullptr ? *angles : Vector3();
  constraint_.hasOffset = !Vector3::IsZero(constraint_.offset) || !Vector3::IsZero(constraint_.angles) ? 1 : 0;
  ApplyConstraint();
}

void AnimationInst::SetConstraintModifier(BoneConstraintModifier* modifier) {
  if (modifier != nullptr) constraint_.modifier = modifier;
  for (int32_t layer = 0; layer < kLayerCount; ++layer) {
    AnimLayerPlayer* player = players_[layer];
    AnimFilterBase* filter = filters_.GetFilter(layer);
    if (player != nullptr && filter != nullptr) filter->Notify(player);
  }
}

void AnimationInst::JointFrame(Matrix& out, AnimationInst& instance, BoneRef ref) {
  const Skeleton::Bone* bone = instance.skeleton_->GetBoneAt(ref.index);
  const Matrix t = Translation(bone != nullptr ? bone->bindPosition : Vector3());
  Matrix::Multiply(out, instance.GetBoneMatrix(ref), t);  // to the joint, then the bone
}

// frame = O * frame, O the offset turn with the offset translation.
void AnimationInst::OffsetFrame(Matrix& frame) const {
  if (constraint_.hasOffset == 0) return;
  Matrix offset;
  Matrix::FromEuler(offset, constraint_.angles);
  offset.m[3][0] = constraint_.offset.x;
  offset.m[3][1] = constraint_.offset.y;
  offset.m[3][2] = constraint_.offset.z;
  offset.m[3][3] = 1.0f;
  Matrix::Multiply(frame, frame, offset);
}

// Moves the instance so that its own bone's joint lands on the target's.
void AnimationInst::ApplyConstraint() {
  constraint_.applied = 1;
  Matrix joint;
  JointFrame(joint, *constraint_.target, constraint_.targetBone);
  OffsetFrame(joint);
  if (NodeKey(constraint_.ownBone.nodeId) == 0) {
    if (constraint_.modifier != nullptr) constraint_.modifier->ModifyAttach(joint);
    SetRootMatrix(joint, false);
    constraint_.applied = 1;  // the root change must not undo what it applied
    return;
  }
  PrepareFrame(nullptr);
  Matrix own, inverse, delta;
  JointFrame(own, *this, constraint_.ownBone);
  Matrix::Inverse(own, inverse);
  Matrix::Multiply(delta, joint, inverse);  // out of the own joint, into the target's
  Reroot(delta, true);
}

// ---- Render animations ----

void AnimationInst::SetRenderAnimChannels(int32_t i, const RenderAnimChannels& channels) {
  if (i < 0 || i >= kRenderAnimCount) return;
  renderAnims_[i] = channels;
  renderAnimWord_ |= 1u << (kRenderAnimShift + i);
}

void AnimationInst::ClearRenderAnim(int32_t i) {
  if (i >= 0 && i < kRenderAnimCount) renderAnimWord_ &= ~(1u << (kRenderAnimShift + i));
}

void AnimationInst::GetRenderAnimChannels(int32_t i, RenderAnimChannels& out) const {
  out = i >= 0 && i < kRenderAnimCount ? renderAnims_[i] : RenderAnimChannels{};
}

// ---- Layers ----

void SetLayerZeroGuard(int32_t value) { g_layerZeroGuard = value; }
int32_t GetLayerZeroGuard() { return g_layerZeroGuard; }

AnimLayerPlayer* AnimationInst::GetLayerPlayer(int32_t layer) const {
  return layer >= 0 && layer < kLayerCount ? players_[layer] : nullptr;
}

void AnimationInst::GetRootMotion(BoneTransform& motion) const {
  motion = BoneTransform{};
  const AnimLayerPlayer* player = players_[motionLayer_];
  if (player == nullptr) return;
  if (player->GetSequence() != nullptr) {
    GetSequenceMotion(player->GetSequence(), motion);
  } else if (player->GetClip() != nullptr) {
    GetClipMotion(player->GetClip(), motion, false);
  }
}

AnimLayerPlayer* AnimationInst::GetLayer(int32_t layer) {
  if (layer < 0 || layer >= kLayerCount) return nullptr;
  if (players_[layer] == nullptr) {
    auto* player = new AnimLayerPlayer;
    if (player == nullptr) return nullptr;
    player->Bind(this, layer);
    players_[layer] = player;
  }
  return players_[layer];
}

void AnimationInst::DestroyLayerPlayer(AnimLayerPlayer* player) {
  const int32_t layer = player != nullptr ? player->GetLayer() : -1;
  if (layer < 0 || layer >= kLayerCount || players_[layer] != player) return;
  players_[layer] = nullptr;
  if (!player->DeferDestroy()) delete player;
}

void AnimationInst::ReleaseLayerRef(int32_t layer) { refs_[layer] = nullptr; }

AnimationRef* AnimationInst::GetLayerAnimationRef(int32_t layer) const {
  return layer >= 0 && layer < kLayerCount ? refs_[layer].Get() : nullptr;
}

int32_t AnimationInst::PlayAnimationRecord(const AnimState* state, void* context, int32_t layer) {
  if (layer < 0 || layer >= kLayerCount) return 0;
  if (layer == 0 && state == nullptr && g_layerZeroGuard != 0) return 0;
  AnimLayerPlayer* player = state != nullptr ? GetLayer(layer) : GetLayerPlayer(layer);
  int32_t result = 0;
  if (player != nullptr) result = AnimStateMachine::EnterState(player->GetClassData(), player, state, this, context);
  results_[layer] = 0;
  RefreshCombinedState();
  ReleaseLayerRef(layer);
  return result;
}

int32_t AnimationInst::PlayAnimationIndex(int32_t index, void* context, int32_t layer) {
  if (layer < 0 || layer >= kLayerCount) return 0;
  if (layer == 0 && index == -1 && g_layerZeroGuard != 0) return 0;
  AnimLayerPlayer* player = GetLayerPlayer(layer);
  if (player == nullptr) {
    // An index the class lacks makes no player: the layer stays idle.
    const int32_t count = class_ ? class_->GetAnimationCount() : 0;
    if (index < 0 || index >= count) {
      results_[layer] = 0;
      ReleaseLayerRef(layer);
      return 0;
    }
    player = GetLayer(layer);
    if (player == nullptr) return 0;
  }
  const int32_t result = AnimStateMachine::EnterStateIndex(player->GetClassData(), player, index, this, context);
  results_[layer] = 0;
  RefreshCombinedState();
  if (index >= 0) ReleaseLayerRef(layer);  // a start by index replaces one by reference
  if (index == -1 && players_[layer] == nullptr) results_[layer] |= kStoppedResult;
  return result;
}

int32_t AnimationInst::PlayAnimationIndexUnguarded(int32_t index, void* context, int32_t layer) {
  const int32_t guard = g_layerZeroGuard;
  g_layerZeroGuard = 0;
  const int32_t result = PlayAnimationIndex(index, context, layer);
  g_layerZeroGuard = guard;
  return result;
}

int32_t AnimationInst::PlayAnimation(const Symbol& name, void* context, int32_t layer) {
  const int32_t index = class_ ? class_->FindAnimation(name) : AnimClass::kNotFound;
  return PlayAnimationIndex(index, context, layer);
}

int32_t AnimationInst::PlayAnimationRef(RefPtr<AnimationRef> ref, void* context, int32_t layer) {
  // A reference without a state would stop the layer; it plays nothing.
  if (!ref || ref->GetState() == nullptr || layer < 0 || layer >= kLayerCount) return 0;
  const int32_t result = PlayAnimationRecord(ref->GetState(), context, layer);
  if (result != 0) refs_[layer] = std::move(ref);
  return result;
}

int32_t AnimationInst::PlayClip(const AnimSequence* sequence, const AnimBlend* blend, void* context, int32_t layer) {
  AnimLayerPlayer* player = GetLayer(layer);
  if (player == nullptr) return 0;
  const int32_t result = AnimStateMachine::EnterStateIndex(player->GetClassData(), player, -1, this, context);
  // The stop destroyed the layer's player; the sequence goes to a new one.
  player = GetLayer(layer);
  if (player != nullptr) player->PlaySequence(sequence, blend, context);
  return result;
}

int32_t AnimationInst::StartLayerFilter(AnimFilterBase* filter, void* context, int32_t layer) {
  AnimLayerPlayer* player = GetLayer(layer);
  if (player == nullptr) {
    delete filter;  // the table would have owned it
    return 0;
  }
  AnimStateMachine::MakeFilterDriven(player, context);
  filters_.Install(player, filter);
  results_[layer] = 0;
  return 0;
}

Symbol AnimationInst::GetLayerAnimationName(int32_t layer) const {
  const AnimLayerPlayer* player = GetLayerPlayer(layer);
  return player != nullptr && player->GetState() != nullptr ? player->GetState()->name : Symbol();
}

Symbol AnimationInst::GetLayerSequenceName(int32_t layer) const {
  const AnimLayerPlayer* player = GetLayerPlayer(layer);
  return player != nullptr && player->GetSequence() != nullptr ? player->GetSequence()->name : Symbol();
}

void AnimationInst::SetLayerClipSpeed(int32_t layer, float speed) {
  AnimLayerPlayer* player = GetLayerPlayer(layer);
  if (player == nullptr || !player->MakeClipPrivate()) return;
  const_cast<AnimClip*>(player->GetClip())->speed = speed;  // the player's own copy
}

float AnimationInst::GetLayerClipLength(int32_t layer) const {
  const AnimLayerPlayer* player = GetLayerPlayer(layer);
  const AnimClip* clip = player != nullptr ? player->GetClip() : nullptr;
  if (clip == nullptr) return 0.0f;
  const float length = clip->out - clip->in;
  return clip->blend != nullptr ? length + clip->blend->duration : length;
}

void AnimationInst::SetLayerTime(int32_t layer, float time) {
  AnimLayerPlayer* player = GetLayerPlayer(layer);
  if (player == nullptr || !player->MakeClipPrivate()) return;
  player->SetTime(player->GetClip()->in + time);
  PrepareFrame(nullptr);
}

// ---- Stepping ----

void AnimationInst::SetLayerRate(int32_t layer, float rate) {
  // A rate scales time: a negative or non-finite one would run the layer
  // backwards or poison its time, so only 0 and up are taken.
  if (layer < 0 || layer >= kLayerCount || !std::isfinite(rate) || rate < 0.0f) return;
  if (rates_.GetCount() == 0 && !rates_.Resize(kLayerCount, 1.0f)) return;
  rates_[layer] = rate;
}

float AnimationInst::GetLayerRate(int32_t layer) const {
  if (layer < 0 || layer >= kLayerCount || rates_.GetCount() == 0) return 1.0f;
  return rates_[layer];
}

void AnimationInst::SetMotionLayer(int32_t layer) {
  if (layer >= 0 && layer < kLayerCount) motionLayer_ = layer;
}

BoneTransform* AnimationInst::GetMotionRecord(int32_t layer) const {
  if (motionRecords_ == nullptr || layer < 0 || layer >= kLayerCount) return nullptr;
  return &motionRecords_[layer];
}

void AnimationInst::Update(float& time, BoneTransform* motion, void* context) {
  const TimedSection timed(AnimManager::GetTimerIndex());
  BoneTransform records[kLayerCount];
  if (motion != nullptr) motionRecords_ = records;
  flags_ |= kUpdating;
  flags_ &= ~kRefreshRequested;
  const bool rated = rates_.GetCount() != 0;
  float smallest = time;
  for (int32_t layer = 0; layer < kLayerCount; ++layer) {
    results_[layer] = 0;
    if (players_[layer] == nullptr) continue;
    const float rate = rated ? rates_[layer] : 1.0f;
    float t = rated ? time * rate : time;
    BoneTransform* record = motion != nullptr ? &records[layer] : nullptr;
    if (AnimFilterBase* filter = filters_.GetFilter(layer)) {
      results_[layer] = filter->Update(players_[layer], t, record, context);
    }
    if (AnimLayerPlayer* player = players_[layer]) {
      const int32_t tick = AnimStateMachine::Tick(player, t, record, player->GetClassData(), context);
      results_[layer] = static_cast<uint8_t>(results_[layer] | tick);
    }
    // A paused layer (rate 0) has no time left over to hand back.
    if (rated) t = rate != 0.0f ? t * (1.0f / rate) : 0.0f;
    smallest = std::min(smallest, t);
  }
  if (GetBoneState(0) != kStale) InvalidateBones(-1);
  if ((flags_ & kRefreshRequested) != 0) {
    flags_ &= ~kRefreshRequested;
    RefreshCombinedState();
  }
  time = smallest;
  motionRecords_ = nullptr;
  flags_ &= ~kUpdating;
  if (motion == nullptr) return;
  const AnimLayerPlayer* mover = players_[motionLayer_];
  if (motionLayer_ != 0 && (mover == nullptr || (mover->GetState() == nullptr && !mover->IsFilterDriven()))) {
    motionLayer_ = 0;
  }
  *motion = records[motionLayer_];
}

void AnimationInst::SetLayerResult(uint8_t value, int32_t layer) {
  if (layer >= 0 && layer < kLayerCount) results_[layer] = value;
}

void AnimationInst::SetLayerResults(const uint8_t (&results)[kLayerCount]) {
  std::copy(results, results + kLayerCount, results_);
}

void AnimationInst::MergeLayerResults(uint8_t (&results)[kLayerCount]) const {
  for (int32_t layer = 0; layer < kLayerCount; ++layer) results[layer] |= results_[layer];
}

// ---- Combined state and the root record ----

void AnimationInst::RefreshCombinedState() {
  combined_ = 0;
  for (int32_t layer = 0; layer < kLayerCount; ++layer) {
    const AnimLayerPlayer* player = players_[layer];
    if (player == nullptr || player->IsFilterDriven() || player->GetState() == nullptr) continue;
    if (const AnimReel* reel = player->GetReel()) reel->GetUsageBits(combined_, layer == motionLayer_);
  }
  // Every refresh decides anew whether the root record may stay cached; a
  // forced root record is always asked for.
  flags_ &= ~kStaticRoot;
  if ((flags_ & kRootForced) != 0) {
    combined_ |= kRootChannelsBit;
    return;
  }
  if ((combined_ & kRootChannelsBit) == 0) return;
  WholeBoneValues record;
  if (GetRootRecord(0, record) == 0) return;
  // The root is static unless the motion layer's reel moves it.
  const AnimLayerPlayer* mover = players_[motionLayer_];
  const AnimReel* reel = mover != nullptr && !mover->IsFilterDriven() && mover->GetClip() != nullptr ? mover->GetReel() : nullptr;
  if (reel != nullptr) {
    static constexpr uint8_t kAxes[] = {0, 1, 2, 4, 5, 6};
    for (uint8_t axis : kAxes) {
      const int32_t channel = reel->FindChannel(0, kWholeBoneGroup, axis);
      if (channel >= 0 && !reel->GetEntry(channel).IsConstant()) return;
    }
  }
  flags_ |= kStaticRoot;
}

uint8_t AnimationInst::GetRootRecord(uint16_t node, WholeBoneValues& out) {
  uint8_t answer = 1;
  if ((flags_ & kStaticRoot) == 0) {
    const Skeleton::Bone* bone = skeleton_->GetBone(node);
    AnimFilterBase* filter = bone != nullptr ? filters_.GetOwnerFilter(*bone, true) : nullptr;
    answer = filter != nullptr && filter->GetWholeBoneValues(node, rootRecord_, *this) ? 1 : 0;
  }
  out = rootRecord_;
  return answer;
}

// ---- The attached stream ----

// This instance stops using and holding the attached stream, which goes
// when nobody else does; the handle is dropped.
void AnimationInst::StopStream() {
  AnimStream* stream = GetAttachedStream();
  stream_.Reset();
  if (stream == nullptr) return;
  RefPtr<AnimStream> keep(stream);  // alive until both steps are done
  stream->RemoveUser(this);
  if (stream->GetHolder() == this) stream->ClearHolder();
}

AnimStream* AnimationInst::GetAttachedStream() const { return stream_.Get<AnimStream>(); }

void AnimationInst::AttachStream(AnimStream* stream) {
  if (!stream_.IsNull()) {
    if (stream != nullptr && GetAttachedStream() == stream) {
      flags_ |= kStreamChanged;
      return;
    }
    StopStream();
  }
  if (stream == nullptr) return;
  stream_ = WeakRef(stream);
  stream->SetHolder(this);
  flags_ |= kStreamChanged;
}

// ---- Animation references ----

RefPtr<AnimationRef> AnimationInst::CreateAnimationRef(const char* name) {
  AnimManager* manager = AnimManager::Get();
  if (manager == nullptr || name == nullptr || !class_) return nullptr;
  return manager->CreateAnimation(class_.Get(), Symbol(name), GetAttachedStream());
}

RefPtr<AnimationRef> AnimationInst::CreateAnimationRefFromReel(AnimReel* reel, float blendTime) {
  AnimManager* manager = AnimManager::Get();
  if (manager == nullptr || reel == nullptr) return nullptr;
  return manager->CreateReelAnimation(reel, GetAttachedStream(), blendTime);
}

}  // namespace vrk
