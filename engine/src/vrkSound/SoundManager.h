// The sound manager, the sound system's singleton and front door: the
// resource type "sound" (chunk files deliver sound definitions to it), the
// registry of sound types, the map of sound assets by name, the groups of
// the sound tree by path, the listeners, the music variables and banks and
// the global sound emitter. Its Update, once a frame, drives everything in
// the sound system that depends on time, in a fixed order.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "foundation/Timer.h"
#include "foundation/WeakRef.h"
#include "platform/ResourceType.h"

namespace vrk {

class KeywordSet;
class Sound;
class SoundEmitter;
class SoundGroup;
class SoundInst;
class SoundListener;
class SoundOcclusionQuery;
class SoundType;

class SoundManager : public ResourceType {
 public:
  static constexpr MemCategory kCategory = kMemVrkSound;
  static constexpr int32_t kMusicVariableCount = 256;
  static constexpr uint32_t kStreamChannels = 48;
  static constexpr uint32_t kMaxStreams = 4;
  // The instance pass visits count / kUpdateShare instances a frame, and
  // never fewer than kMinUpdates.
  static constexpr uint32_t kUpdateShare = 10;
  static constexpr uint32_t kMinUpdates = 15;
  // The reverb volume reaches its target in 0.75 s from any start.
  static constexpr float kReverbRampRate = 1.3333334f;

  enum StandardGroup : int32_t { kGroupMain, kGroupSfx, kGroupVo, kGroupMenu, kGroupMusic, kStandardGroupCount };

  // Makes the path query that instances with cell-distance culling use.
  using OcclusionFactory = SoundOcclusionQuery* (*)(float);

  // The seconds of the sound clock; it outlives the manager.
  static float s_time;

  // Creates the manager (the global one), its sound types and its standard
  // groups. streamCap, when 0 or more, lowers the option "MaxAudioStreams".
  static void Startup(OcclusionFactory occlusion, int32_t streamCap);
  // Stops everything, deletes the groups and the manager.
  static void Shutdown();

  SoundManager(OcclusionFactory occlusion, int32_t streamCap);
  // Stops everything with flush and releases what the manager holds.
  ~SoundManager() override;
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

  // The name of a standard group ("main", "sfx", "vo", "menu", "music").
  static Symbol StandardGroupName(int32_t which);

  // Registers the sound types and builds the standard groups.
  void InitTypesAndGroups();

  // ---- Sound assets ----
  // The sound of that name, or null.
  Sound* FindSound(const Symbol& name) const;
  // Enters a sound under its name (replacing the entry of that name) /
  // erases the entry that holds it. Sounds do it themselves.
  void AddSound(Sound* sound);
  void RemoveSound(Sound* sound);
  // Enters type under its name, holding a reference (the one it replaces
  // loses its reference).
  void RegisterType(SoundType* type);
  // The type registered under the lower-cased name, or null.
  SoundType* FindType(const Symbol& typeName) const;
  // A new sound of the definition's "type", loaded from the definition; null
  // for the null name, an unknown type or a failed load.
  Sound* CreateSound(const Symbol& name, const KeywordSet& definition);
  // The resource type's read: the sound of that name when there is one,
  // else one made from the keyword record in the chunk (null when the record
  // cannot be read or makes no sound).
  RefObject* Read(ResourceInput& input, const Symbol& name) override;

  // The definition of that name, or null: one entered with SetDefinition,
  // else the sound of that name. While the sound system is off the
  // definition "Dummy" is looked up instead.
  static RefObject* FindDefinition(SoundManager* manager, const Symbol& name);
  // Enters a definition under name, holding a counted reference (replacing
  // one entered before under that name); null removes the entry.
  void SetDefinition(const Symbol& name, RefObject* definition);
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }

  // ---- The sound tree ----
  // The group of that full path; a missing one is created and linked under
  // its '/' prefix (creating the prefixes too). Null only for the null name.
  SoundGroup* GetSound(const Symbol& path);
  // The group of components 0..n-1 joined with '/'; when it has no parent
  // and n >= 2, it is linked under the group of the first n-1 components.
  SoundGroup* GetSoundByPath(const char* const* components, int32_t n);
  // The same for a '/' path split into its components.
  SoundGroup* GetSoundByPath(const Symbol& path);
  // The group of that path when it exists, else null; creates nothing.
  SoundGroup* FindGroup(const Symbol& path) const;
  // Sets the group's pause switch, tells every type, and pauses or resumes
  // every active instance below it. A nested call while one runs does
  // nothing.
  void PauseGroup(const Symbol& groupName, bool paused);

