#include "anim/AnimLayerPlayer.h"

#include <cmath>
#include <cstring>
#include <new>

#include "anim/AnimReel.h"
#include "anim/AnimStream.h"
#include "anim/AnimationInst.h"
#include "anim/LayerAnimFilter.h"
#include "anim/LayerFilterTable.h"
#include "console/core/Address.h"
#include "foundation/Alloc.h"
#include "foundation/Random.h"

namespace vrk {

namespace {

template <class T>
T* NewIn(MemCategory category, const T& init) {
  Alloc::EnsureInit();
  void* block = Alloc::s_defAllocator->Alloc(sizeof(T), category);
  return block != nullptr ? new (block) T(init) : nullptr;
}

template <class T>
void DeleteIn(T* object) {
  if (object == nullptr) return;
  object->~T();
  Alloc::s_defAllocator->Free(object);
}

void AddScaled(Vector3& out, const Vector3& v, float s) {
  out.x += v.x * s;
  out.y += v.y * s;
  out.z += v.z * s;
}

// Calls every event of list in the interval (t0, t1] (forward) or
// [t1, t0) (backward).
void FireEvents(const AnimEventList* list, float t0, float t1, void* context) {
  if (list == nullptr) return;
  for (const AnimEvent& e : *list) {
    const bool inside = t1 >= t0 ? (t0 < e.time && e.time <= t1) : (t1 <= e.time && e.time < t0);
    if (inside && e.function != nullptr) e.function(e.argument, context, t0, t1);
  }
}

// Calls the flagged events of list that lie ahead of time in direction
// (every flagged one for direction 0), as a clip or sequence is left.
void FireFlaggedEvents(const AnimEventList* list, float time, float direction, void* context) {
  if (list == nullptr) return;
  for (const AnimEvent& e : *list) {
    if ((e.flags & 1) == 0 || e.function == nullptr) continue;
    const bool ahead = direction > 0.0f ? e.time > time : direction < 0.0f ? e.time < time : true;
    if (ahead) e.function(e.argument, context, time, e.time);
  }
}

float Direction(const AnimClip* clip) {
  if (clip == nullptr) return 0.0f;
  return clip->speed > 0.0f ? 1.0f : clip->speed < 0.0f ? -1.0f : 0.0f;
}

}  // namespace

AnimLayerPlayer::AnimLayerPlayer() : noiseClock_(RandomFloat(0.0f, 10.0f)) {}

AnimLayerPlayer::AnimLayerPlayer(AnimationInst* instance, LayerFilterTable* table, int32_t layer)
    : AnimLayerPlayer() {
  Bind(instance, layer, table);
}

AnimLayerPlayer::~AnimLayerPlayer() {
  FreeChannelStates();
  if (reel_) reel_->ReleaseFrameCache();
  FreePrivateClip();
  DeleteIn(override_);
}

void AnimLayerPlayer::Bind(AnimationInst* instance, int32_t layer, LayerFilterTable* table) {
  layer_ = layer;
  table_ = table != nullptr ? table : instance != nullptr ? &instance->GetFilterTable() : nullptr;
  instance_ = instance;
}

const AnimClassData* AnimLayerPlayer::GetClassData() const {
  const AnimClass* cls = table_ != nullptr ? table_->GetClass() : nullptr;
  return cls != nullptr ? &cls->GetData() : nullptr;
}

// ---- Clips ----

AnimLayerPlayer::Override* AnimLayerPlayer::GetOverride() {
  if (override_ == nullptr) override_ = NewIn(kMemAnimationInst, Override{});
  return override_;
}

void AnimLayerPlayer::FreePrivateClip() {
  AnimClip* old = privateClip_;
  privateClip_ = nullptr;
  if (clip_ == old) clip_ = nullptr;
  DeleteIn(old);
}

bool AnimLayerPlayer::MakeClipPrivate() {
  if (clip_ == nullptr) return false;
  if (clip_ == privateClip_) return true;
  AnimClip* copy = NewIn(kMemAnimation, *clip_);
  if (copy == nullptr) return false;
  FreePrivateClip();
  privateClip_ = copy;
  clip_ = copy;
  return true;
}

void AnimLayerPlayer::SetClip(const AnimClip* clip) {
  if (clip == privateClip_) return;
  FreePrivateClip();
  clip_ = clip;
}

// The override applies to the start in play direction and to a private
// copy's in and out points.
void AnimLayerPlayer::ApplyOverride(float& start) {
  if (override_ == nullptr || (override_->flags & Override::kPending) == 0) return;
  override_->flags &= ~Override::kPending;
  if (override_->start >= 0.0f) start = override_->start;
  const uint32_t offsets = override_->flags & (Override::kInOffset | Override::kOutOffset);
  if (offsets == 0 || !MakeClipPrivate()) return;
  if ((offsets & Override::kInOffset) != 0) {
    const float in = start + override_->inOffset;
    if (in > privateClip_->in) privateClip_->in = in;
  }
  if ((offsets & Override::kOutOffset) != 0) {
    const float out = start + override_->outOffset;
    if (out < privateClip_->out) privateClip_->out = out;
  }
}

void AnimLayerPlayer::FreeChannelStates() {
  for (uint32_t word : channelStates_) {
    if (word != 0) Alloc::s_defAllocator->Free(console::FromAddr<void>(word));
  }
  channelStates_.Clear();
  pos_.states = nullptr;
}

void AnimLayerPlayer::BuildChannelStates() {
  Array<uint32_t> sizes(kMemAnimationInst);
  if (!reel_ || !reel_->GatherChannelStates(sizes)) return;
  if (!channelStates_.Resize(sizes.GetCount(), 0u)) return;
  for (int32_t i = 0; i < sizes.GetCount(); ++i) {
    const ReelChannel* channel = reel_->GetEntry(i).Channel();
    if (sizes[i] != 0 && channel != nullptr) channelStates_[i] = console::ToAddr(channel->CreateChannelState());
  }
  pos_.states = channelStates_.Data();
}

void AnimLayerPlayer::ChangeReel(AnimReel* reel) {
  if (reel == reel_.Get()) return;
  RefPtr<AnimReel> old = reel_;
  FreeChannelStates();
  reel_ = reel;
  if (old) old->ReleaseFrameCache();
  BuildChannelStates();
}

void AnimLayerPlayer::PositionReelState(float time) {
  if (!reel_) return;
  const float rate = reel_->GetRate();
  const float frames = static_cast<float>(reel_->GetFrameCount()) - 1.0f;
  float last = lastFrame_ < 0.0f ? frames : lastFrame_;
  if (last > frames) last = frames;
  float x = time * rate;
  if (!(x >= firstFrame_)) x = firstFrame_;  // also catches a NaN
  if (x > last) x = last;
  if (!(x >= 0.0f)) x = 0.0f;
  pos_.frame = static_cast<int32_t>(x);
  pos_.fraction = x - static_cast<float>(pos_.frame);
  if (AnimStream* stream = stream_.Get<AnimStream>()) {
    if (rate > 0.0f) stream->SetUserTime(instance_, x / rate);
  }
}

void AnimLayerPlayer::BindStream() {
  if (instance_ == nullptr || !instance_->IsStreamChanged() || !reel_ || !reel_->IsType16Reel()) return;
  AnimStream* stream = instance_->GetAttachedStream();
  stream_ = WeakRef(stream);
  pos_.stream = stream_.GetHandle();
  if (stream != nullptr) stream->AddUser(instance_);
  instance_->ClearStreamChanged();
}

void AnimLayerPlayer::SetTime(float time) {
  time_ = time;
  PositionReelState(time_);
}

int32_t AnimLayerPlayer::PlayClip(const AnimClip* clip, const AnimBlend* blend, void* context) {
  if (clip == nullptr) return 1;
  if (clip_ != nullptr) FireFlaggedEvents(clip_->events, time_, Direction(clip_), context);
  if (instance_ != nullptr) instance_->RequestCombinedRefresh();
  // The new reel's cache is taken now; the old one stays current until the
  // pose to fade from has been sampled.
  AnimReel* reel = clip->reel;
  if (reel != nullptr && reel != reel_.Get()) reel->AcquireFrameCache();

  const AnimBlend* chosen = blend != nullptr ? blend : clip->blend;
  if (GetLayerZeroGuard() == 0) chosen = nullptr;
  float d = chosen != nullptr ? chosen->duration : 0.0f;
  if (!(d > 0.0f) || table_ == nullptr || table_->GetInstalledCount() == 0) d = 0.0f;
  if (d > 0.0f && instance_ != nullptr) {
    instance_->SetBoneSampling(true);
    instance_->PrepareFrame(nullptr);
    table_->SnapshotPose(this);
    instance_->SetBoneSampling(false);
  }
  blend_ = chosen;

  SetClip(clip);
  classClip_ = clip;
  const AnimClassData* data = GetClassData();
  if (clip->param != nullptr && clip->param->bitB != 0 && MakeClipPrivate()) {
    // A named parameter record is looked up through the class's named
    // integers each time the clip starts.
    privateClip_->param = nullptr;
    if (data != nullptr) {
      for (const auto& named : data->namedIntegers) {
        if (named.first == clip->param->name) {
          const int32_t i = named.second;
          privateClip_->param = i >= 0 && i < data->params.GetCount() ? &data->params[i] : nullptr;
          break;
        }
      }
    }
  }

  const bool forward = clip_->speed >= 0.0f;
  if (forward) {
    windowStart_ = clip_->in - d;
    windowEnd_ = clip_->in;
  } else {
    windowStart_ = clip_->out;
    windowEnd_ = clip_->out + d;
  }
  float start = forward ? clip_->in : clip_->out;
  ApplyOverride(start);
  startTime_ = start;
  time_ = forward ? start - d : start + d;
  atStart_ = 1;

  ChangeReel(reel);
  const float rate = reel_ ? reel_->GetRate() : 0.0f;
  firstFrame_ = clip_->in * rate;
  lastFrame_ = clip_->out * rate;
  PositionReelState(start);
  BindStream();

  uint32_t root = 0;
  if (reel_) ReelFilter::BuildBoneEntry(root, 0, *reel_, nullptr, nullptr);
  rootChannel_ = static_cast<int16_t>(root & ReelFilter::kChannelMask);
  rootMask_ = static_cast<uint16_t>(((root >> ReelFilter::kComponentShift) & 0x1FFu) | kRootFlags);

  if (table_ != nullptr) table_->SetPlayerReel(this, d);
  return 1;
}

// ---- Sampling ----

float AnimLayerPlayer::ChannelValue(int32_t channel, float time, const ChannelSamplePos* pos) const {
  const AnimReel* reel = reel_.Get();
  if (reel == nullptr || channel < 0 || channel >= reel->GetChannelCount()) return kNoChannelValue;
  const ReelChannelEntry& entry = reel->GetEntry(channel);
  if (entry.IsConstant()) return entry.Constant();
  const int32_t frames = reel->GetFrameCount();
  if (reel->GetFrameCache() != nullptr && frames > 0) {
    const float* column = console::FromAddr<const float>(reel->GetCacheEntry(channel));
    int32_t i;
    float f;
    if (pos != nullptr) {
      i = pos->frame;
      f = pos->fraction;
    } else {
      float x = time * reel->GetRate();
      if (!(x >= 0.0f)) x = 0.0f;
      if (x > static_cast<float>(frames - 1)) x = static_cast<float>(frames - 1);
      i = static_cast<int32_t>(std::floor(x));
      f = x - static_cast<float>(i);
    }
    if (i < 0) i = 0;
    if (i > frames - 1) i = frames - 1;
    const int32_t next = i + 1 < frames ? i + 1 : i;
    const int32_t stride = reel->GetAnimatedCount();
    const float a = column[i * stride];
    return a + (column[next * stride] - a) * f;
  }
  const ReelChannel* object = entry.Channel();
  if (object == nullptr) return kNoChannelValue;
  void* state = nullptr;
  if (pos != nullptr && channel < channelStates_.GetCount()) state = console::FromAddr<void>(channelStates_[channel]);
  return object->Evaluate(state, pos, time, reel->GetRate());
}

float AnimLayerPlayer::Sample(BoneRef key, uint8_t group, uint8_t axis, float time) const {
  if (reel_) return reel_->Sample(key.nodeId, group, axis, &pos_, time);
  if (group == 2) return 1.0f;
  if (group == 1 && axis < 3 && instance_ != nullptr) {
    if (const Skeleton::Bone* bone = instance_->GetSkeleton().GetBoneAt(key.index)) return (&bone->bindPosition.x)[axis];
  }
  return 0.0f;
}

float AnimLayerPlayer::SampleDeltaAt(int32_t channel, float t0, float t1) const {
  return reel_ ? reel_->SampleDeltaAt(channel, t0, t1, nullptr) : 0.0f;
}

// ---- Advancing ----

bool AnimLayerPlayer::IsClipAtEnd() const {
  if (clip_ == nullptr) return false;
  return time_ == (clip_->speed > 0.0f ? clip_->out : clip_->in);
}

bool AnimLayerPlayer::IsAtTerminator() const {
  return sequence_ == nullptr || step_ == nullptr || step_->clip == nullptr || sequenceDone_ != 0;
}

void AnimLayerPlayer::FireClipEvents(float t0, float t1, void* context) {
  FireEvents(clip_->events, t0, t1, context);
  if (!reel_ || instance_ == nullptr) return;
  for (const AnimReelEvent& e : reel_->GetEvents()) {
    const bool inside = t1 >= t0 ? (t0 < e.time && e.time <= t1) : (t1 <= e.time && e.time < t0);
    if (inside) instance_->OnReelEvent(e.name, e.time, layer_);
  }
}

void AnimLayerPlayer::AddRootMotion(BoneTransform& motion, float t0, float t1) const {
  int32_t channel = rootChannel_;
  Vector3* groups[3] = {&motion.rotation, &motion.translation, &motion.scale};
  for (int32_t bit = 0; bit < 9; ++bit) {
    if ((rootMask_ & (1u << bit)) == 0) continue;
    float& slot = (&groups[bit / 3]->x)[bit % 3];
    if (bit < 6) {
      const float delta = SampleDeltaAt(channel, t0, t1);
      slot += delta == kNoChannelValue ? 0.0f : delta;
    } else {
      const float value = ChannelValue(channel, t1, nullptr);
      slot = value == kNoChannelValue ? 1.0f : value;
    }
    ++channel;
  }
}

int32_t AnimLayerPlayer::Advance(float& dt, BoneTransform* motion, void* context) {
  noiseClock_ += dt;
  if (motion != nullptr) *motion = BoneTransform{};
  if (clip_ == nullptr) return 0;
  const float v = clip_->speed;
  const bool backward = v < 0.0f;
  const float start = startTime_;
  const float step = dt;
  const float t0 = time_;
  float lead = 0.0f;
  float rest = step;
  bool moving = true;

  const float gap = backward ? time_ - start : start - time_;
  if (gap > 0.0f) {
    // The lead-in runs at unit rate towards the start.
    lead = step < gap ? step : gap;
    rest = step - lead;
    moving = step >= gap;
    time_ = moving ? start : (backward ? time_ - step : time_ + step);
    const float window = windowEnd_ - windowStart_;
    if (blend_ != nullptr && window > 0.0f) {
      const float r0 = backward ? windowEnd_ - t0 : t0 - windowStart_;
      const float r1 = backward ? windowEnd_ - time_ : time_ - windowStart_;
      FireEvents(blend_->events, r0, r1, context);
      if (motion != nullptr && blend_->triple != nullptr) {
        const float part = lead / window;
        AddScaled(motion->translation, blend_->triple->v[0], part);
        AddScaled(motion->rotation, blend_->triple->v[1], part);
        AddScaled(motion->scale, blend_->triple->v[2], part);
      }
    }
  }

  int32_t ended = 0;
  float consumed = lead;
  if (moving) {
    const float from = time_;
    if (v != 0.0f) {
      time_ = from + rest * v;
      if (v > 0.0f && time_ >= clip_->out) {
        time_ = clip_->out;
        ended = 1;
      } else if (v < 0.0f && time_ <= clip_->in) {
        time_ = clip_->in;
        ended = 1;
      }
      consumed += (time_ - from) / v;
    } else {
      consumed = step;  // a still clip takes the whole step
    }
    // Events exactly at the start or the end of the clip fire once.
    const bool fromStart = atStart_ != 0 && from == start;
    float e0 = from;
    float e1 = time_;
    const float widen = backward ? -0.0001f : 0.0001f;
    if (fromStart) e0 -= widen;
    if (ended != 0) e1 += widen;
    if (v != 0.0f || fromStart) FireClipEvents(e0, e1, context);
    atStart_ = 0;
    if (motion != nullptr) {
      if (clip_->triple != nullptr) {
        const float length = clip_->out - clip_->in;
        const float part = length != 0.0f ? std::fabs(time_ - from) / length : 0.0f;
        AddScaled(motion->translation, clip_->triple->v[0], part);
        AddScaled(motion->rotation, clip_->triple->v[1], part);
        motion->scale = Vector3(clip_->triple->v[2].x * part, clip_->triple->v[2].y * part,
                                clip_->triple->v[2].z * part);
      } else {
        AddRootMotion(*motion, from, time_);
      }
    }
  }
  float remaining = step - consumed;
  if (remaining < 0.001f) remaining = 0.0f;
  dt = remaining;
  PositionReelState(time_);
  // While the root's flag channel is on, streamed channels hold their frame.
  if (reel_) pos_.step = reel_->IsFlagOn(0, time_, &pos_) ? 1 : 0;
  return ended;
}

// ---- Sequences ----

void AnimLayerPlayer::PlayStep(const AnimStep* step, const AnimBlend* blend, void* context) {
  step_ = step;
  if (step != nullptr && step->clip != nullptr) PlayClip(step->clip, blend != nullptr ? blend : step->blend, context);
}

void AnimLayerPlayer::PlaySequence(const AnimSequence* sequence, const AnimBlend* blend, void* context) {
  if (clip_ != nullptr && sequence_ != nullptr) {
    FireFlaggedEvents(sequence_->events, sequenceTime_, Direction(clip_), context);
  }
  sequence_ = sequence;
  sequenceTime_ = 0.0f;
  sequenceDone_ = 0;
  step_ = nullptr;
  if (sequence != nullptr) PlayStep(sequence->steps, blend, context);
}

int32_t AnimLayerPlayer::AdvanceSequence(float& dt, BoneTransform* motion, void* context) {
  const float before = dt;
  const int32_t ended = Advance(dt, motion, context);
  const float t0 = sequenceTime_;
  sequenceTime_ += before - dt;
  if (sequence_ != nullptr) FireEvents(sequence_->events, t0, sequenceTime_, context);
  if (doomed_ != 0 || ended == 0) return kRunning;
  if (IsAtTerminator()) return kSequenceEnded;
  const AnimStep* next = step_ + 1;
  if (sequence_->stepsEnd != nullptr && next >= sequence_->stepsEnd) {
    // A run that the class data does not terminate ends at its last step.
    sequenceDone_ = 1;
    return kSequenceEnded;
  }
  if (next->clip == nullptr) {
    step_ = next;
    return kSequenceEnded;
  }
  PlayStep(next, nullptr, context);
  return kNewStep;
}

}  // namespace vrk
