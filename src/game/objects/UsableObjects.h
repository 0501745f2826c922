// Objects the player uses by walking up to them and pressing the use
// button: they carry a use prompt, answer the use-information query with it
// and the use-kind query with the kind of use they offer. The ladder offers
// climbing (3), the fence climbing over it (4); the electric fence hums,
// sparks and shocks the local player who touches it, and offers no use
// while it is live.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "game/objects/UsePrompt.h"
#include "world/creatures/Behavior.h"

namespace vrk {
class SoundInst;
}

namespace game {

// The class data of a ladder or fence: its prompt's text id first.
struct UsableObjectRecord {
  console::Ptr32<const char> promptText;
};
static_assert(sizeof(UsableObjectRecord) == 4);

struct ElectricFenceParameters {
  console::Ptr32<const char> humSound;
  float shockDamage = 0.0f;
  float shockInterval = 0.0f;  // least seconds between shocks
  console::Ptr32<const char> shockSound;
  console::Ptr32<const char> sparkEffect;
  float sparkInterval = 0.0f;
  console::Ptr32<const char> sparkSound;
  console::Ptr32<const char> promptText;
};
static_assert(sizeof(ElectricFenceParameters) == 32);

// Electric fence parameters with their names checked (null: none).
struct ElectricFenceConfig {
  const char* humSound = nullptr;
  float shockDamage = 0.0f;
  float shockInterval = 0.0f;
  const char* shockSound = nullptr;
  const char* sparkEffect = nullptr;
  float sparkInterval = 0.0f;
  const char* sparkSound = nullptr;
  const char* promptText = nullptr;
};
// False (reported) when the record does not fit where it may reach or a
// name lies outside it.
bool ReadElectricFenceParameters(const void* record, const vrk::RecordExtent& extent, ElectricFenceConfig& out);
// The prompt text of a ladder or fence record; null (reported when the
// record or name lies outside its extent) for none.
const char* ReadUsablePromptText(const void* record, const vrk::RecordExtent& extent);

class UsableObject : public vrk::Behavior {
 public:
  // Kinds answered to the use-kind query.
  static constexpr int32_t kClimbFromBottom = 3;
  static constexpr int32_t kClimbFromTop = 4;

  bool HandleMessage(const vrk::CreatureMessage& message) override;
  const UsePrompt& GetPrompt() const { return prompt_; }

 protected:
  // Lighting once, no per-tick processing, and the collision category bit
  // that makes the object usable.
  void StartUsable();
  UsePrompt prompt_;
};

class Ladder : public UsableObject {
 public:
  vrk::String GetTypeName() const override;  // "ladder"
  void Initialise(const void* parameters) override;
};

class Fence : public UsableObject {
 public:
  vrk::String GetTypeName() const override;  // "fence"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
};

class ElectricFence : public Fence {
 public:
  static constexpr int32_t kIdle = 0;
  static constexpr int32_t kLive = 1;

  ~ElectricFence() override;
  vrk::String GetTypeName() const override;  // "electricfence"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  int32_t GetState() const { return state_; }
  float GetLastShockTime() const { return lastShock_; }

 private:
  void StartHum();
  void Sparks(float dt);
  void Shock(const vrk::CreatureMessage& message);

  ElectricFenceConfig config_;
  int32_t state_ = kIdle;
  vrk::SoundInst* hum_ = nullptr;
  float lastShock_ = 0.0f;
  float sparkCountdown_ = 0.0f;
};

vrk::Behavior* LadderFactory(vrk::Creature* owner);
vrk::Behavior* FenceFactory(vrk::Creature* owner);
vrk::Behavior* ElectricFenceFactory(vrk::Creature* owner);

}  // namespace game
