// The local player's third-person body (its puppet), seen in third-person
// views. The puppet lives in a module above the player's; it installs a
// factory here, and the player creates, updates and destroys the body
// through it. Without a factory the player has no third-person body.
#pragma once
#include <memory>

namespace vrk {
class Creature;
}

namespace game {

class PlayerBehavior;

class ThirdPersonBody {
 public:
  virtual ~ThirdPersonBody() = default;
  // Once per frame from the player's processing.
  virtual void Update(PlayerBehavior& player, float dt) = 0;
  // The body leaves (or rejoins) the world with the player.
  virtual void SetOutOfWorld(bool out) = 0;
  // The body creature (null once gone).
  virtual vrk::Creature* GetBody() const = 0;
};

// Builds the local player's body; null when the player's team has none.
using ThirdPersonBodyFactory = std::unique_ptr<ThirdPersonBody> (*)(PlayerBehavior& player);
void SetThirdPersonBodyFactory(ThirdPersonBodyFactory factory);
ThirdPersonBodyFactory GetThirdPersonBodyFactory();

// Replaces the player's body with a new one from the factory.
void CreateLocalPuppet(PlayerBehavior& player);
void DestroyLocalPuppet(PlayerBehavior& player);
void UpdateLocalPuppet(PlayerBehavior& player, float dt);
// The body is shown whenever the view is not first-person
// (IsFirstPersonView): in an exposed seat whose second flag is clear or
// whose camera is not the player's own, or on foot when the active camera
// is another's.
bool IsPuppetVisible(const PlayerBehavior& player);

}  // namespace game
