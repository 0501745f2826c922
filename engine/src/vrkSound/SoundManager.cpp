#include "vrkSound/SoundManager.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/Alloc.h"
#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/KeywordSet.h"
#include "foundation/String.h"
#include "platform/TuneData.h"
#include "vrkSound/MusicSequencer.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundEmitter.h"
#include "vrkSound/SoundTypes.h"
#include "vrkSound/ps2/SoundDriverLink.h"
#include "vrkSound/ps2/Spu2CommandQueue.h"
#include "vrkSound/ps2/StreamBufAllocator.h"
#include "vrkSound/ps2/StreamFile.h"
#include "vrkSound/ps2/Streams.h"
#include "vrkSound/ps2/Voices.h"

namespace vrk {
namespace {

SoundManager* g_soundManager = nullptr;

constexpr const char* kStandardGroupNames[SoundManager::kStandardGroupCount] = {"main", "sfx", "vo", "menu",
                                                                                 "music"};

void ResolveSound(const Symbol& name, RefPtr<RefObject>& out) {
  out = SoundManager::FindDefinition(g_soundManager, name);
}

int32_t IntOption(const char* name, int32_t def) {
  const CommandLine* options = CommandLine::s_instance;
  return options ? options->GetInt(Symbol(name), def) : def;
}

// Links the groups of a chain (shortest path first): each parentless group
// goes under the one before it. The last is the result.
SoundGroup* LinkChain(SoundManager& manager, const List<Symbol>& paths) {
  SoundGroup* previous = nullptr;
  for (const Symbol& path : paths) {
    SoundGroup* group = manager.GetSound(path);
    if (previous != nullptr && group->GetParent() == nullptr) SoundNode::Attach(previous, group);
    previous = group;
  }
  return previous;
}

}  // namespace

float SoundManager::s_time = 0.0f;

void* SoundManager::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void SoundManager::operator delete(void* p) noexcept {
  if (p) Alloc::s_defAllocator->Free(p);
}

Symbol SoundManager::StandardGroupName(int32_t which) {
  if (which < 0 || which >= kStandardGroupCount) return Symbol();
  return Symbol(kStandardGroupNames[which]);
}

// ---- Start-up and shutdown ----

void SoundManager::Startup(OcclusionFactory occlusion, int32_t streamCap) {
  if (g_soundManager != nullptr) return;
  g_soundManager = new SoundManager(occlusion, streamCap);
  if (g_soundManager != nullptr) g_soundManager->InitTypesAndGroups();
}

void SoundManager::Shutdown() {
  SoundManager* manager = g_soundManager;
  if (manager == nullptr) return;
  manager->StopAll(true);
  manager->Clear();
  g_soundManager = nullptr;
  delete manager;
}

SoundManager::SoundManager(OcclusionFactory occlusion, int32_t streamCap)
    : ResourceType("sound"), occlusion_(occlusion) {
  for (int32_t i = 0; i < kStandardGroupCount; ++i) standardNames_[i] = StandardGroupName(i);
  // The stream cap lowers the option; negative caps are compared unsigned,
  // so they never do. More than the stream records is the most there are.
  uint32_t streams = static_cast<uint32_t>(IntOption("MaxAudioStreams", static_cast<int32_t>(kMaxStreams)));
  if (static_cast<uint32_t>(streamCap) < streams) streams = static_cast<uint32_t>(streamCap);
  maxAudioStreams_ = streams > kMaxStreams ? kMaxStreams : streams;
  disableStrStreams_ = IntOption("DisableStrStreams", 0) != 0 ? 1 : 0;
  disableSoundEffects_ = IntOption("DisableSoundEffects", 0) != 0 ? 1 : 0;
  emitter_ = new SoundEmitter();
  // --- streams
  SND_StartStreams(static_cast<int32_t>(maxAudioStreams_));
  // --- end of streams
}

SoundManager::~SoundManager() {
  updateTimer_.Stop();
  driverTimer_.Stop();
  delete emitter_;
  emitter_ = nullptr;
  StopAll(true);
  // --- streams
  SND_StopStreams();
  // --- end of streams
  DestroySoundResourceTypes();
  Clear();
  while (!types_.empty()) {
    SoundType* type = types_.begin()->second;
    types_.erase(types_.begin());
    type->Release();
  }
}

void SoundManager::InitTypesAndGroups() {
  RegisterSoundTypes(*this);
  SoundGroup* main = GetSound(standardNames_[kGroupMain]);
  for (int32_t i = kGroupSfx; i < kStandardGroupCount; ++i) SoundNode::Attach(main, GetSound(standardNames_[i]));
  SoundGroup* midi = GetSound(Symbol("music/midi"));
  SoundNode::Attach(GetSound(standardNames_[kGroupMusic]), midi);
  const Symbol localName("music/midi/local");
  if (FindGroup(localName) == nullptr) {
    auto* local = new MusicVolumeGroup(localName);
    if (local != nullptr) {
      groups_[localName] = local;
      SoundNode::Attach(midi, local);
    }
  }
}

// ---- Sound assets and types ----

Sound* SoundManager::FindSound(const Symbol& name) const {
  if (name.GetIndex() == 0) return nullptr;
  auto it = sounds_.find(name);
  return it == sounds_.end() ? nullptr : it->second;
}

void SoundManager::AddSound(Sound* sound) {
  if (sound != nullptr) sounds_[sound->GetName()] = sound;
}

void SoundManager::RemoveSound(Sound* sound) {
  for (auto it = sounds_.begin(); it != sounds_.end(); ++it) {
    if (it->second == sound) {
      sounds_.erase(it);
      return;
    }
  }
}

void SoundManager::RegisterType(SoundType* type) {
  if (type == nullptr) return;
  type->AddRef();
  SoundType*& entry = types_[type->GetTypeName()];
  SoundType* replaced = entry;
  entry = type;
  if (replaced != nullptr) replaced->Release();
}

SoundType* SoundManager::FindType(const Symbol& typeName) const {
  if (typeName.GetIndex() == 0) return nullptr;
  String lower(typeName);
  lower.MakeLower();
  auto it = types_.find(Symbol(lower));
  return it == types_.end() ? nullptr : it->second;
}

Sound* SoundManager::CreateSound(const Symbol& name, const KeywordSet& definition) {
  if (name.GetIndex() == 0) return nullptr;
  Symbol typeName;
  if (!definition.GetSymbol(Symbol("type"), typeName, 0)) return nullptr;
  SoundType* type = FindType(typeName);
  if (type == nullptr) return nullptr;
  Sound* sound = type->CreateSound(name);
  if (sound == nullptr) return nullptr;
  if (!sound->Load(definition)) {
    RefObject::Delete(sound);
    return nullptr;
  }
  return sound;
}

RefObject* SoundManager::Read(ResourceInput& input, const Symbol& name) {
  if (Sound* existing = FindSound(name)) return existing;
  KeywordSet definition = KeywordSet::Create();
  if (!definition.Read(input)) return nullptr;
  return CreateSound(name, definition);
}

RefObject* SoundManager::FindDefinition(SoundManager* manager, const Symbol& name) {
  if (!manager) return nullptr;
  const Symbol key = manager->enabled_ ? name : Symbol("Dummy");
  auto it = manager->definitions_.find(key);
  if (it != manager->definitions_.end()) return it->second.Get();
  return manager->FindSound(key);
}

void SoundManager::SetDefinition(const Symbol& name, RefObject* definition) {
  if (definition) {
    definitions_[name] = definition;
  } else {
    definitions_.erase(name);
  }
}

// ---- The sound tree ----

SoundGroup* SoundManager::FindGroup(const Symbol& path) const {
  auto it = groups_.find(path);
  return it == groups_.end() ? nullptr : it->second;
}

SoundGroup* SoundManager::GetSound(const Symbol& path) {
  if (path.GetIndex() == 0) return nullptr;
  if (SoundGroup* found = FindGroup(path)) return found;
  // The missing groups from the path up to the first prefix that exists
  // (or the root), made from the top down, each under the one before. The
  // walk is iterative: a deep path cannot exhaust the stack.
  List<Symbol> missing{kCategory};
  missing.push_front(path);
  SoundGroup* parent = nullptr;
  for (String rest(path);;) {
    const int32_t slash = rest.ReverseFind('/');
    if (slash < 0) break;
    rest = String::SubString(rest, 0, static_cast<uint32_t>(slash));
    const Symbol prefix(rest);
    if ((parent = FindGroup(prefix)) != nullptr) break;
    missing.push_front(prefix);
  }
  SoundGroup* group = nullptr;
  for (const Symbol& name : missing) {
    group = new SoundGroup(name);
    if (group == nullptr) return parent;
    groups_[name] = group;
    if (parent != nullptr) SoundNode::Attach(parent, group);
    parent = group;
  }
  return group;
}

SoundGroup* SoundManager::GetSoundByPath(const char* const* components, int32_t n) {
  if (components == nullptr || n <= 0) return nullptr;
  // Group k is components 0..k joined; the chain is relinked from the
  // longest path down to the first group that has a parent.
  List<Symbol> chain{kCategory};
  String joined;
  List<Symbol> prefixes{kCategory};
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) joined += "/";
    joined += components[i] ? components[i] : "";
    prefixes.push_front(Symbol(joined));
  }
  for (const Symbol& prefix : prefixes) {
    chain.push_front(prefix);
    if (GetSound(prefix)->GetParent() != nullptr) break;
  }
  return LinkChain(*this, chain);
}

