// Environment behaviours: invisible creatures that level designers place to
// drive the world around them: wind, lightning strikes with thunder,
// lightning beams between two creatures, rain, room labels and the settings
// of sound volumes. Their settings come from the creature's instance
// parameters or its class data record, read-only records laid out as below.
// The per-cell full-screen effects ("cellhelper") live in world/CellHelper.h.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "world/creatures/Behavior.h"

namespace vrk {

class EffectInstance;

// ---------------------------------------------------------------------------
// What the active camera carries for the environment: effects it keeps
// placed relative to itself ({effect, offset, follows}) and the direction
// precipitation falls in. The camera code reads both.
struct CameraAttachedEffect {
  WeakRef effect;
  Vector3 offset;
  uint8_t follows = 0;
};
struct CameraEnvironment {
  Array<CameraAttachedEffect> attachedEffects{kMemBehaviors};
  Vector3 precipitationDirection;
};
CameraEnvironment& GetCameraEnvironment();

// Text labels that creatures ask to have drawn, at a world position, with
// the creature frame they were asked in; the list holds one frame's labels
// (a label of a later frame drops those of earlier ones), and the label
// drawer takes them.
struct CreatureLabel {
  Vector3 position;
  String text;
  uint32_t frame = 0;
};
Array<CreatureLabel>& GetCreatureLabels();

// Empties both lists and frees their storage (world shutdown).
void ReleaseEnvironmentLists();

// ---------------------------------------------------------------------------
// "windhelper": sets the effect manager's wind field from the creature's
// orientation and its parameters, optionally oscillating the strength
// between two values and swaying the direction about z.
struct WindParams {
  float strength = 0.0f;  // 0 switches the wind off
  int32_t oscillateStrength = 0;
  float secondStrength = 0.0f;
  float strengthPeriod = 0.0f;  // seconds
  int32_t oscillateDirection = 0;
  float swayAngle = 0.0f;   // degrees, full swing
  float swayPeriod = 0.0f;  // seconds
};
static_assert(sizeof(WindParams) == 28, "wind parameters are seven words");

class WindHelper : public Behavior {
 public:
  void Initialise(const void* parameters) override;
  bool HandleMessage(const CreatureMessage& message) override;

  float GetCurrentStrength() const { return currentStrength_; }
  float GetMiddle() const { return middle_; }
  float GetAmplitude() const { return amplitude_; }
  float GetSwayAngle() const { return swayAngle_; }

 private:
  void SetWind();

  const WindParams* params_ = nullptr;
  float currentStrength_ = 0.0f;
  float strengthPhase_ = 0.0f;
  float middle_ = 0.0f;
  float amplitude_ = 0.0f;
  float strengthFrequency_ = 0.0f;
  float swayAngle_ = 0.0f;  // radians
  float swayPhase_ = 0.0f;
  float swayFrequency_ = 0.0f;
};

// ---------------------------------------------------------------------------
// "lightninghelper": at jittered intervals plays one of its class's strike
// curves as a fog override (one value per 1/60 s) and, after a jittered
// delay, the thunder sound.
struct LightningParams {
  float meanInterval = 0.0f;  // seconds; 0 or less: no strikes
  float intervalJitter = 0.0f;
  float flashBrightness = 0.0f;
};
struct StrikeCurve {
  console::Ptr32<const float> values;
  int32_t count = 0;
};
struct LightningTable {
  console::Ptr32<const StrikeCurve> curves;
  int32_t curveCount = 0;
  float meanThunderDelay = 0.0f;
  float thunderDelayJitter = 0.0f;
  console::Ptr32<const char> thunderSound;
  float fogFar = 0.0f;  // used when the world has no fog
};
static_assert(sizeof(LightningTable) == 24, "a strike table is six words");

class LightningHelper : public Behavior {
 public:
  void Initialise(const void* parameters) override;
  bool HandleMessage(const CreatureMessage& message) override;

  bool IsStriking() const { return striking_ != 0; }
  bool IsEnabled() const { return enabled_ != 0; }
  float GetCountdown() const { return countdown_; }
  float GetThunderCountdown() const { return thunderCountdown_; }
  int32_t GetStrikeIndex() const { return strikeIndex_; }

 private:
  bool Process(float dt);
  void StartStrike();
  // Sets the fog override from the curve; false once the curve has ended.
  bool ApplyStrike();
  void ScheduleStrike();
  const StrikeCurve* Curve(int32_t index) const;

