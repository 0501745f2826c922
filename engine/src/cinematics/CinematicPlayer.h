// The cinematic player: plays at most one blocking cinematic (which takes
// the camera, holds the music, raises world-state flag 3, can be skipped
// from the pad and ends with a message to the whole world) and any number of
// background cinematics, advancing each by the frame's scaled step.
#pragma once
#include <cstdint>

#include "cinematics/CinematicEval.h"
#include "foundation/Array.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"

class InputMap;
class PS2RenderDevice;

namespace vrk {

class Cinematic;
class CinematicHost;
class Creature;
class SoundInst;

class CinematicPlayer : public CategoryAllocated<CinematicPlayer> {
 public:
  static constexpr MemCategory kCategory = kMemCinematic;
  // Messages broadcast to every creature: {name symbol, u8}.
  static constexpr uint32_t kMessageStarted = 0x30028;
  static constexpr uint32_t kMessageEnded = 0x30027;
  // World-state flag 3: a blocking cinematic plays.
  static constexpr uint32_t kWorldStateCinematic = 8;
  // Gate bit 6 of the world state: the game is paused; nothing moves.
  static constexpr int kPauseGate = 6;
  static constexpr uint8_t kSkipInputPriority = 192;

  struct Message {
    Symbol name;
    uint8_t value = 0;
  };
  // Sent to each actor's linked creature when a blocking cinematic stops.
  static constexpr uint32_t kMessageReleased = 0x30016;
  struct ReleasePayload {
    uint8_t released = 1;
    Vector4 position;
    Vector4 angles;
  };

  // Makes the cinematic camera creature (when its type exists) and takes
  // the program's event handler as its host.
  CinematicPlayer();
  // Stops every cinematic and deletes the cinematic camera creature.
  ~CinematicPlayer();
  CinematicPlayer(const CinematicPlayer&) = delete;
  CinematicPlayer& operator=(const CinematicPlayer&) = delete;

  // The game's host for every player, present and future (not owned;
  // null: none): start-up installs it, shutdown removes it.
  static void SetEventHandler(CinematicHost* handler);
  static CinematicHost* GetEventHandler();

  void SetHost(CinematicHost* host) { host_ = host; }
  CinematicHost* GetHost() const { return host_; }

  // Plays cinematic as the blocking one (ending the current one first); it
  // begins at the next Update. A null cinematic is refused.
  void Start(Cinematic* cinematic, const Matrix& placement, bool skippable);
  void StartLooping(Cinematic* cinematic, const Matrix& placement, bool skippable);
  // Plays cinematic in the background from the next Update; nothing when
  // it already runs and has not finished.
  void StartBackground(Cinematic* cinematic, const Matrix& placement);
  void Stop(Cinematic* cinematic);
  void StopAll();
  // Once per frame with the time-scaled step.
  void Update(float dt);
  // Once per frame after the camera draw.
  void Draw();

  // Places the cinematic at placement (its origin matrix).
  static void PlaceCinematic(Cinematic& cinematic, const Matrix& placement);

  Cinematic* GetCurrent() const { return current_; }
  bool IsActive() const { return active_ != 0; }
  bool IsStartPending() const { return startPending_ != 0; }
  bool IsWaiting() const { return waiting_ != 0; }
  bool IsRunning(const Cinematic* cinematic) const;
  int32_t GetRunningCount() const { return running_.GetCount(); }
  int32_t GetSavedCameraIndex() const { return savedCameraIndex_; }
  InputMap* GetSkipInput() const { return skipInput_; }
  Symbol& SelectedCamera() { return selectedCamera_; }
  uint8_t& EndRequest() { return endRequest_; }
  // The interactive camera's two parameter sets (set 1 for a cinematic
  // whose interactive value is 1) from the tune record; null without one.
  static constexpr const char* kInteractiveControlsName = "cinteractivecontrolsdatabase";
  const InteractiveParams* GetInteractiveParams(int32_t interactiveValue) const;
  // The cinematic camera creature, or null (no type at construction, or
  // the creature was destroyed).
  Creature* GetCamera() const;

 private:
  void LoadInteractiveControls();
  void StopCurrent(bool skipped);
  void StopBackground(Cinematic* cinematic);
  void UpdateCurrent(float dt);
  void UpdateBackground(float dt);
  void BeginCurrent();
  void BeginPending();
  void TakeCamera();
  void RestoreCamera();
  bool SkipPressed() const;
  // Pauses the playing music instances (kept in pausedMusic_) and stops
  // every other playing sound; nothing while music is held already.
  void PauseMusicForCinematic();
  bool IsPausedMusic(const SoundInst* instance) const;
  // Resumes the kept music instances that still exist.
  void ResumeMusicAfterCinematic();
  static void PrepareActors(Cinematic& cinematic);
  static void ReleaseLinkedCreatures(Cinematic& cinematic);
  static void ReleaseActors(Cinematic& cinematic);
  static void ReleaseSounds(Cinematic& cinematic);
  static void Broadcast(uint32_t id, const Cinematic& cinematic, uint8_t value);

  InputMap* skipInput_ = nullptr;
  uint8_t active_ = 0;
  uint8_t endRequest_ = 0;
  uint8_t skippable_ = 0;
  uint8_t waiting_ = 0;
  Cinematic* current_ = nullptr;
  uint8_t startPending_ = 0;
  uint8_t takeCamera_ = 0;
  uint8_t musicPaused_ = 0;  // the player held the music sequencer and must resume it
  Array<WeakRef> pausedMusic_{kMemCinematic};  // music instances paused for the current cinematic
  uint8_t hasInteractiveParams_ = 0;
  Array<Cinematic*> pending_{kMemCinematic};
  int32_t savedCameraIndex_ = -1;
  Symbol selectedCamera_;
  Array<Cinematic*> running_{kMemCinematic};
  CinematicHost* host_ = nullptr;
  InteractiveParams interactive_[2];
  WeakRef camera_;
};

// The global player.
void InitCinematicPlayer();
void ShutdownCinematicPlayer();
CinematicPlayer* GetCinematicPlayer();

}  // namespace vrk
