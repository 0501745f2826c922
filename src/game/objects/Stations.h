// Supply stations: fixed objects the player uses with the use button. The
// station base shows a use prompt, keeps a looping sound, runs a cooldown
// after each use that gave something and plays one of four sounds by the
// outcome; each member supplies Use. The ammunition station refills every
// ammunition type the user carries, the health station heals and restores
// bio-energy.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "game/objects/UsePrompt.h"
#include "world/creatures/Behavior.h"

namespace vrk {
class SoundInst;
}

namespace game {

// The station's tune record (its class data).
struct StationTune {
  console::Ptr32<const char> promptText;
  console::Ptr32<const char> ambientSound;
  float cooldown = 0.0f;
  console::Ptr32<const char> busySound;     // used during the cooldown
  console::Ptr32<const char> readySound;    // the cooldown ended
  console::Ptr32<const char> usedSound;     // a use that gave something
  console::Ptr32<const char> nothingSound;  // a use that gave nothing
};
static_assert(sizeof(StationTune) == 28);

// A station tune with its names checked (null: no such sound).
struct StationConfig {
  const char* promptText = nullptr;
  const char* ambientSound = nullptr;
  float cooldown = 0.0f;
  const char* busySound = nullptr;
  const char* readySound = nullptr;
  const char* usedSound = nullptr;
  const char* nothingSound = nullptr;
};
// False (reported) when the record does not fit where it may reach or a
// name lies outside it.
bool ReadStationTune(const void* record, const vrk::RecordExtent& extent, StationConfig& out);

class Station : public vrk::Behavior {
 public:
  ~Station() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  // Slot 7: gives the user what the station supplies; whether it gave
  // anything.
  virtual bool Use(vrk::Creature* user) = 0;

  float GetCooldown() const { return cooldown_; }
  const UsePrompt& GetPrompt() const { return prompt_; }
  bool HasTune() const { return hasTune_; }

 protected:
  // Start-up shared by the members: the tune, the usable collision flag,
  // the prompt, the ambient sound.
  void StartStation();
  void StopStation();

 private:
  void CooldownStep(float dt);
  void HandleUseRequest(const vrk::CreatureMessage& message);
  void PlayAtStation(const char* sound);

  StationConfig tune_;
  bool hasTune_ = false;
  UsePrompt prompt_;
  float cooldown_ = 0.0f;
  vrk::SoundInst* ambient_ = nullptr;
};

// The user's ammunition types. The inventory lives with the player, above
// this library: the player installs the copier; without one a user carries
// nothing.
using AmmoTableCopier = void (*)(vrk::Creature* user, vrk::Array<int32_t>& types);
void InstallAmmoTableCopier(AmmoTableCopier copier);
AmmoTableCopier GetAmmoTableCopier();

class AmmoStation : public Station {
 public:
  static constexpr int32_t kMapIcon = 57;
  static constexpr int32_t kRefillAmount = 1000000;
  vrk::String GetTypeName() const override;  // "ammostation"
  void Initialise(const void* parameters) override;
  void Shutdown() override;
  bool Use(vrk::Creature* user) override;
};

class HealthStation : public Station {
 public:
  static constexpr int32_t kMapIcon = 58;
  static constexpr float kRefillAmount = 1000000.0f;
  vrk::String GetTypeName() const override;  // "healthstation"
  void Initialise(const void* parameters) override;
  void Shutdown() override;
  bool Use(vrk::Creature* user) override;
};

vrk::Behavior* AmmoStationFactory(vrk::Creature* owner);
vrk::Behavior* HealthStationFactory(vrk::Creature* owner);

}  // namespace game
