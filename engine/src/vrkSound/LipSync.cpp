#include "vrkSound/LipSync.h"

#include <cmath>
#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"

namespace vrk {
namespace {

LipSyncType* g_lipSyncType = nullptr;
LipStreamType* g_lipStreamType = nullptr;

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

Symbol Lower(const Symbol& name) {
  String text(name);
  text.MakeLower();
  return Symbol(text);
}

}  // namespace

// ---- LipSync ----

LipSync::LipSync(const Symbol& name) : name_(Lower(name)) {
  for (uint32_t i = 0; i < kIndexEntries; ++i) index_[i] = static_cast<uint8_t>(i);
}

LipSync::~LipSync() {
  if (LipSyncType* type = LipSyncType::Get()) type->Remove(this);
  FreeFrames();
}

void LipSync::FreeFrames() {
  if (frames_ != nullptr) Alloc::s_defAllocator->Free(frames_);
  frames_ = nullptr;
}

bool LipSync::Load(ResourceInput& input) {
  uint8_t header[kHeaderBytes];
  if (input.Read(header, kHeaderBytes) != kHeaderBytes) {
    ReportError("ERROR: lipsync %s: header cut short\n", name_.GetText());
    return false;
  }
  version_ = GetU32(header);
  frameSize_ = GetU32(header + 4);
  dataSize_ = GetU32(header + 8);
  const uint32_t rateBits = GetU32(header + 12);
  std::memcpy(&frameRate_, &rateBits, sizeof frameRate_);
  if (version_ > 1 || frameSize_ == 0) {
    ReportError("ERROR: lipsync %s: version %u, frame size %u; not loaded\n", name_.GetText(), version_, frameSize_);
    return false;
  }
  // The face divides by the rate: it must be a positive number.
  if (!(frameRate_ > 0.0f) || !std::isfinite(frameRate_)) {
    ReportError("ERROR: lipsync %s: frame rate %g; not loaded\n", name_.GetText(), static_cast<double>(frameRate_));
    return false;
  }
  if (version_ == 1 && input.Read(index_, kIndexEntries) != kIndexEntries) {
    ReportError("ERROR: lipsync %s: index table cut short\n", name_.GetText());
    return false;
  }
  // The size comes from the file: data the chunk does not hold are not
  // allocated for.
  if (dataSize_ > input.GetLimitRemaining()) {
    ReportError("ERROR: lipsync %s: %u bytes of frames, the chunk holds %u\n", name_.GetText(), dataSize_,
                input.GetLimitRemaining());
    return false;
  }
  Alloc::EnsureInit();
  frames_ = static_cast<uint8_t*>(Alloc::s_defAllocator->Alloc(dataSize_ == 0 ? 1 : dataSize_, kMemSound));
  if (frames_ == nullptr || input.Read(frames_, dataSize_) != dataSize_) {
    ReportError("ERROR: lipsync %s: frames cut short\n", name_.GetText());
    FreeFrames();
    return false;
  }
  frameCount_ = dataSize_ / frameSize_;
  return true;
}

float LipSync::GetDuration() const { return static_cast<float>(frameCount_) / frameRate_; }

// ---- LipSyncType ----

void* LipSyncType::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kMemSound);
}

void LipSyncType::operator delete(void* p) noexcept {
  if (p) Alloc::s_defAllocator->Free(p);
}

LipSyncType::LipSyncType() : ResourceType("lipsync") { g_lipSyncType = this; }

LipSyncType::~LipSyncType() {
  if (g_lipSyncType == this) g_lipSyncType = nullptr;
}

LipSyncType* LipSyncType::Get() { return g_lipSyncType; }

RefObject* LipSyncType::Read(ResourceInput& input, const Symbol& name) {
  if (LipSync* loaded = FindLipSync(name)) return loaded;
  LipSync* lipSync = new LipSync(name);
  if (lipSync == nullptr) return nullptr;
  if (!lipSync->Load(input)) {
    delete lipSync;
    return nullptr;
  }
  lipSyncs_[lipSync->GetName()] = lipSync;
  return lipSync;
}