SoundGroup* SoundManager::GetSoundByPath(const Symbol& path) {
  if (path.GetIndex() == 0) return nullptr;
  List<Symbol> chain{kCategory};
  String rest(path);
  for (;;) {
    const Symbol prefix(rest);
    chain.push_front(prefix);
    if (GetSound(prefix)->GetParent() != nullptr) break;
    const int32_t slash = rest.ReverseFind('/');
    if (slash < 0) break;
    rest = String::SubString(rest, 0, static_cast<uint32_t>(slash));
  }
  return LinkChain(*this, chain);
}

void SoundManager::PauseGroup(const Symbol& groupName, bool paused) {
  if (pauseGuard_) return;
  SoundGroup* group = GetSound(groupName);
  if (group == nullptr) return;
  pauseGuard_ = true;
  group->SetPaused(paused);
  for (auto& entry : types_) entry.second->PauseGroup(paused, group);
  ActiveWalk walk;
  for (SoundInst* instance = SoundInst::GetFirstActive(); instance != nullptr; instance = SoundInst::s_next) {
    SoundInst::s_next = instance->GetNextActive();
    if (SoundNode::IsWithin(group, instance->GetParent()) && instance->IsPaused() != paused) {
      instance->Pause(paused);
    }
  }
  pauseGuard_ = false;
}

