// What the mines of the game share. MineComponent is a placed mine's
// presentation: the arming sound, a blinking light, the warning when it is
// set off (sound, effect, a fade to transparent) and the disarm effect.
// MineSensor is its trigger: a proximity sensor around the mine and the
// test whether a creature near it sets it off. LightBlinker is the blinking
// light. MinePayload zaps hostile creatures around a thrown zapping mine
// while it flies and draws the arcs.
//
// Mine record (88 bytes; names are EE addresses inside the record): health,
// armour class, friendly flag, trigger radius, explosion class name, use
// prompt text id, arming sound, countdown delay, disarm effect, disarm
// sound, warning sound, warning effect, warning fade time, blinking light
// (first delay, on-time minimum and maximum, off-time minimum and maximum,
// on effect, off effect, on sound, off sound).
//
// Mine payload record (32 bytes): zapper parameters (20 bytes), (unused),
// arc variants {pointer, count}.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "game/objects/AreaZapper.h"
#include "game/objects/ProjectilePayload.h"
#include "world/creatures/TimedRamp.h"
#include "world/regions/LevelRecordChecks.h"

class ProximitySensor;

namespace vrk {
class Creature;
}

namespace game {

class BehaviorFxSet;
struct BehaviorFxDesc;

using TuneName = console::Ptr32<const char>;

struct LightBlinkerParams {
  float firstDelay;
  float onMinimum;
  float onMaximum;  // 0 or less: the light never comes on
  float offMinimum;
  float offMaximum;  // 0 or less: once on, the light stays on
  TuneName onEffect;
  TuneName offEffect;
  TuneName onSound;
  TuneName offSound;
};
static_assert(sizeof(LightBlinkerParams) == 36);

struct MineParams {
  float health;
  int32_t armourClass;
  int32_t friendly;
  float triggerRadius;
  TuneName explosionClass;  // null: the mine leaves no blast
  TuneName promptText;
  TuneName armingSound;
  float countdown;
  TuneName disarmEffect;
  TuneName disarmSound;
  TuneName warningSound;
  TuneName warningEffect;
  float warningFadeTime;
  LightBlinkerParams blinker;
};
static_assert(sizeof(MineParams) == 88);

struct MinePayloadParams {
  AreaZapperParams zapper;
  uint32_t unused20;
  console::Ptr32<const BehaviorFxDesc> arcs;
  int32_t arcCount;
};
static_assert(sizeof(MinePayloadParams) == 32);

// The record, or null (reported) when it or a name it points to does not
// lie where it may reach, or the trigger radius is negative.
const MineParams* CheckMineParams(const void* record, const vrk::RecordExtent& extent, const char* reader);
// The record, or null (reported) when it or its arc variants do not fit.
const MinePayloadParams* CheckMinePayloadParams(const void* record, const vrk::RecordExtent& extent,
                                                const char* reader);

class LightBlinker {
 public:
  static constexpr int32_t kOff = 1;
  static constexpr int32_t kOn = 2;

  LightBlinker(vrk::Creature* creature, const LightBlinkerParams* params);
  // A lit light goes off (its off sound plays).
  ~LightBlinker();
  LightBlinker(const LightBlinker&) = delete;
  LightBlinker& operator=(const LightBlinker&) = delete;

  void Update(vrk::Creature* creature, const LightBlinkerParams* params, float dt);
  int32_t GetState() const { return state_; }
  float GetTimer() const { return timer_; }

 private:
  void SetLight(vrk::Creature* creature, bool on, const TuneName& effect, const TuneName& sound);

  vrk::Creature* creature_;
  const LightBlinkerParams* params_;
  float timer_;
  int32_t state_ = kOff;
};

class MineComponent {
 public:
  // Marks the mine creature, starts the blinker and plays the arming sound.
  MineComponent(vrk::Creature* mine, const MineParams* params);
  ~MineComponent();
  MineComponent(const MineComponent&) = delete;
  MineComponent& operator=(const MineComponent&) = delete;

  void Disarm();
  // The blinker stops; warning sound and effect; the mine fades out.
  void StartWarning();
  // The fade alone, over the record's warning fade time (a disarmed mine
  // shown for another station fades out so).
  void StartFade();
  // The fade has run its time.
  bool IsWarningDone() const;
  void Update(float dt);

  const LightBlinker* GetBlinker() const { return blinker_; }
  const vrk::TimedRamp* GetFade() const { return fade_; }

 private:
  vrk::Creature* mine_;
  const MineParams* params_;
  LightBlinker* blinker_ = nullptr;
  vrk::TimedRamp* fade_ = nullptr;
};

class MineSensor {
 public:
  // Second-flag bit a mine component sets on its creature.
  static constexpr uint32_t kMineFlag = 1u << 2;

  MineSensor() = default;
  ~MineSensor() { Destroy(); }
  MineSensor(const MineSensor&) = delete;
  MineSensor& operator=(const MineSensor&) = delete;

  // Aim points for other creatures' arcs and sight tests, and a trigger
  // sensor of the record's radius in the game's trigger set (none when the
  // game has no such set).
  void Create(vrk::Creature* mine, const MineParams* params);
  void Destroy();
  // Whether a creature near the mine other than ignore sets it off: within
  // the trigger radius (equal counts) and seen from the mine, or hidden only
  // by the mine itself.
  bool TriggerTest(vrk::Creature* mine, vrk::Creature* ignore, const MineParams* params);

  const ProximitySensor* GetSensor() const { return sensor_; }

 private:
  ProximitySensor* sensor_ = nullptr;
};

class MinePayload : public ProjectilePayload {
 public:
  // Team group the payload's zapper spares.
  static constexpr int32_t kTeamGroup = 20;

  MinePayload(vrk::Creature* missile, const MinePayloadParams* params);
  ~MinePayload() override;

  // Zaps and draws an arc to what it hit.
  void Update(float dt) override;
  const AreaZapper& GetZapper() const { return zapper_; }
  const BehaviorFxSet* GetArcs() const { return arcs_; }

 private:
  vrk::Creature* missile_;
  AreaZapper zapper_;
  BehaviorFxSet* arcs_;
};

}  // namespace game
