// The sound manager: the map of sound definitions by name (which tune data
// and scripts look sounds up in), the groups of the sound tree by path, the
// music variables and state, the loaded music banks, the listeners and the
// global sound emitter.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"

namespace vrk {

class MusicBank;
class SoundEmitter;
class SoundGroup;
class SoundListener;

class SoundManager {
 public:
  static constexpr MemCategory kCategory = kMemVrkSound;
  static constexpr int32_t kMusicVariableCount = 256;
  // A group name is split in a buffer of this size: at most 1023 characters.
  static constexpr uint32_t kMaxGroupName = 1024;

  SoundManager();
  // Deletes every group (see Clear) and the emitter.
  ~SoundManager();
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

  // The definition of that name, or null. While the sound system is off the
  // definition "Dummy" is looked up instead.
  static RefObject* FindDefinition(SoundManager* manager, const Symbol& name);

  // Enters a definition under name, holding a counted reference (replacing
  // one entered before under that name); null removes the entry.
  void SetDefinition(const Symbol& name, RefObject* definition);
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }

  // The group of that full path; a missing one is created and linked under
  // its '/' prefix (creating the prefixes too). Null only for the empty
  // name or one longer than kMaxGroupName - 1 characters.
  SoundGroup* GetSound(const Symbol& path);
  // The group of components 0..n-1 joined with '/'; when it has no parent
  // and n >= 2, it is linked under the group of the first n-1 components.
  SoundGroup* GetSoundByPath(const char* const* components, int32_t n);
  // The group of that path when it exists, else null; creates nothing.
  SoundGroup* FindGroup(const Symbol& path) const;
  // Sets the group's pause switch and pauses or resumes every playing
  // instance below it. A nested call while one runs does nothing.
  void PauseGroup(const Symbol& groupName, bool paused);
  // Releases every handed-over instance that no longer plays.
  void Update();
  // Releases every handed-over instance, then deletes every group (their
  // children survive without a parent).
  void Clear();

  // The music variables: 256 bytes shared between the music and the game.
  // An index outside 0..255 is ignored (reads give 0).
  void SetMusicVariable(int32_t index, uint8_t value);
  uint8_t GetMusicVariable(int32_t index) const;
  void SetMusicState(int32_t state) { musicState_ = state; }
  int32_t GetMusicState() const { return musicState_; }

  // The reverb level the mix ramps towards: clamped to 0..1, NaN gives 0.
  void SetReverbVolume(float v);
  float GetReverbTarget() const { return reverbTarget_; }

  // Music banks by name (not counted: a bank enters itself while it lives).
  void AddMusicBank(MusicBank* bank);
  void RemoveMusicBank(MusicBank* bank);
  MusicBank* FindMusicBank(const Symbol& name) const;

  // Listeners register themselves; GetListener gives the one listener when
  // exactly one is registered, else null.
  void AddListener(SoundListener* listener);
  void RemoveListener(SoundListener* listener);
  SoundListener* GetListener() const;

  // The global sound emitter (the mix's parameter table).
  SoundEmitter* GetEmitter() const { return emitter_; }

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  Map<Symbol, RefPtr<RefObject>, SymbolIndexLess> definitions_{kCategory};
  Map<Symbol, SoundGroup*, SymbolIndexLess> groups_{kCategory};
  Map<Symbol, MusicBank*, SymbolIndexLess> musicBanks_{kCategory};
  List<SoundListener*> listeners_{kCategory};
  SoundEmitter* emitter_ = nullptr;
  uint8_t musicVariables_[kMusicVariableCount] = {};
  int32_t musicState_ = 0;
  float reverbTarget_ = 0.0f;
  bool enabled_ = true;
  bool pauseGuard_ = false;
};

// The global sound manager (null before CreateSoundManager).
SoundManager* GetSoundManager();
void CreateSoundManager();
void DestroySoundManager();

// Installs the tune-data lookup of sound definitions.
void InstallSoundTuneLookups();

}  // namespace vrk