// ---- Per frame ----

float SoundManager::StepTimer::Lap() {
  const uint64_t cycles = timer.Lap();
  if (running) accumulated += cycles;
  const float seconds = CyclesToSeconds(accumulated);
  accumulated = 0;
  running = true;
  return seconds;
}

void SoundManager::StepTimer::Stop() {
  if (running) accumulated += timer.Lap();
  running = false;
}

void SoundManager::Update() { Advance(updateTimer_.Lap()); }

void SoundManager::Advance(float dt) {
  SoundEnvelope::StepAll(dt);
  SoundRamp::StepAll(dt);
  StepReverb(dt);
  s_time += dt;
  for (auto& entry : types_) entry.second->Update(dt);
  UpdateAudioFiles();  // streams
  UpdateInstances();
  MusicUpdate(dt);
  DriverStep(driverTimer_.Lap());
}

void SoundManager::StepReverb(float dt) {
  if (reverbCurrent_ == reverbTarget_) return;
  reverbElapsed_ += dt;
  const float t = reverbElapsed_ * kReverbRampRate;
  reverbCurrent_ = t >= 1.0f ? reverbTarget_ : reverbStart_ * (1.0f - t) + reverbTarget_ * t;
  reverbDepth_ = static_cast<int32_t>(reverbCurrent_ * 32767.0f);
  DriverSetReverbDepth(reverbDepth_);
}

void SoundManager::UpdateInstances() {
  uint32_t budget = SoundInst::GetActiveCount() / kUpdateShare;
  if (budget < kMinUpdates) budget = kMinUpdates;
  SoundInst* instance = SoundInst::s_next != nullptr ? SoundInst::s_next : SoundInst::GetFirstActive();
  for (uint32_t visited = 0; visited < budget && instance != nullptr; ++visited) {
    SoundInst::s_next = instance->GetNextActive();
    SoundInst::s_updating = instance;
    if ((instance->GetActiveFlags() & SoundInst::kWantsUpdate) != 0 && !instance->IsPaused()) {
      instance->Update(s_time - instance->GetLastUpdate());
      if (SoundInst::s_updating == nullptr) {
        // Destroyed during its own update: touch it no further.
        instance = SoundInst::s_next;
        continue;
      }
      instance->SetLastUpdate(s_time);
    }
    SoundInst::s_updating = nullptr;
    if ((instance->GetActiveFlags() & SoundInst::kPlaying) != 0 && !instance->IsPlaying()) instance->Release();
    instance = SoundInst::s_next;
  }
}

