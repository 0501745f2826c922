// What a participant who is not playing (joining, between lives, after the
// round) looks at: camera creatures at the map's spectator markers, shown
// in turn every few seconds through the game camera's creature view.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/MemCategory.h"
#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"

struct MPGameData;
namespace vrk {
class Creature;
class Region;
}  // namespace vrk

// The game camera as the spectator view drives it: mode 0 the normal view,
// 1 the view through the view-source creature.
class SpectatorView {
 public:
  virtual ~SpectatorView() = default;
  virtual int32_t GetMode() const = 0;
  virtual void SetMode(int32_t mode) = 0;
  // Null clears it; in mode 1 the new source is shown at once.
  virtual void SetViewSource(vrk::Creature* creature) = 0;

  // The game's camera system (nothing without one).
  static SpectatorView& Game();
};

class SpectatorCamera {
 public:
  // The markers looked for in a map's first level: "spectator", then
  // "spectator1" ... up to kMaxMarkers names.
  static constexpr const char* kMarkerName = "spectator";
  static constexpr int32_t kMaxMarkers = 16;

  // settings: the record "mpgame" (camera class and seconds between
  // switches; null: no cameras, no switching).
  SpectatorCamera(const MPGameData* settings, SpectatorView& view);
  ~SpectatorCamera();
  SpectatorCamera(const SpectatorCamera&) = delete;
  SpectatorCamera& operator=(const SpectatorCamera&) = delete;

  // A camera of the settings' class at every spectator marker of the
  // region; the cameras that could be made are kept.
  void BuildCameras(vrk::Region* region);
  // The current map's first level.
  void BuildCameras();
  // Off, and every camera deleted.
  void Clear();
  // The next camera, and the switch timer from the start.
  void Next();
  void SetActive(bool on);
  void Update(float dt);

  bool IsActive() const { return active_; }
  int32_t GetIndex() const { return index_; }
  int32_t GetCameraCount() const { return static_cast<int32_t>(cameras_.size()); }
  vrk::Creature* GetCamera(int32_t i) const;
  float GetTimer() const { return timer_; }

  // skirmish's spectator: on while a match map runs and the local player
  // has no creature (joining, dead, waiting) or the round is over; the
  // cameras follow the map. Off and gone outside a match.
  static void UpdateLocal(float dt);
  static void ShutdownLocal();
  static SpectatorCamera* GetLocal();

 private:
  const char* CameraClass() const;
  float SwitchSeconds() const;

  const MPGameData* settings_;
  SpectatorView& view_;
  std::vector<vrk::WeakRef> cameras_;
  int32_t index_ = -1;
  float timer_ = 0.0f;
  bool active_ = false;
};
