// Writers of the tune records of supply stations, usable objects, hazards
// and volumes (each a class's data record, or a placement's parameters):
//   - station: prompt text, ambient sound, float cooldown, then the sounds
//     for a use during the cooldown, the cooldown's end, a use that gave
//     something and one that gave nothing (28 bytes, names as pointers);
//   - ladder and fence: the prompt text (4 bytes);
//   - electric fence: hum sound, float shock damage, float least seconds
//     between shocks, shock sound, spark effect, float spark interval,
//     spark sound, prompt text (32 bytes);
//   - barbed wire: float damage, float least seconds between hits (8);
//   - volume placement: int32 shape (0 box), box size x, y, z, radius (20).
//   - room light placement (80 bytes): four name tables (objects,
//     creatures, scene lights, light groups) and a table of light-model
//     entries {object name, creature name, int32 part}, each table a
//     pointer and an int32 count; float switch threshold, byte invert
//     effect (3 spare), full-screen effect name, float off intensity, int32
//     breakable, always process, mode, float blink off and on times, int32
//     pattern set;
//   - room light class: a table of pattern sets, each {table of patterns,
//     float rest, float jitter}; a pattern is a table of steps {float
//     duration, float intensity}.
//   - level screen effect placement: per game type, a full-screen effect
//     name and a float weight (8 bytes each).
//   - map location placement: int32 map icon kind (4 bytes).
//   - enemy barrier: float width, float height (8 bytes).
//   - fixed camera placement: a word 0, then the camera's name (8 bytes).
// Names are appended after the fields; an empty name leaves its word 0.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/TuneDataWriter.h"

namespace tools {

struct StationTuneDefinition {
  std::string promptText;
  std::string ambientSound;
  float cooldown = 0.0f;
  std::string busySound;
  std::string readySound;
  std::string usedSound;
  std::string nothingSound;
};
TuneRecord StationTuneRecord(const StationTuneDefinition& tune);

TuneRecord UsableObjectRecord(const std::string& promptText);

struct ElectricFenceDefinition {
  std::string humSound;
  float shockDamage = 0.0f;
  float shockInterval = 0.0f;
  std::string shockSound;
  std::string sparkEffect;
  float sparkInterval = 0.0f;
  std::string sparkSound;
  std::string promptText;
};
TuneRecord ElectricFenceRecord(const ElectricFenceDefinition& fence);

TuneRecord BarbedWireRecord(float damage, float interval);

struct VolumeShapeDefinition {
  int32_t shape = 0;  // 0 box, any other sphere
  float sizeX = 0.0f;
  float sizeY = 0.0f;
  float sizeZ = 0.0f;
  float radius = 0.0f;
};
TuneRecord VolumeShapeRecord(const VolumeShapeDefinition& volume);

struct LightModelDefinition {
  std::string objectName;
  std::string creatureName;
  int32_t part = 0;
};
struct RoomLightDefinition {
  std::vector<std::string> objectNames;
  std::vector<std::string> creatureNames;
  std::vector<std::string> sceneLightNames;
  std::vector<std::string> lightGroupNames;
  std::vector<LightModelDefinition> lightModels;
  float switchThreshold = 0.5f;
  bool invertEffect = false;
  std::string effectName;
  float offIntensity = 0.0f;
  int32_t breakable = 0;
  int32_t alwaysProcess = 0;
  int32_t mode = 0;
  float blinkOffTime = 0.0f;
  float blinkOnTime = 0.0f;
  int32_t patternSet = 0;
};
TuneRecord RoomLightRecord(const RoomLightDefinition& light);

struct FlickerStepDefinition {
  float duration = 0.0f;
  float intensity = 0.0f;
};
struct FlickerPatternSetDefinition {
  std::vector<std::vector<FlickerStepDefinition>> patterns;
  float rest = 0.0f;
  float jitter = 0.0f;
};
TuneRecord RoomLightClassRecord(const std::vector<FlickerPatternSetDefinition>& sets);

struct ScreenEffectEntryDefinition {
  std::string path;
  float weight = 0.0f;
};
TuneRecord LevelScreenEffectRecord(const std::vector<ScreenEffectEntryDefinition>& entries);

TuneRecord MapLocationRecord(int32_t iconKind);

TuneRecord EnemyBarrierRecord(float width, float height);

TuneRecord FixedCameraRecord(const std::string& cameraName);

}  // namespace tools