LipSync* LipSyncType::FindLipSync(const Symbol& name) {
  if (name.GetIndex() == 0) return nullptr;
  auto it = lipSyncs_.find(Lower(name));
  return it == lipSyncs_.end() ? nullptr : it->second;
}

void LipSyncType::Remove(LipSync* lipSync) {
  auto it = lipSyncs_.find(lipSync->GetName());
  if (it != lipSyncs_.end() && it->second == lipSync) lipSyncs_.erase(it);
}

// ---- LipStream ----

bool LipStream::Load(const KeywordSet& definition) {
  if (!StrStream::Load(definition)) return false;
  LipSyncType* type = LipSyncType::Get();
  lipSync_ = type ? type->FindLipSync(GetWaveName()) : nullptr;
  return true;
}

float LipStream::GetLipDuration() const { return lipSync_ ? lipSync_->GetDuration() : 0.0f; }

SoundInst* LipStream::NewInstance() { return new LipStreamInst(this); }

// ---- LipStreamInst ----

LipStreamInst::LipStreamInst(LipStream* asset) : StrStreamInst(asset), lipStream_(asset) {}

LipStreamInst::~LipStreamInst() {
  LipStreamInst::StopNow();
  // Stopping reports the lost channel, which unregisters; an instance that
  // never got that far leaves the list here.
  if (registered_ != 0)
    if (LipStreamType* type = LipStreamType::Get()) type->Unregister(this);
}

void LipStreamInst::Start() {
  lipTime_ = 0.0f;
  StrStreamInst::Start();
}

void LipStreamInst::EndLip() {
  lipActive_ = 0;
  lipTime_ = lipStream_->GetLipDuration();
}

void LipStreamInst::StopNow() {
  StrStreamInst::StopNow();
  SetUpdating(false);
  if (lipActive_ != 0) EndLip();
  lipActive_ = 0;
}

bool LipStreamInst::IsPlaying() {
  if (StrStreamInst::IsPlaying() && lipTime_ <= GetPlayingLength() + kLateSeconds) return true;
  if (lipActive_ != 0) EndLip();
  return false;
}

void LipStreamInst::Update(float dt) {
  if (IsPaused()) return;
  lipTime_ += dt;
  if (!IsPlaying()) StopNow();
}

void LipStreamInst::OnChannelStarted() {
  StrStreamInst::OnChannelStarted();
  lipActive_ = 1;
  if (LipStreamType* type = LipStreamType::Get()) type->Register(this);
}

void LipStreamInst::OnChannelLost() {
  lipActive_ = 0;
  lipTime_ = lipStream_->GetLipDuration();
  if (LipStreamType* type = LipStreamType::Get()) type->Unregister(this);
}

// ---- LipStreamType ----

LipStreamType::LipStreamType() : SoundType(Symbol("lipstream")) { g_lipStreamType = this; }

LipStreamType::~LipStreamType() {
  for (LipStreamInst* instance : registered_) instance->registered_ = 0;
  registered_.clear();
  if (g_lipStreamType == this) g_lipStreamType = nullptr;
}

LipStreamType* LipStreamType::Get() { return g_lipStreamType; }

void LipStreamType::Register(LipStreamInst* instance) {
  if (instance->registered_ != 0) return;
  registered_.push_back(instance);
  instance->registered_ = 1;
}

void LipStreamType::Unregister(LipStreamInst* instance) {
  if (instance->registered_ == 0) return;
  registered_.remove(instance);
  instance->registered_ = 0;
}

void LipStreamType::Update(float dt) {
  // An update may stop the instance, which unregisters it: the successor is
  // read first.
  for (auto it = registered_.begin(); it != registered_.end();) {
    LipStreamInst* instance = *it;
    ++it;
    instance->Update(dt);
  }
}

}  // namespace vrk
