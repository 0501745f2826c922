#include "vrkSound/StrStream.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "foundation/DebugOutput.h"
#include "foundation/KeywordSet.h"
#include "foundation/String.h"
#include "platform/ResourcePaths.h"
#include "platform/StreamManager.h"
#include "vrkSound/SoundManager.h"

namespace vrk {
namespace {

StrStreamType* g_strStreamType = nullptr;

// The stream file of a resource name: unchanged when an archive is mounted
// (its names are resource names), else the path of the stream file kind.
String StreamPath(const Symbol& name) {
  const StreamManager* streams = GetStreamManager();
  if (streams != nullptr && streams->GetArchive() != nullptr) return String(name.GetText());
  ResourcePaths* paths = GetResourcePaths();
  if (paths == nullptr) return String(name.GetText());
  return paths->ResolvePath(StrStream::kStreamFileKind, name.GetText());
}

// The same path with the folder that holds the file renamed to the
// platform's folder; empty when the path has no folder.
String PlatformPath(const String& path) {
  StringArray parts;
  SplitString(parts, path.CStr(), "/");
  if (parts.GetCount() < 2) return String();
  ResourcePaths* paths = GetResourcePaths();
  const Symbol platform = paths ? paths->GetSlotName(ResourcePaths::kThisPlatform) : Symbol("ps2");
  parts[parts.GetCount() - 2] = String(platform.GetText());
  String joined = JoinStrings(parts, 0, -1, '/');
  StringList::Clear(parts);
  return joined;
}

}  // namespace

// ---- StrStream ----

StrStream::StrStream(const Symbol& name) : Sound(name) {}

bool StrStream::Load(const KeywordSet& d) {
  keys_.Load(d, flags_, kDistanceCull, kCellDistance);
  int32_t count = 0;
  if (d.GetInt(Symbol("samplecount"), count, 0)) sampleCount_ = count;
  int8_t channels = 0;
  if (d.GetInt8(Symbol("channelcount"), channels, 0)) channelCount_ = static_cast<uint8_t>(channels);
  int32_t rate = 0;
  if (d.GetInt(Symbol("samplerate"), rate, 0)) sampleRate_ = rate;
  if (d.GetBool(Symbol("looping"))) flags_ |= kLooping;
  else flags_ &= ~kLooping;
  return Sound::Load(d);
}

const Symbol& StrStream::GetStreamName() const {
  return keys_.waveName.GetIndex() != 0 ? keys_.waveName : GetName();
}

SoundInst* StrStream::NewInstance() { return new StrStreamInst(this); }

// ---- StrStreamInst ----

StrStreamInst::StrStreamInst(StrStream* asset) : asset_(asset) {
  // As with sound effects the asset's volume is applied on top of the
  // instance's own (Apply2D), so it is not copied: it would count twice.
  // Streams play at their own rate, so the pitch is left alone too.
  SetPan(asset->GetPan());
  SetMaxDistance(asset->GetMaxDistance());
  SetReverb(asset->GetReverbSend());
  if ((asset->GetFlags() & StrStream::kCellDistance) != 0) flags_ |= kCellDistance;
}

StrStreamInst::~StrStreamInst() {
  if (s_updating == this) s_updating = nullptr;
  StrStreamInst::StopNow();
  DeleteRamp();
}

void StrStreamInst::Release() {
  StopNow();
  delete this;
}

bool StrStreamInst::Culls() const {
  return (asset_->GetFlags() & StrStream::kDistanceCull) != 0 && (flags_ & kNoDistanceCull) == 0;
}

uint8_t StrStreamInst::GetEffectivePriority() const {
  int32_t priority = asset_->GetPriority();
  if (!IsPositioned()) return static_cast<uint8_t>(priority);
  const float range = asset_->GetMaxDistance();
  if (!(range > 0.0f)) return static_cast<uint8_t>(priority);
  const ListenerData d = ComputeListenerData(GetParentParams());
  float distance = d.hasListener ? std::sqrt(d.distanceSquared) : 0.0f;
  // NaN positions count as the farthest.
  if (!(distance <= range)) distance = range;
  if (!(distance >= 0.0f)) distance = 0.0f;
  const int32_t penalty = static_cast<int32_t>(distance / range * 50.0f);
  if (penalty > 0) priority = std::max(priority - penalty, 0);
  return static_cast<uint8_t>(priority);
}

float StrStreamInst::GetPlayingLength() const {
  if (asset_->IsLooping()) return FLT_MAX;
  float rate = static_cast<float>(asset_->GetSampleRate());
  if ((flags_ & kOnChannel) != 0 && stream_ != nullptr) rate = SNDSTRM_GetSampleRate(stream_);
  // No rate: no length known, so none is claimed.
  if (!(rate > 0.0f)) return 0.0f;
  return static_cast<float>(asset_->GetSampleCount()) / rate;
}

bool StrStreamInst::IsPlaying() { return (flags_ & kInWaiting) != 0 || SNDSTRM_IsPlaying(stream_); }

bool StrStreamInst::IsReady() { return stream_ == nullptr || SNDSTRM_IsCued(stream_); }

bool StrStreamInst::CanStart() {
  const StrStreamType* type = StrStreamType::Get();
  return type != nullptr && type->HasRoom(GetEffectivePriority(), Channels());
}

void StrStreamInst::Pause(bool paused) {
  if (stream_ != nullptr) {
    if (paused) SNDSTRM_Pause(stream_);
    else SNDSTRM_Resume(stream_);
  }
  SoundInst::Pause(paused);
}

bool StrStreamInst::CreateStream() {
  const String path = StreamPath(asset_->GetStreamName());
  stream_ = SNDSTRM_CreateStream(path.CStr(), this, IsPositioned() ? 1 : 0, ChannelStartedCallBack,
                                 ChannelLostCallBack);
  if (stream_ != nullptr) return true;
  const String platformPath = PlatformPath(path);
  if (platformPath.IsEmpty()) return false;
  stream_ = SNDSTRM_CreateStream(platformPath.CStr(), this, IsPositioned() ? 1 : 0, ChannelStartedCallBack,
                                 ChannelLostCallBack);
  return stream_ != nullptr;
}

void StrStreamInst::Start() {
  const SoundManager* manager = GetSoundManager();
  if (manager != nullptr && manager->AreStrStreamsDisabled()) return;
  if ((flags_ & kStartFailed) != 0) return;
  StopNow();
  StrStreamType* type = StrStreamType::Get();
  const SoundParams& parent = GetParentParams();
  const bool roomy = type != nullptr && IsAudible(parent, Culls()) &&
                     type->MakeRoom(GetEffectivePriority(), Channels(), false) >= 0;
  if (!roomy) {
    if (asset_->IsLooping() && type != nullptr) type->lists_.Link(this, true);
    return;
  }
  SoundGroup* group = GetParent();
  if (group != nullptr && !group->AddVoice()) return;
  if (!CreateStream()) {
    ReportError("ERROR: stream %s could not be opened; not played\n", asset_->GetStreamName().GetText());
    flags_ |= kStartFailed;
    if (group != nullptr) group->RemoveVoice();
    return;
  }
  if (IsPositioned()) {
    flags_ |= k3D | kStartVolume;
    Update3D(parent);
  } else {
    flags_ = (flags_ & ~k3D) | kStartVolume;
    Apply2D(parent, false);
  }
  flags_ &= ~kStartVolume;
  SendReverb(parent);
  SNDSTRM_Play(stream_);
  if (group != nullptr && group->IsPaused()) SNDSTRM_Pause(stream_);
  type->lists_.Link(this, false);
}

void StrStreamInst::StopNow() {
  if (stream_ != nullptr && GetParent() != nullptr) GetParent()->RemoveVoice();
  flags_ |= kStopping;
  if (StrStreamType* type = StrStreamType::Get()) type->lists_.Unlink(this);
  // Freeing reports the lost channel (ChannelLostCallBack), which finds the
  // stopping flag and only tells OnChannelLost.
  StreamStruct* stream = stream_;
  stream_ = nullptr;
  SNDSTRM_FreeStream(stream);
  DeleteRamp();
  flags_ &= ~kStopping;
}

void StrStreamInst::DeleteRamp() {
  delete ramp_;
  ramp_ = nullptr;
}

void StrStreamInst::SetStreamGains(float left, float right, bool ramp) {
  lastLeft_ = left;
  lastRight_ = right;
  if (stream_ == nullptr) return;
  const float level = GetEnvelopeLevel();
  float l = SafeSoundGain(left * level);
  float r = SafeSoundGain(right * level);
  if (ramp && (flags_ & kStartVolume) == 0) {
    float nowLeft = 0.0f, nowRight = 0.0f;
    SNDSTRM_GetVolume(stream_, &nowLeft, &nowRight);
    if (std::fabs(nowLeft - l) > kRampStep || std::fabs(nowRight - r) > kRampStep) {
      if (ramp_ != nullptr) {
        if (rampLeft_ != l || rampRight_ != r) ramp_->Restart(nowLeft, l, nowRight, r);
      } else {
        ramp_ = new SoundRamp(this, nowLeft, l, nowRight, r, kRampSeconds);
      }
      rampLeft_ = l;
      rampRight_ = r;
    }
  }
  if (ramp_ != nullptr) {
    l = ramp_->GetA();
    r = ramp_->GetB();
  }
  SNDSTRM_SetVolume(stream_, static_cast<int>(l * 32767.0f), static_cast<int>(r * 32767.0f));
}

void StrStreamInst::Apply2D(const SoundParams& parent, bool ramp) {
  const Gains g = Gains2D(parent, asset_->GetVolume());
  SetStreamGains(g.left, g.right, ramp);
}

bool StrStreamInst::Update3D(const SoundParams& parent) {
  const Gains g = Gains3D(parent, asset_->GetVolume(), Culls());
  SetStreamGains(g.left, g.right, true);
  return g.culled;
}

void StrStreamInst::SendReverb(const SoundParams& parent) {
  if (stream_ == nullptr) return;
  const float level = parent.reverb * GetReverb() * 255.0f;
  SNDSTRM_SetReverb(stream_, level > 0.0f && level < 65536.0f ? static_cast<int>(level) : 0);
}

void StrStreamInst::OnParamChanged(int32_t kind, const SoundParams& parent) {
  if (IsPositioned() && (flags_ & k3D) == 0) ClearPosition();
  switch (kind) {
    case kSoundParamParent:
    case kSoundParamVolume:
    case kSoundParamPan:
      if (!IsPositioned() && stream_ != nullptr) Apply2D(parent, true);
      break;
    case kSoundParamReverb:
      SendReverb(parent);
      break;
    default:
      break;
  }
}

void StrStreamInst::ChannelStartedCallBack(StreamStruct* stream, int channel) {
  auto* instance = static_cast<StrStreamInst*>(SNDSTRM_GetOwner(stream));
  if (instance == nullptr) return;
  instance->flags_ |= kOnChannel;
  if (SoundManager* manager = GetSoundManager()) manager->SetStreamChannel(static_cast<uint32_t>(channel), instance);
  instance->OnChannelStarted();
}

void StrStreamInst::ChannelLostCallBack(int channel) {
  SoundManager* manager = GetSoundManager();
  auto* instance =
      static_cast<StrStreamInst*>(manager ? manager->GetStreamChannel(static_cast<uint32_t>(channel)) : nullptr);
  if (instance == nullptr) {
    ReportError("StrStreamInst::ChannelLostCallBack() StrStream not playing on channel %d!\n", channel);
    return;
  }
  instance->flags_ &= ~kOnChannel;
  manager->SetStreamChannel(static_cast<uint32_t>(channel), nullptr);
  if ((instance->flags_ & kStopping) == 0) instance->StopNow();
  instance->OnChannelLost();
}

// ---- StrStreamType ----

StrStreamType::StrStreamType() : SoundType(Symbol("strstream")) { g_strStreamType = this; }

StrStreamType::~StrStreamType() {
  StopAll();
  if (g_strStreamType == this) g_strStreamType = nullptr;
}

StrStreamType* StrStreamType::Get() { return g_strStreamType; }

uint32_t StrStreamType::Budget() const {
  const SoundManager* manager = GetSoundManager();
  return manager ? manager->GetMaxAudioStreams() : 0;
}

bool StrStreamType::HasRoom(uint8_t priority, uint32_t channels) const {
  uint32_t low = 0;
  uint32_t high = 0;
  for (const StrStreamInst* i = Playing().head; i != nullptr; i = i->next_) {
    if (i->GetEffectivePriority() < priority) {
      low += i->Channels();
      if (low >= channels) return true;
    } else {
      high += i->Channels();
    }
  }
  return high + channels <= Budget();
}

int32_t StrStreamType::MakeRoom(uint8_t priority, uint32_t channels, bool gentle) {
  const uint32_t budget = Budget();
  uint32_t high = 0;
  uint32_t low = 0;
  std::vector<std::pair<uint8_t, StrStreamInst*>> candidates;
  for (StrStreamInst* i = Playing().head; i != nullptr; i = i->next_) {
    const uint8_t p = i->GetEffectivePriority();
    if (p >= priority) {
      high += i->Channels();
    } else {
      low += i->Channels();
      candidates.emplace_back(p, i);
    }
  }
  // Streams of at least this priority may already use more than the budget
  // (it can be lowered): then there is no room at all.
  const uint32_t free = high < budget ? budget - high : 0;
  if (Playing().count < budget && free >= channels + low) return 0;
  if (free < channels || low == 0) return -1;
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  int32_t stopped = 0;
  for (const auto& [p, instance] : candidates) {
    low -= instance->Channels();
    if (gentle) instance->Stop();
    else instance->StopNow();
    ++stopped;
    if (free >= channels + low) break;
  }
  return stopped;
}

void StrStreamType::Update(float) {
  lists_.Walk(false, kPlayingVisits, [this](StrStreamInst* instance) {
    if (instance->ramp_ != nullptr && instance->ramp_->GetElapsed() > StrStreamInst::kRampSeconds)
      instance->DeleteRamp();
    if (!SNDSTRM_IsPlaying(instance->stream_)) {
      instance->StopNow();
      return;
    }
    if (!instance->IsPositioned()) return;
    if ((instance->flags_ & StrStreamInst::kCellDistance) != 0 && !instance->CountVisit()) return;
    if (!instance->Update3D(instance->GetParentParams())) return;
    instance->StopNow();
    if (instance->asset_->IsLooping()) lists_.Link(instance, true);
  });
  lists_.Walk(true, kWaitingVisits, [](StrStreamInst* instance) {
    if ((instance->flags_ & StrStreamInst::kCellDistance) != 0 && !instance->CountVisit()) return;
    if (instance->IsAudible(instance->GetParentParams(), instance->Culls())) instance->Start();
  });
}

}  // namespace vrk
