#include "vrkSound/Sound.h"

#include <cmath>
#include <cstring>

#include "foundation/Alloc.h"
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

void SoundGroup::OnParamChanged(int32_t kind, const SoundParams& parent) {
  const SoundParams& own = GetParams();
  const bool all = kind == kSoundParamParent;
  if (all || kind == kSoundParamVolume) combined_.volume = muted_ ? 0.0f : parent.volume * own.volume;
  if (all || kind == kSoundParamPitch) combined_.pitch = parent.pitch + own.pitch;
  if (all || kind == kSoundParamPan) combined_.pan = Clamp(parent.pan + own.pan, -1.0f, 1.0f, -1.0f);
  if (all || kind == kSoundParamPosition) {
    combined_.position = Vector4(parent.position.x + own.position.x, parent.position.y + own.position.y,
                                 parent.position.z + own.position.z, parent.position.w);
  }
  if (all || kind == kSoundParamMaxDistance) combined_.maxDistance = parent.maxDistance + own.maxDistance;
  // The reverb is not combined: a group hands on 1.0.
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

// ---- SoundInst ----

SoundInst* SoundInst::s_first = nullptr;
uint32_t SoundInst::s_count = 0;

SoundInst::~SoundInst() { Unlink(); }

void SoundInst::Play() {
  if (!IsPlaying()) {
    Release();
    return;
  }
  if (handedOver_) return;
  handedOver_ = 1;
  previousActive_ = nullptr;
  nextActive_ = s_first;
  if (s_first) s_first->previousActive_ = this;
  s_first = this;
  ++s_count;
}

void SoundInst::Unlink() {
  if (!handedOver_) return;
  if (previousActive_) previousActive_->nextActive_ = nextActive_;
  else s_first = nextActive_;
  if (nextActive_) nextActive_->previousActive_ = previousActive_;
  nextActive_ = nullptr;
  previousActive_ = nullptr;
  handedOver_ = 0;
  --s_count;
}

// ---- Sound ----

Sound::Sound(const Symbol& name) : name_(name), group_("sfx") {}

Sound::Sound(const Symbol& name, const Symbol& group) : name_(name), group_(group) {}

Sound::~Sound() = default;

Sound* Sound::FromDefinition(RefObject* definition) { return dynamic_cast<Sound*>(definition); }

SoundGroup* Sound::ResolveGroup(SoundGroup* parent) const {
  if (parent != nullptr) return parent;
  if (group_.GetIndex() == 0) return nullptr;
  SoundManager* manager = GetSoundManager();
  return manager ? manager->GetSound(group_) : nullptr;
}

SoundInst* Sound::CreateInstance(SoundGroup* parent) {
  SoundGroup* group = ResolveGroup(parent);
  if (group == nullptr) return nullptr;
  SoundInst* instance = NewInstance();
  if (instance == nullptr) return nullptr;
  SoundNode::Attach(group, instance);
  return instance;
}

SoundInst* Sound::StartAndHandOver(SoundInst* instance, bool paused) {
  instance->Start();
  if (paused) return instance;
  // An instance that plays nothing is released by its hand-over: the caller
  // gets null rather than a dead pointer.
  if (!instance->IsPlaying()) {
    instance->Release();
    return nullptr;
  }
  instance->Play();
  return instance;
}

SoundInst* Sound::Play(SoundGroup* parent, bool paused, float volume) {
  SoundInst* instance = CreateInstance(parent);
  if (instance == nullptr) return nullptr;
  instance->SetVolume(volume);
  return StartAndHandOver(instance, paused);
}

SoundInst* Sound::PlayAt(const Vector4& position, SoundGroup* parent, bool paused, float volume) {
  SoundInst* instance = CreateInstance(parent);
  if (instance == nullptr) return nullptr;
  instance->SetPosition(position);
  if (volume < 1.0f) instance->SetVolume(volume);
  return StartAndHandOver(instance, paused);
}

SoundInst* DummySound::NewInstance() { return new DummySoundInst(this); }

}  // namespace vrk
