// The local player's own puppet, seen in third-person views: made from the
// body class and descriptor the multiplayer game gives the local team,
// placed at the player every frame and shown in the player's body state,
// weapon pose and powers.
#pragma once
#include <cstdint>
#include <memory>

#include "foundation/WeakRef.h"
#include "game/player/NetSession.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

class PlayerBehavior;
class PlayerPuppet;

// The body class and descriptor of a team's puppet.
struct PuppetModel {
  const char* bodyClass = nullptr;
  const void* descriptor = nullptr;
  vrk::RecordExtent extent;
};
// Where the multiplayer game answers a team's puppet model; false when the
// team has none. Without a source no local puppet is made.
using PuppetModelSource = bool (*)(int32_t team, PuppetModel& out);
void SetPuppetModelSource(PuppetModelSource source);
PuppetModelSource GetPuppetModelSource();

// What the local player's powers show on its puppet.
struct PuppetPowers {
  bool storm = false;     // the electrical storm is active
  bool slowTime = false;  // slow time is active
  bool forceField = false;  // the force field is active
  bool cloaked = false;     // invisibility is active or the player holds the hunter token
};

class LocalPuppet {
 public:
  LocalPuppet() = default;
  ~LocalPuppet();
  LocalPuppet(const LocalPuppet&) = delete;
  LocalPuppet& operator=(const LocalPuppet&) = delete;

  // Replaces the puppet with one of the team's model at the player: false
  // (and no puppet) when the team has no model, the class makes no body or
  // the descriptor does not pass its checks.
  bool Create(PlayerBehavior& player, int32_t team, bool visible);
  // The puppet, then its body.
  void Destroy();
  // Once per frame from the player's processing.
  void Update(PlayerBehavior& player, const PuppetPowers& powers, bool visible, float dt);
  PlayerPuppet* Get() const { return puppet_.get(); }

 private:
  std::unique_ptr<PlayerPuppet> puppet_;
  vrk::WeakRef body_;
};

// The two animation codes the player's networked state carries, as the
// puppet reads them off the local player: its body state (0-6) and its
// upper-body pose (0-7). Another station's avatar plays them.
PuppetCodes LocalPuppetCodes(PlayerBehavior& player);

// Installs the local puppet as the player's third-person body: built for
// the local team when the player starts, updated with the player's
// visibility and powers every frame.
void InstallLocalPuppet();

}  // namespace game
