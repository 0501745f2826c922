// A networked session for tests that answers as one holding nothing: no
// objects resolve, handles are 0 and every request is refused. Tests
// override what they steer.
#pragma once
#include <cstdint>

#include "game/player/NetSession.h"

namespace testsupport {

class NullNetSession : public game::NetSession {
 public:
  game::NetPlayerObject* ResolvePlayer(uint32_t) override { return nullptr; }
  uint32_t LocalPersona() const override { return 0; }
  uint32_t LocalPlayer() const override { return 0; }
  int32_t GameType() const override { return 1; }
  uint32_t ModeFlags() const override { return 0; }
  bool RecordScoreForDeath(uint32_t, uint32_t, int32_t) override { return false; }
  bool IsHunterTokenHolder(uint32_t) const override { return false; }
  bool IsFriendly(uint32_t) const override { return false; }
  uint32_t ParticipantPlayer(uint32_t) const override { return 0; }
  const PlayerLoadout* SpawnLoadout(int32_t) const override { return nullptr; }
  int32_t LocalSpawnLoadoutIndex() const override { return 0; }
  const PlayerLoadout* HunterLoadout() const override { return nullptr; }
  void SetPersonaTeam(uint32_t, int32_t) override {}
  void DropCarriedObjects(const vrk::Vector4&) override {}
  uint32_t BombSiteHandle(const vrk::Creature*) const override { return 0; }
  bool AttemptBombDeploy(uint32_t) override { return false; }
  bool AttemptBombPickup() override { return false; }
  bool AttemptFlagPickup(int32_t) override { return false; }
  bool AttemptHunterTokenPickup() override { return false; }
};

}  // namespace testsupport