  const LightningParams* params_ = nullptr;
  const LightningTable* table_ = nullptr;
  float countdown_ = -1.0f;
  float thunderCountdown_ = -1.0f;
  float strikeTime_ = -1.0f;
  int32_t strikeIndex_ = -1;
  uint8_t striking_ = 0;
  uint8_t enabled_ = 1;
};

// ---------------------------------------------------------------------------
// "lightningbeamhelper": an effect between its creature and a named target
// creature, on and off for random times; the beam follows both ends.
struct BeamParams {
  float minBeamTime = 0.0f;
  float maxBeamTime = 0.0f;
  float minGap = 0.0f;
  float maxGap = 0.0f;
  console::Ptr32<const char> effectType;
  console::Ptr32<const char> targetName;
  int32_t startDisabled = 0;
};
static_assert(sizeof(BeamParams) == 28, "beam parameters are seven words");

class LightningBeamHelper : public Behavior {
 public:
  ~LightningBeamHelper() override;
  String GetTypeName() const override;  // "lightningbeamhelper"
  void Initialise(const void* parameters) override;
  bool HandleMessage(const CreatureMessage& message) override;
  void Shutdown() override;

  bool IsActive() const { return active_ != 0; }
  bool IsBeamOn() const { return beamOn_ != 0; }
  float GetRemaining() const { return remaining_; }
  EffectInstance* GetEffect() const;

 private:
  void Fire();
  bool Process(float dt);
  Creature* FindTarget() const;

  uint8_t active_ = 0;
  uint8_t beamOn_ = 0;
  float remaining_ = 0.0f;
  const BeamParams* params_ = nullptr;
  WeakRef effect_;
  Vector3 targetPosition_;
  Vector3 ownPosition_;
};

// ---------------------------------------------------------------------------
// "rainhelper": rain layers that travel with the active camera, and
// splashes started at random rain particles within a per-second budget.
struct RainLayerRecord {
  console::Ptr32<const char> effectType;
  float offset[3] = {};
};
static_assert(sizeof(RainLayerRecord) == 16, "a rain layer is four words");
struct RainRecord {
  console::Ptr32<const RainLayerRecord> layers;
  int32_t layerCount = 0;
  console::Ptr32<const char> mainLayer;
  float mainOffset[3] = {};
  console::Ptr32<const char> splashEffect;
  float splashChance = 0.0f;   // per cent of candidate points
  int32_t splashBudget = 0;    // splashes per second
  float renderLevel = 0.0f;
  float precipitation[3] = {};
};
static_assert(sizeof(RainRecord) == 52, "a rain record is thirteen words");
struct RainParams {
  console::Ptr32<const console::Ptr32<const char>> names;  // effect types kept loaded
  int32_t count = 0;
};

class RainHelper : public Behavior {
 public:
  // Empties the camera's attached effects and destroys the rain's effects.
  ~RainHelper() override;
  void Initialise(const void* parameters) override;
  bool HandleMessage(const CreatureMessage& message) override;

  int GetEffectCount() const { return effects_.GetCount(); }
  EffectInstance* GetEffect(int i) const;
  float GetChanceCarry() const { return chanceCarry_; }
  float GetBudgetCarry() const { return budgetCarry_; }

 private:
  void AddLayer(const char* type, const float* offset, const Vector3& spawn, bool follows);
  bool Process(float dt);

  const RainParams* names_ = nullptr;
  Array<WeakRef> effects_{kMemBehaviors};
  float chanceCarry_ = 0.0f;
  float budgetCarry_ = 0.0f;
};

// ---------------------------------------------------------------------------
// "roomlabelhelper": a text label over its creature while the camera is
// within the show distance; answers the label text query.
struct RoomLabelParams {
  console::Ptr32<const char> label;  // null shows a placeholder
  console::Ptr32<const char> query;
  float showDistance = 0.0f;         // used when positive
};
struct RoomLabelClassData {
  float showDistance = 0.0f;
  float labelHeight = 0.0f;
};

class RoomLabelHelper : public Behavior {
 public:
  String GetTypeName() const override;  // "roomlabelhelper"
  void Initialise(const void* parameters) override;
  bool HandleMessage(const CreatureMessage& message) override;

 private:
  void Draw();

  const RoomLabelParams* params_ = nullptr;
};

// ---------------------------------------------------------------------------
// "soundvolumehelper": gives the named sound volumes of every loaded cell
// group their settings.
struct SoundVolumeRecord {
  console::Ptr32<const char> volume;
  float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f, e = 0.0f;
  int32_t f = 0;
};
static_assert(sizeof(SoundVolumeRecord) == 28, "a sound volume record is seven words");
struct SoundVolumeParams {
  int32_t count = 0;
  console::Ptr32<const SoundVolumeRecord> records;
};

class SoundVolumeHelper : public Behavior {
 public:
  void Initialise(const void* parameters) override;
  bool HandleMessage(const CreatureMessage& message) override;

 private:
  const SoundVolumeParams* params_ = nullptr;
};

}  // namespace vrk
