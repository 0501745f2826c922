// What another station's player's avatar plays: its third-person puppet,
// made on the avatar itself with the descriptor of the clan's puppet class,
// placed where the player's object says and shown in the body state and
// upper-body pose the player's station sends.
#pragma once
#include <cstdint>
#include <memory>

#include "foundation/RefObject.h"
#include "foundation/Vector.h"
#include "kit/ObjDup/DOHandle.h"

namespace vrk {
class Creature;
}
namespace game {
class PlayerPuppet;
}

// The animation code the player's object carries: the body state in the
// low four bits, the upper-body pose in the high four (signed). A value no
// puppet plays (a state past 6, a pose below 0) reads as standing ready.
struct AvatarAnimation {
  int32_t state = 0;
  int32_t pose = 0;
};
AvatarAnimation DecodeAvatarAnimation(uint8_t code);

class AvatarState {
 public:
  AvatarState(vrk::Creature* avatar, Kit::DOHandle player);
  ~AvatarState();
  AvatarState(const AvatarState&) = delete;
  AvatarState& operator=(const AvatarState&) = delete;

  // Makes the puppet of the clan's puppet class; none (and the avatar only
  // stands where it is placed) when the clan has no class or its
  // descriptor fails its checks.
  void SetClan(int32_t clan);
  bool HasPuppet() const { return puppet_ != nullptr; }
  const game::PlayerPuppet* GetPuppet() const { return puppet_.get(); }

  // One frame: the weapon and the animation code, then the avatar moves to
  // the placement (yaw in orientation.z) and its animations advance.
  void Update(int32_t weapon, uint8_t code, const vrk::Vector4& position, const vrk::Vector4& orientation, float pitch,
              float dt);

 private:
  // Tells each lower-body animation the avatar starts, once an avatar.
  void ReportStarted();

  vrk::Creature* avatar_;
  Kit::DOHandle player_;
  // The puppet class, held so that its descriptor outlives the puppet.
  vrk::RefPtr<vrk::RefObject> puppetClass_;
  std::unique_ptr<game::PlayerPuppet> puppet_;
  uint64_t started_ = 0;  // the animations (bit by index, the first 64) already told
};
