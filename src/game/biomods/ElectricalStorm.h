// The electrical storm: while it is on, the nearest visible hostile in
// front of the camera within range is zapped at random intervals with
// Hazard and ElectroMagnetic damage, and other stations are told through
// the player's networked object. Zaps need a session: the storm asks the
// session services below, which answer as with no session until the
// multiplayer program installs its own.
#pragma once
#include <cstdint>

#include "game/biomods/BiomodPowers.h"

namespace game {

// What the storm asks of the networked game.
class StormSession {
 public:
  virtual ~StormSession() = default;
  virtual bool IsNetworked() const { return false; }
  // The creature's network handle (0: none).
  virtual uint32_t GetCreatureHandle(vrk::Creature*) const { return 0; }
  // The broadcast group of the player's opponents.
  virtual int32_t GetTeamGroupId() const { return kNoTeamGroup; }
  // Records a kit error of the calling thread.
  virtual void SignalKitError(uint32_t code) { lastError = code; }

  static constexpr int32_t kNoTeamGroup = 18;
  // Kit errors: a handle that does not resolve, an object of another class.
  static constexpr uint32_t kErrNoObject = 0xA0030004u;
  static constexpr uint32_t kErrWrongClass = 0xE003000Cu;
  uint32_t lastError = 0;
};
// The installed services (null: the answers of no session).
void SetStormSession(StormSession* session);
StormSession& GetStormSession();
// Whether a session is installed.
bool HasStormSession();

// The storm's target seen from the player: the visible hostile within
// range of the groups' members that lies farthest along the camera's
// first axis, at least 0.5 in front; null when there is none.
vrk::Creature* FindStormTarget(vrk::Creature* player, float range);

class ElectricalStorm : public Biomod {
 public:
  ElectricalStorm(const PlayerTune* tune, PlayerData* data, vrk::Creature* creature);
  vrk::Symbol GetName() const override;
  void OnActiveChanged(bool on, const PlayerTune* tune, bool releaseLoop, bool silent, bool unchanged) override;
  void Update(const PlayerTune* tune, PlayerData* data, vrk::Creature* player, float dt) override;
  bool PlayActivationAnimation() override;
  bool IsRunning() const override { return active != 0; }
  void SetActive(bool on, const PlayerTune* tune, bool releaseLoop, bool silent) override;

  float zapTimer = 0.0f;

 private:
  // One zap at the target: both hits, the sound, the remote call.
  void Zap(vrk::Creature* target, uint32_t handle, const PlayerTune& tune);

  ScreenSequence sequence_;
};

}  // namespace game
