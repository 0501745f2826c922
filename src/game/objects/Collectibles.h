// Collectibles: world objects the player picks up by walking into them or
// by using them. The base owns the reach test, the use prompt, the pickup
// collision, a child physical body and the proximity sensor the player's
// notices come through; a kind says where its tune lies in its parameters
// and what picking it up gives, by one message to the player.
#pragma once
#include <cstdint>
#include <vector>

#include "console/core/Address.h"
#include "foundation/Vector.h"
#include "game/objects/UsePrompt.h"
#include "world/creatures/Behavior.h"

class ProximitySensor;

namespace game {

// The common part of every kind's tune (inside the behaviour's parameters,
// at an offset the kind gives).
struct CollectibleTune {
  float radius = 0.0f;        // pickup distance
  int32_t noPlayerQuery = 0;  // non-zero: the player is not asked (0x70043)
  uint32_t unread[6] = {};
  console::Ptr32<const char> promptText;
  uint8_t body[60] = {};  // the child physical body's parameters
  console::Ptr32<const char> pickupModel;  // optional: its collision replaces the creature's
};
static_assert(sizeof(CollectibleTune) == 100);

// The feedback part of a kind's class data.
struct CollectibleFeedbackRecord {
  uint32_t unread[2] = {};
  console::Ptr32<const console::Ptr32<const char>> pickupSounds;
  int32_t pickupSoundCount = 0;
  console::Ptr32<const console::Ptr32<const char>> refusalSounds;
  int32_t refusalSoundCount = 0;
  console::Ptr32<const console::Ptr32<const char>> effects;
  int32_t effectCount = 0;
};
static_assert(sizeof(CollectibleFeedbackRecord) == 32);

// Class data of "ammocollectible" and "weaponcollectible".
struct AmmoCollectibleData {
  int32_t ammunitionType = 0;
  int32_t amount = 0;
  CollectibleFeedbackRecord feedback;
};
struct WeaponCollectibleData {
  int32_t weaponId = 0;
  CollectibleFeedbackRecord feedback;
};

// The feedback with its names checked (a list that does not fit is empty).
struct CollectibleFeedback {
  std::vector<const char*> pickupSounds;
  std::vector<const char*> refusalSounds;
  std::vector<const char*> effects;
};
// False (reported) when a list or a name lies outside the extent; the lists
// that fit are kept.
bool ReadCollectibleFeedback(const CollectibleFeedbackRecord& record, const vrk::RecordExtent& extent,
                             CollectibleFeedback& out);

// The tune at offset in the parameters with its names checked (null names:
// unset); null (reported) when the tune does not fit.
struct CollectibleNames {
  const char* promptText = nullptr;
  const char* pickupModel = nullptr;
};
const CollectibleTune* ReadCollectibleTune(const void* parameters, uint32_t offset, const vrk::RecordExtent& extent,
                                           CollectibleNames& names);

// The reach rule without the sight and permission steps: the point of the
// segment from the player up 48 units nearest to the item lies within the
// radius.
bool WithinPickupReach(const vrk::Vector3& player, const vrk::Vector3& item, float radius);

class Collectible : public vrk::Behavior {
 public:
  static constexpr float kReachHeight = 48.0f;
  static constexpr float kSensorMargin = 48.0f;
  static constexpr int kBroadcastGroup = 14;
  static constexpr uint32_t kPickupCategory = 0x900000;
  static constexpr uint32_t kRestingCategory = 0x900002;
  static constexpr uint32_t kRestingMask = 64;
  // Second flag word bit 4: the creature hangs on another one.
  static constexpr uint32_t kAttached = 1u << 4;

  ~Collectible() override;
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Shutdown() override;
  void SaveState(vrk::StateWriter& writer) override;
  // Gives the item; true when the pickup happened.
  virtual bool Collect() = 0;

  // The reach test: a player, within the radius, in sight, and allowed.
  bool CanPickUp() const;
  bool IsRemoved() const { return removed_; }
  // Sounds at the player's position, then effects there, attached to the
  // collectible's creature.
  void GiveFeedback(const CollectibleFeedback& feedback, const vrk::Vector4& at) const;
  // Leaves the groups; a placed creature is killed, a spawned one deleted.
  void Remove();
  void SetPickupMode(bool on);

  const CollectibleTune* GetTune() const { return tune_; }
  const UsePrompt& GetPrompt() const { return prompt_; }
  const vrk::Vector3& GetHome() const { return home_; }
  vrk::Behavior* GetBody() const { return body_.get(); }
  const ProximitySensor* GetSensor() const { return sensor_; }
  int16_t GetReservation() const { return reservation_; }

 protected:
  // The set-up every kind's RestoreState runs with its tune's offset in
  // the parameters; false (reported) when the tune does not fit. Placed
  // items start in pickup mode.
  bool Setup(const void* parameters, uint32_t tuneOffset, vrk::StateReader& reader);

 private:
  void CreateSensor();
  void DestroySensor();
  void ReleaseReservation();
  void CollectNow();
  bool TryCollect();
  bool HandleHere(const vrk::CreatureMessage& message);

  const CollectibleTune* tune_ = nullptr;
  vrk::Vector3 home_;
  UsePrompt prompt_;
  console::Ptr32<vrk::Behavior> body_;
  int16_t reservation_ = -1;
  ProximitySensor* sensor_ = nullptr;
  bool removed_ = false;
};

class AmmoCollectible : public Collectible {
 public:
  static constexpr uint32_t kTuneOffset = 8;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  bool Collect() override;
};

class WeaponCollectible : public Collectible {
 public:
  static constexpr uint32_t kTuneOffset = 4;
  static constexpr uint32_t kCategory = 0x100001;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  bool Collect() override;

 private:
  void PlaceOnMarker();
};

vrk::Behavior* AmmoCollectibleFactory(vrk::Creature* owner);
vrk::Behavior* WeaponCollectibleFactory(vrk::Creature* owner);

}  // namespace game