// ---- the active list ----
void SoundManager::CopyActiveInstances(Array<WeakRef>& out) const {
  for (SoundInst* instance = SoundInst::GetFirstActive(); instance != nullptr; instance = instance->GetNextActive()) {
    out.Add(WeakRef::To(instance, instance->HandleField()));
  }
}
// ---- end of the active list ----

void SoundManager::ReleasePlaying() {
  ActiveWalk walk;
  for (SoundInst* instance = SoundInst::GetFirstActive(); instance != nullptr; instance = SoundInst::s_next) {
    SoundInst::s_next = instance->GetNextActive();
    if ((instance->GetActiveFlags() & SoundInst::kPlaying) != 0) instance->Release();
  }
}

// --- movie playback
void SoundManager::ReleaseHardware() {
  // The streams' rings are the IOP memory the movie takes: they end. What
  // else plays (the music, effects, their volumes) is held over the SPU2's
  // reset and brought back by InitStreamBuffers.
  if (SoundType* streams = FindType(Symbol("strstream"))) streams->StopAll();
  Update();
  DriverFlush();
  if (SND_IsInitialised()) {
    SND_HoldVoices();
    hardwareHeld_ = true;
  }
  SND_InitSPU();
  StreamBufAllocator::CleanUp();  // streams
}

void SoundManager::InitStreamBuffers() {
  SND_InitSPU();
  StreamBufAllocator::Init(static_cast<int32_t>(maxAudioStreams_));  // streams
  if (!hardwareHeld_) return;
  hardwareHeld_ = false;
  SND_RestoreVoices();
  // The time the hardware was away does not count for what was held.
  updateTimer_.Lap();
  driverTimer_.Lap();
}
// --- end of movie playback

void SoundManager::StopAll(bool flush) {
  ReleasePlaying();
  for (auto& entry : types_) entry.second->StopAll();
  Update();
  if (flush) DriverFlush();
}

void SoundManager::Clear() {
  ReleasePlaying();
  while (!groups_.empty()) {
    SoundGroup* group = groups_.begin()->second;
    groups_.erase(groups_.begin());
    delete group;
  }
}

// ---- Mix settings ----

void SoundManager::SetReverbVolume(float v) {
  reverbTarget_ = std::isnan(v) || v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  reverbStart_ = reverbCurrent_;
  reverbElapsed_ = 0.0f;
}

SoundInst* SoundManager::GetStreamChannel(uint32_t channel) const {
  return channel < kStreamChannels ? streamChannels_[channel] : nullptr;
}

void SoundManager::SetStreamChannel(uint32_t channel, SoundInst* instance) {
  if (channel < kStreamChannels) streamChannels_[channel] = instance;
}

void SoundManager::SetMusicVariable(int32_t index, uint8_t value) {
  if (index < 0 || index >= kMusicVariableCount) return;
  MusicVariables()[index] = value;
}

uint8_t SoundManager::GetMusicVariable(int32_t index) const {
  return index < 0 || index >= kMusicVariableCount ? 0 : MusicVariables()[index];
}

void SoundManager::AddListener(SoundListener* listener) {
  if (listener) listeners_.push_front(listener);
}

void SoundManager::RemoveListener(SoundListener* listener) { listeners_.remove(listener); }

SoundListener* SoundManager::GetListener() const {
  return listeners_.size() == 1 ? listeners_.front() : nullptr;
}

// ---- The driver link ----
// The program loads the sound modules and starts the link (SND_LoadModules,
// SND_Init) before it makes the manager and shuts it after the manager is
// gone; a manager made without the link (tools, tests) drives nothing.

void SoundManager::DriverStep(float dt) {
  if (SND_IsInitialised()) SND_Update(dt);
}

void SoundManager::DriverSetReverbDepth(int32_t depth) {
  if (SND_IsInitialised()) SND_SetReverbDepth(1, depth);
}

void SoundManager::DriverFlush() {
  if (SND_IsInitialised()) SND_WaitMessagesSent();
}

// ---- Globals ----

SoundManager* GetSoundManager() { return g_soundManager; }

void CreateSoundManager(int32_t streamCap) { SoundManager::Startup(nullptr, streamCap); }

void DestroySoundManager() { SoundManager::Shutdown(); }

void SoundReportError(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Every report is one line: ended here when the text did not end itself.
  const size_t length = std::strlen(text);
  if (length > 0 && text[length - 1] == '\n') text[length - 1] = 0;
  ReportError("%s\n", text);
}

void InstallSoundTuneLookups() { SetTuneReferenceResolver(kTuneRefSound, ResolveSound); }

}  // namespace vrk
