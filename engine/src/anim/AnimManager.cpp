#include "anim/AnimManager.h"

#include <algorithm>

#include "anim/AnimClass.h"
#include "anim/AnimReel.h"
#include "anim/AnimStream.h"
#include "foundation/String.h"
#include "foundation/Timer.h"
#include "platform/ResourcePaths.h"

namespace vrk {

int32_t AnimManager::s_timer = -1;

AnimManager::AnimManager(AnimFunctionRegistry* registry) {
  registry_ = registry != nullptr ? registry : new AnimFunctionRegistry();
  reelResource_ = new AnimReelResource(this);
  classResource_ = new AnimClassResource();
  BuildBlendCurves();
  slots_.Resize(kInitialSlots, console::Ptr32<AnimationInst>());
  if (TimerDisplay* display = TimerDisplay::Get()) s_timer = display->AddTimer(Symbol("Animation System"));
}

AnimManager::~AnimManager() {
  // Opened streams no longer keep themselves alive; their holders' counted
  // references may.
  for (auto& entry : streams_) {
    if (AnimStream* stream = entry.second.Get<AnimStream>()) stream->Abandon();
  }
  streams_.clear();
  // Reels that outlive the manager no longer reach it (Get is already null).
  for (AnimReel* reel : releases_) reel->FreeFrameCache();
  releases_.clear();
  slots_.Clear();
  delete classResource_;
  classResource_ = nullptr;
  delete reelResource_;
  reelResource_ = nullptr;
  delete registry_;
  registry_ = nullptr;
  FreeBlendCurves();
  s_timer = -1;
}

AnimManager* CreateAnimManager(AnimFunctionRegistry* registry) { return AnimManager::Create(registry); }

void DestroyAnimManager() { AnimManager::Destroy(); }

RefObject* AnimManager::GetDefault() {
  AnimManager* manager = Get();
  return manager != nullptr ? manager->LookupAnimReel(Symbol(kMissingReelName)) : nullptr;
}

void AnimManager::Step(float dt) {
  if (dt != 0.0f) {
    time_ += dt;
    for (auto it = streams_.begin(); it != streams_.end();) {
      if (AnimStream* stream = it->second.Get<AnimStream>()) {
        stream->Update(dt);
        ++it;
      } else {
        it = streams_.erase(it);
      }
    }
  }
  for (auto it = releases_.begin(); it != releases_.end();) {
    AnimReel* reel = *it;
    const uint16_t usage = reel->GetUsage();
    if ((usage & AnimReel::kUsersMask) != 0) {
      reel->SetUsage(usage & AnimReel::kUsersMask);
      it = releases_.erase(it);
    } else if ((usage & 0xE000u) > 0x7000u) {
      reel->FreeFrameCache();
      it = releases_.erase(it);
    } else {
      reel->SetUsage(static_cast<uint16_t>(usage + 0x2000u));
      ++it;
    }
  }
}

void AnimManager::FlushReleasedReels() {
  for (AnimReel* reel : releases_) {
    const uint16_t usage = reel->GetUsage();
    if ((usage & AnimReel::kUsersMask) != 0) {
      reel->SetUsage(usage & AnimReel::kUsersMask);
    } else {
      reel->FreeFrameCache();
    }
  }
  releases_.clear();
}

// ---- reels ----

void AnimManager::AddAnimReel(AnimReel* reel) {
  if (reel == nullptr || !reel->GetCellGroupName().IsEmpty() || reel->GetName().IsEmpty()) return;
  reels_[reel->GetName()] = reel;
}

void AnimManager::RemoveAnimReel(AnimReel* reel) {
  if (reel == nullptr || !reel->GetCellGroupName().IsEmpty() || reel->GetName().IsEmpty()) return;
  for (auto it = reels_.begin(); it != reels_.end(); ++it) {
    if (it->second == reel) {
      reels_.erase(it);
      return;
    }
  }
}

AnimReel* AnimManager::LookupAnimReel(const Symbol& name) const {
  auto it = reels_.find(name);
  return it != reels_.end() ? it->second : nullptr;
}

RefPtr<AnimReel> AnimManager::FindAnimReel(const Symbol& name) const { return LookupAnimReel(name); }

RefPtr<AnimReel> AnimManager::GetAnimReel(const Symbol& name) const {
  if (AnimReel* reel = LookupAnimReel(name)) return reel;
  return GetMissingAnimReel();
}

RefPtr<AnimReel> AnimManager::GetAnimReelByPath(const Symbol& name) const {
  String text(name);
  if (const ResourcePaths* paths = GetResourcePaths()) paths->NormalizeResourceName(text);
  String path;
  for (int32_t i = 0; i < text.Length(); ++i) path.Append(1, text[static_cast<uint32_t>(i)] == '.' ? '/' : text[static_cast<uint32_t>(i)]);
  return GetAnimReel(Symbol(path));
}

RefPtr<AnimReel> AnimManager::GetMissingAnimReel() const { return LookupAnimReel(Symbol(kMissingReelName)); }

// ---- animation classes ----

void AnimManager::AddAnimation(AnimClass* animation, const Symbol& name) { animations_[name] = animation; }

bool AnimManager::RemoveAnimation(AnimClass* animation) {
  for (auto it = animations_.begin(); it != animations_.end(); ++it) {
    if (it->second == animation) {
      animations_.erase(it);
      return true;
    }
  }
  return false;
}

AnimClass* AnimManager::GetAnimation(const Symbol& name) const {
  auto it = animations_.find(name);
  return it != animations_.end() ? it->second : nullptr;
}

Symbol AnimManager::GetAnimationName(const AnimClass* animation) const {
  for (const auto& entry : animations_) {
    if (entry.second == animation) return entry.first;
  }
  return Symbol();
}

// ---- streams ----

void AnimManager::AddAnimStream(const Symbol& name, AnimStream* stream) { streams_[name] = WeakRef(stream); }

RefPtr<AnimStream> AnimManager::OpenAnimStream(const Symbol& name, int32_t units) {
  const auto found = streams_.find(name);
  if (found != streams_.end()) {
    if (AnimStream* live = found->second.Get<AnimStream>()) {
      live->Open(name.GetText());
      return RefPtr<AnimStream>(live);
    }
  }
  RefPtr<AnimStream> stream(new (AnimStream::kCategory) AnimStream(name.GetText(), units));
  if (!stream) return nullptr;
  stream->KeepAlive();
  AddAnimStream(name, stream.Get());
  return stream;
}

void AnimManager::RemoveAnimStream(AnimStream* stream) {
  for (auto it = streams_.begin(); it != streams_.end(); ++it) {
    if (it->second.Get<AnimStream>() == stream) {
      streams_.erase(it);
      return;
    }
  }
}

// ---- functions ----

int32_t AnimManager::IndexOfFunction(const void* constFunction, int32_t kind) const {
  // A function's address carries no constness: drop it before the cast to
  // the function type.
  void* function = const_cast<void*>(constFunction);
  switch (kind) {
    case 0: return registry_->IndexOfActionFunction(reinterpret_cast<AnimActionFunction>(function));
    case 1: return registry_->IndexOfRecordFunction(reinterpret_cast<AnimRecordFunction>(function));
    case 2: return registry_->IndexOfEventFunction(reinterpret_cast<AnimEventFunction>(function));
    case 3: return registry_->IndexOfCondition(reinterpret_cast<AnimCondition>(function));
    case 4: return registry_->IndexOfDataMaker(reinterpret_cast<AnimDataMaker>(function));
    case 5: return registry_->IndexOfDataReader(reinterpret_cast<AnimDataReader>(function));
    default: return -1;
  }
}

// ---- instance slots ----

int32_t AnimManager::AddInstanceSlot(AnimationInst* instance) {
  const int32_t count = slots_.GetCount();
  for (int32_t i = 0; i < count; ++i) {
    if (!slots_.Data()[i]) {
      slots_.Data()[i] = instance;
      return i;
    }
  }
  if (!slots_.Resize(count + std::max(count / 2, 1), console::Ptr32<AnimationInst>())) return -1;
  slots_.Data()[count] = instance;
  return count;
}

void AnimManager::ClearInstanceSlot(int32_t slot) {
  if (slot >= 0 && slot < slots_.GetCount()) slots_.Data()[slot] = nullptr;
}

AnimationInst* AnimManager::GetInstanceSlot(int32_t slot) const {
  return slot >= 0 && slot < slots_.GetCount() ? slots_.Data()[slot].get() : nullptr;
}

// ---- release list ----

void AnimManager::QueueReelRelease(AnimReel* reel) { releases_.push_back(reel); }

void AnimManager::CancelReelRelease(AnimReel* reel) {
  if ((reel->GetUsage() & AnimReel::kQueued) == 0) return;
  auto it = std::find(releases_.begin(), releases_.end(), reel);
  if (it == releases_.end()) return;
  reel->FreeFrameCache();
  releases_.erase(it);
}

bool AnimManager::IsQueued(const AnimReel* reel) const {
  return std::find(releases_.begin(), releases_.end(), reel) != releases_.end();
}

}  // namespace vrk