  // ---- Per frame ----
  // One frame's step with the time since the previous call (0 the first
  // time).
  void Update();
  // One frame's step of dt seconds: envelopes, ramps, the reverb ramp, the
  // sound clock, the types, a bounded share of the active instances, then
  // the driver.
  void Advance(float dt);
  // ---- the active list, for callers that walk it while they change it ----
  // Appends a weak handle of every instance of the active list, in list
  // order: an instance that a step of the caller's walk destroys reads null.
  void CopyActiveInstances(Array<WeakRef>& out) const;
  // ---- end of the active list ----
  // Releases every playing active instance, stops every type and runs one
  // Update; with flush, waits until the driver has sent everything.
  void StopAll(bool flush);
  // --- movie playback
  // Gives the sound hardware up before a movie: the streams stopped (their
  // rings are IOP memory the movie takes), every other playing voice held,
  // the SPU2 initialised again and the stream buffers freed.
  // InitStreamBuffers initialises the SPU2 and the stream buffers again;
  // after a release it keys the held voices on again, so the level's sound
  // (music, effects, volumes, routing) goes on as it was, and the time in
  // between does not count for it.
  void ReleaseHardware();
  void InitStreamBuffers();
  // --- end of movie playback
  // Releases every playing instance, then deletes every group (their
  // children survive without a parent).
  void Clear();

  // ---- Mix settings ----
  // The reverb level ramps to v (clamped to 0..1, NaN gives 0) in 0.75 s.
  void SetReverbVolume(float v);
  float GetReverbTarget() const { return reverbTarget_; }
  float GetReverbVolume() const { return reverbCurrent_; }
  // The reverb depth last handed to the driver (current x 32767).
  int32_t GetReverbDepth() const { return reverbDepth_; }
  void SetSurround(bool on) { surround_ = on ? 1 : 0; }
  bool IsSurround() const { return surround_ != 0; }
  uint32_t GetMaxAudioStreams() const { return maxAudioStreams_; }
  bool AreStrStreamsDisabled() const { return disableStrStreams_ != 0; }
  bool AreSoundEffectsDisabled() const { return disableSoundEffects_ != 0; }
  OcclusionFactory GetOcclusionFactory() const { return occlusion_; }
  // The instance playing on a stream channel (0..47), or null.
  SoundInst* GetStreamChannel(uint32_t channel) const;
  void SetStreamChannel(uint32_t channel, SoundInst* instance);

  // The music variables: 256 bytes shared between the music and the game.
  // An index outside 0..255 is ignored (reads give 0).
  void SetMusicVariable(int32_t index, uint8_t value);
  uint8_t GetMusicVariable(int32_t index) const;
  void SetMusicState(int32_t state) { musicState_ = state; }
  int32_t GetMusicState() const { return musicState_; }


  // Listeners register themselves, newest first; GetListener gives the one
  // listener when exactly one is registered, else null.
  void AddListener(SoundListener* listener);
  void RemoveListener(SoundListener* listener);
  SoundListener* GetListener() const;

  // The global sound emitter (the mix's parameter table).
  SoundEmitter* GetEmitter() const { return emitter_; }

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  // A cycle timer that yields the seconds since its previous lap (0 on the
  // first).
  struct StepTimer {
    bool running = false;
    uint64_t accumulated = 0;
    Timer timer;
    float Lap();
    void Stop();
  };

  // Walks at most the frame's share of the active list from where the
  // previous pass stopped.
  void UpdateInstances();
  void StepReverb(float dt);
  // Releases every playing instance of the active list.
  void ReleasePlaying();

  // The frame's step, reverb depth and flush, sent through the driver link
  // when the program has started it.
  void DriverStep(float dt);
  void DriverSetReverbDepth(int32_t depth);
  void DriverFlush();

  Symbol standardNames_[kStandardGroupCount];
  uint8_t disableStrStreams_ = 0;
  uint8_t disableSoundEffects_ = 0;
  uint8_t surround_ = 0;
  bool pauseGuard_ = false;
  bool enabled_ = true;
  // Each type holds one reference of the manager's.
  Map<Symbol, SoundType*, SymbolIndexLess> types_{kCategory};
  Map<Symbol, Sound*, SymbolIndexLess> sounds_{kMemSound};
  Map<Symbol, RefPtr<RefObject>, SymbolIndexLess> definitions_{kCategory};
  Map<Symbol, SoundGroup*, SymbolIndexLess> groups_{kCategory};
  uint32_t maxAudioStreams_ = kMaxStreams;
  List<SoundListener*> listeners_{kCategory};
  OcclusionFactory occlusion_;
  SoundInst* streamChannels_[kStreamChannels] = {};
  SoundEmitter* emitter_ = nullptr;
  int32_t musicState_ = 0;
  float reverbCurrent_ = 0.0f;
  float reverbStart_ = 0.0f;
  float reverbTarget_ = 0.0f;
  float reverbElapsed_ = 0.0f;
  int32_t reverbDepth_ = 0;
  StepTimer updateTimer_;
  StepTimer driverTimer_;
  bool hardwareHeld_ = false;  // ReleaseHardware held the voices for InitStreamBuffers
};

// The global sound manager (null before start-up and after shutdown).
SoundManager* GetSoundManager();
// SoundManager::Startup without occlusion, with the stream cap given.
void CreateSoundManager(int32_t streamCap = -1);
void DestroySoundManager();

// The error report of the sound subsystem: printf-style, handed to
// vrk::ReportError.
void SoundReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Installs the tune-data lookup of sound definitions.
void InstallSoundTuneLookups();

}  // namespace vrk
