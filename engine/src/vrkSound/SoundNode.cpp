#include "vrkSound/SoundNode.h"

#include <cmath>

#include "foundation/Alloc.h"
#include "vrkSound/MusicBank.h"
#include "vrkSound/SoundEmitter.h"
#include "vrkSound/SoundManager.h"

namespace vrk {
namespace {

float Clamp(float v, float lo, float hi, float nanValue) {
  if (std::isnan(v)) return nanValue;
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

const SoundParams& SoundParams::Default() {
  static const SoundParams defaults{};
  return defaults;
}

// ---- SoundNode ----

void* SoundNode::operator new(size_t size, const MemCategory& category) noexcept {
  Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), category);
}

void SoundNode::operator delete(void* p) noexcept {
  if (p) Alloc::s_defAllocator->Free(p);
}

SoundNode::~SoundNode() {
  if (SoundEmitter* emitter = GetSoundEmitter()) emitter->ForgetNode(this);
  if (SoundGroup* parent = parent_.get()) Detach(parent, this);
  HandleData::ObjectDied(handle_);
}

void SoundNode::SetVolume(float v) {
  params_.volume = Clamp(v, 0.0f, 1.0f, 0.0f);
  Notify(kSoundParamVolume);
}

void SoundNode::SetPitch(float semitones) {
  params_.pitch = semitones;
  Notify(kSoundParamPitch);
}

void SoundNode::SetPan(float p) {
  params_.pan = Clamp(p, -1.0f, 1.0f, -1.0f);
  Notify(kSoundParamPan);
}

void SoundNode::SetPosition(const Vector4& position) {
  params_.position = position;
  positioned_ = 1;
  Notify(kSoundParamPosition);
}

void SoundNode::SetMaxDistance(float d) {
  params_.maxDistance = d;
  Notify(kSoundParamMaxDistance);
}

void SoundNode::SetReverb(float r) {
  params_.reverb = Clamp(r, 0.0f, 1.0f, 0.0f);
  Notify(kSoundParamReverb);
}

const SoundParams& SoundNode::GetParentParams() const {
  const SoundGroup* parent = parent_.get();
  return parent ? parent->GetCombined() : SoundParams::Default();
}

void SoundNode::Attach(SoundGroup* group, SoundNode* child) {
  if (group == nullptr || child == nullptr) return;
  if (child->parent_.get() != group) {
    if (SoundGroup* old = child->parent_.get()) Detach(old, child);
    child->previous_ = nullptr;
    child->next_ = group->firstChild_.get();
    if (SoundNode* head = group->firstChild_.get()) head->previous_ = child;
    group->firstChild_ = child;
    child->parent_ = group;
  }
  child->OnParamChanged(kSoundParamParent, group->GetCombined());
}

void SoundNode::Detach(SoundGroup* group, SoundNode* child) {
  if (group == nullptr || child == nullptr || child->parent_.get() != group) return;
  SoundNode* previous = child->previous_.get();
  SoundNode* next = child->next_.get();
  if (previous) previous->next_ = next;
  else group->firstChild_ = next;
  if (next) next->previous_ = previous;
  child->previous_ = nullptr;
  child->next_ = nullptr;
  child->parent_ = nullptr;
}

bool SoundNode::IsWithin(const SoundGroup* group, const SoundNode* node) {
  for (; node != nullptr; node = node->parent_.get()) {
    if (node == group) return true;
  }
  return false;
}

// ---- SoundGroup ----

SoundGroup::SoundGroup(const Symbol& name) : name_(name) {}

SoundGroup::~SoundGroup() {
  while (SoundNode* child = firstChild_.get()) Detach(this, child);
}

float SoundGroup::CombinedVolume(const SoundParams& parent) const {
  return muted_ ? 0.0f : parent.volume * GetParams().volume;
}

void SoundGroup::OnParamChanged(int32_t kind, const SoundParams& parent) {
  const SoundParams& own = GetParams();
  const bool all = kind == kSoundParamParent;
  if (all || kind == kSoundParamVolume) combined_.volume = CombinedVolume(parent);
  if (all || kind == kSoundParamPitch) combined_.pitch = parent.pitch + own.pitch;
  if (all || kind == kSoundParamPan) combined_.pan = Clamp(parent.pan + own.pan, -1.0f, 1.0f, -1.0f);
  if (all || kind == kSoundParamPosition) {
    combined_.position = Vector4(parent.position.x + own.position.x, parent.position.y + own.position.y,
                                 parent.position.z + own.position.z, parent.position.w);
  }
  if (all || kind == kSoundParamMaxDistance) combined_.maxDistance = parent.maxDistance + own.maxDistance;
  // The reverb is not combined: a group hands on 1.0. A child may leave the
  // group while it hears the change, so the walk reads the successor first.
  for (SoundNode* child = firstChild_.get(); child != nullptr;) {
    SoundNode* next = child->GetNextSibling();
    child->OnParamChanged(kind, combined_);
    child = next;
  }
}

void SoundGroup::SetMute(bool muted) {
  const uint8_t value = muted ? 1 : 0;
  if (value == muted_) return;
  muted_ = value;
  Notify(kSoundParamVolume);
}

void SoundGroup::SetPaused(bool paused) {
  StorePaused(paused);
  if (SoundManager* manager = GetSoundManager()) manager->PauseGroup(name_, paused);
}

bool SoundGroup::AddVoice() {
  if (voiceCount_ >= voiceLimit_) return false;
  ++voiceCount_;
  SoundGroup* parent = GetParent();
  if (parent != nullptr && !parent->AddVoice()) {
    --voiceCount_;
    return false;
  }
  return true;
}

bool SoundGroup::RemoveVoice() {
  for (SoundGroup* group = this; group != nullptr; group = group->GetParent()) {
    if (group->voiceCount_ == 0) return false;
    --group->voiceCount_;
  }
  return true;
}

// ---- MusicVolumeGroup ----

void MusicVolumeGroup::OnParamChanged(int32_t kind, const SoundParams& parent) {
  if (kind == kSoundParamParent || kind == kSoundParamVolume) SetMusicVolume(CombinedVolume(parent));
  SoundGroup::OnParamChanged(kind, parent);
}

}  // namespace vrk
