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
//   - volume placement: int32 shape (0 box), box size x, y, z, radius (20);
//   - damageable: the breakable object's class record (60 bytes) with its
//     damage states (32 bytes each) and debris pairs after it;
//   - composite object: the flags, mover and damageable records and the
//     prompt text (132 bytes);
//   - window: break effect, count, break sound, armour class, health (20);
//   - rubble: friction, restitution, spin jitter, impact sounds, effect (24).
//   - deploy parameters (56): colour items {pointer, count}, three spare
//     words, spark effect, deploy, deployed and destroyed sounds, deploy and
//     destroyed effects, three light-flash blocks (24 bytes each, or null);
//   - riot wall: deploy parameters, health, electromagnetic health, armour
//     class, lifetime, mover parameters (132);
//   - spread bomb class: loop sound (4);
//   - sticky: drop-as-debris flag, mover parameters, debris radius, stick
//     sound (72);
//   - sticky payload: radius, centre and edge damage, centre and edge push,
//     pulse period, effect name (28).
// Names are appended after the fields; an empty name leaves its word 0.
#pragma once
#include <cstdint>
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/BehaviorFxWriter.h"
#include "tools/MoverWriter.h"
#include "tools/RopeDefinitionWriter.h"
#include "tools/TuneBlockBuilder.h"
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
struct DamageStateDefinition {
  float fraction = 1.0f;
  std::string effect;
  int32_t managedEffectId = 0;
  int32_t managedParameter = 0;
  std::string sound;
  int32_t node = -1;
  float drainPercent = 0.0f;
  int32_t modelVariant = 0;
};

// Damage states that begin at the given fractions of health, otherwise
// plain.
std::vector<DamageStateDefinition> DamageStatesAt(std::initializer_list<float> fractions);

struct DamageableDefinition {
  float maximumHealth = 100.0f;
  int32_t armourClass = 0;
  int32_t fragile = 0;
  int32_t groupOne = 0;
  int32_t keepWreck = 0;
  int32_t mayBeWeak = 0;
  int32_t contactCount = 0;
  float removalTime = 0.0f;
  std::vector<DamageStateDefinition> states;
  std::string deathEffect;
  std::string deathSound;
  std::vector<std::pair<std::string, int32_t>> debris;
  int32_t announcement = -1;
};
TuneRecord DamageableRecord(const DamageableDefinition& def);
// The record at `at` of the block (60 bytes, already reserved), its states,
// debris and names appended.
void PutDamageable(TuneBlockBuilder& block, uint32_t at, const DamageableDefinition& def);

// A composite object's parameters (132 bytes): add-physob flag, add-
// damageable flag, the mover parameters (60 bytes at 8), the damageable
// record (60 bytes at 68) and a pointer to the use prompt's text id.
struct MultiObDefinition {
  bool addPhysOb = false;
  bool addDamageable = false;
  MoverParametersDef physOb;
  DamageableDefinition damageable;
  std::string promptText;
};
TuneRecord MultiObRecord(const MultiObDefinition& def);

// A window's record (20 bytes): break effect, effect count, break sound,
// armour class, health (negative: never breaks).
struct WindowDefinition {
  std::string breakEffect;
  int32_t breakEffectCount = 0;
  std::string breakSound;
  int32_t armourClass = 0;
  float health = 10.0f;
};
TuneRecord WindowRecord(const WindowDefinition& def);

// A rubble piece's record (24 bytes): friction, restitution, spin jitter,
// impact sounds {pointer to 12-byte entries, count}, effect name.
struct RubbleDefinition {
  float friction = 0.5f;
  float restitution = 0.3f;
  float spinJitter = 0.0f;
  std::vector<MoverImpactSoundDef> impactSounds;
  std::string effect;
};
TuneRecord RubbleRecord(const RubbleDefinition& def);

// A texture scroller's record (20 bytes): entries {pointer to 40-byte
// entries, count}, int32 trigger mode, float trigger distance, track name.
// An entry: channel, animate flag, render animation, playback, start frame,
// scroll flag, scroll key (int32 each), scroll vector (three floats).
struct TextureAnimEntryDef {
  int32_t channel = 0;
  int32_t animate = 0;
  int32_t renderAnim = 0;
  int32_t playback = 0;
  int32_t startFrame = 0;
  int32_t scroll = 0;
  int32_t scrollKey = 0;
  std::array<float, 3> vector{};
};
struct TextureAnimScrollDefinition {
  std::vector<TextureAnimEntryDef> entries;
  int32_t triggerMode = 0;
  float triggerDistance = 0.0f;
  std::string trackName;
};
TuneRecord TextureAnimScrollRecord(const TextureAnimScrollDefinition& def);

// A cinematic actor's character record (2864 bytes, the fields the actor
// reads; the rest zero): int32 at 76 (own model), model list A at 112 and
// B at 1352 ({pointer, count} of {pointer, count} lists of 12-byte models
// {name, float distance, int32 rounding}), int32 at 236, floats at 260 and
// 264 (idle time range), int32 at 376, head bones at 1884 ({pointer, count}
// of 32-byte {name, weight, three minimum and three maximum degrees}),
// int32 light group at 2104, shadow mode at 2852, actor mode at 2860.
struct CinModelDef {
  std::string name;
  float distance = 0.0f;
  int32_t rounding = 0;
};
struct CinHeadBoneDef {
  std::string name;
  float weight = 1.0f;
  std::array<float, 3> minimum{};
  std::array<float, 3> maximum{};
};
struct CinActorDefinition {
  int32_t ownModel = 0;
  std::vector<std::vector<CinModelDef>> listA;
  int32_t flagB = 0;
  float idleMinimum = 0.0f;
  float idleMaximum = 0.0f;
  int32_t flagC = 0;
  std::vector<std::vector<CinModelDef>> listB;
  std::vector<CinHeadBoneDef> headBones;
  int32_t lightGroup = 0;
  int32_t shadowMode = 0;
  int32_t actorMode = 0;
};
TuneRecord CinActorRecord(const CinActorDefinition& def);

// Deploy parameters of a deployable wall (56 bytes at `at`); a flash is
// written only when set.
struct DeployFlashDef {
  std::array<float, 6> values{};  // colour (3), intensity, duration, forward offset
};
struct DeployParamsDefinition {
  std::vector<int32_t> colourItems;
  std::string sparkEffect;
  std::string deploySound;
  std::string deployedSound;
  std::string destroyedSound;
  std::string deployEffect;
  std::string destroyedEffect;
  std::optional<DeployFlashDef> deployFlash;
  std::optional<DeployFlashDef> deployedFlash;
  std::optional<DeployFlashDef> destroyedFlash;
};
void PutDeployParams(TuneBlockBuilder& block, uint32_t at, const DeployParamsDefinition& def);

struct RiotWallDefinition {
  DeployParamsDefinition deploy;
  float health = 100.0f;  // negative: immune to all but type 7
  float electromagneticHealth = 50.0f;
  int32_t armourClass = 0;
  float lifetime = 30.0f;
  MoverParametersDef physics;
};
TuneRecord RiotWallRecord(const RiotWallDefinition& def);

TuneRecord SpreadBombRecord(const std::string& loopSound);

struct StickyDefinition {
  bool dropAsDebris = true;
  MoverParametersDef mover;
  float debrisRadius = 2.0f;
  std::string stickSound;
};
TuneRecord StickyRecord(const StickyDefinition& def);
// The 72 bytes at `at` of a record that embeds a sticky record (barbs).
void PutStickyTune(TuneBlockBuilder& block, uint32_t at, const StickyDefinition& def);

struct StickyPayloadDefinition {
  float radius = 100.0f;
  float centreDamage = 20.0f;
  float edgeDamage = 5.0f;
  float centrePush = 2.0f;
  float edgePush = 1.0f;
  float period = 0.5f;
  std::string effect;
};
TuneRecord StickyPayloadRecord(const StickyPayloadDefinition& def);
// The 28 bytes at `at` (a missile's sticky payload record).
void PutStickyPayload(TuneBlockBuilder& block, uint32_t at, const StickyPayloadDefinition& def);
// A damage volume's class record (60 bytes): damage, damage type, the
// ElectroMagnetic damage, sweep and hit intervals, the quiet-death word and
// its two flags, sweep-every-step, ambient effect, grid spacing, fade rate,
// full-screen effect name, effect-set variants {pointer, count}.
struct DamageVolumeDefinition {
  float damage = 0.0f;
  int32_t damageType = 0;
  float emDamage = 0.0f;
  float sweepInterval = 0.0f;
  float hitInterval = 0.0f;
  int32_t quietDeath = 0;
  int32_t quietFlag = 0;
  int32_t quietSecondFlag = 0;
  int32_t sweepEveryStep = 0;
  std::string ambientEffect;
  float ambientSpacing = 0.0f;
  float fadeRate = 0.0f;
  std::string screenEffect;
  std::vector<BehaviorFxDescDef> effects;
};
TuneRecord DamageVolumeRecord(const DamageVolumeDefinition& def);
// A damage volume's placement (24 bytes): the volume's shape, then the
// starts-inactive word.
TuneRecord DamageVolumePlacementRecord(const VolumeShapeDefinition& shape, bool startsInactive);

// A table of int32 words {pointer, count} put at slot (no table: both 0).
void PutIntTable(TuneBlockBuilder& block, uint32_t slot, const std::vector<int32_t>& values);

// The sounds of one fade: start, hold (looped while it runs), end.
struct FadeSoundsDefinition {
  float time = 0.0f;
  std::string start;
  std::string hold;
  std::string end;
};

// A team tint's record (44 bytes): a word 0, the team colour slots
// {pointer, count}, then the fade-on and fade-off times and sounds.
struct TeamTintDefinition {
  std::vector<int32_t> items;
  FadeSoundsDefinition on;
  FadeSoundsDefinition off;
};
TuneRecord TeamTintRecord(const TeamTintDefinition& def);
// The same 44 bytes at `at` of a block (its lists follow the block).
void PutTeamTint(TuneBlockBuilder& block, uint32_t at, const TeamTintDefinition& def);

// A riot door's class record (64 bytes): team slots, fading slots, the
// open and close fades, the two prompt texts, the panel class name and the
// hack time.
struct RiotDoorDefinition {
  std::vector<int32_t> teamItems;
  std::vector<int32_t> fadeItems;
  FadeSoundsDefinition open;
  FadeSoundsDefinition close;
  std::string promptClosed;
  std::string promptOpen;
  std::string panelClass;
  float hackTime = 0.0f;
};
TuneRecord RiotDoorRecord(const RiotDoorDefinition& def);
// A team object's placement: the team word (4 bytes).
TuneRecord TeamPlacementRecord(int32_t team);

// A team base's class record (40 bytes): radius, team, the appearance lists
// (parts, nodes), three effect names (team 0, team 1, neutral) and the use
// prompt's text id (empty: none).
struct TeamBaseDefinition {
  float radius = 0.0f;
  int32_t team = 0;
  std::vector<int32_t> appearanceParts;
  std::vector<int32_t> appearanceNodes;
  std::string effects[3];
  std::string promptText;
};
TuneRecord TeamBaseRecord(const TeamBaseDefinition& def);

// An assault base's class record (20 bytes): full health, team, armour
// class, its shield's class and its use prompt's text id (empty: none).
TuneRecord AssaultBaseRecord(float maxHealth, int32_t team, int32_t armourClass,
                             const std::string& shieldClass = std::string(),
                             const std::string& promptText = std::string());
// A capture point's class record ("assaultpoint", 8 bytes): the seconds the
// multitool takes to capture it and its use prompt's text id (empty: none).
TuneRecord AssaultPointRecord(float captureSeconds, const std::string& promptText = std::string());

// What a gun reads of its weapon record (184 bytes, the rest 0): the muzzle
// node (word 16), the projectile kind (word 20) and the projectile class
// name (word 180).
TuneRecord GunWeaponRecord(int32_t muzzleNode, int32_t projectileKind, const std::string& projectileClass);

// ---- cloth flags and clan-tinted guns ----
struct WavingFlagDefinition {
  std::string animClass;  // empty: no controller
  std::string part1Animation, part2Animation, bothAnimation;
  int32_t firstGroup = -1;
  int32_t lastGroup = -1;
  float windScale = 0.0f;
};
TuneRecord WavingFlagRecord(const WavingFlagDefinition& flag);
// The multiplayer flag's animator record.
TuneRecord FlagAnimatorRecord(const std::string& animation, int32_t firstWave, int32_t lastWave, float windScale);
// The avatar gun's class data: its clan nodes; its parameters: the node
// index word.
TuneRecord GunNodeListRecord(const std::vector<int32_t>& nodes);
TuneRecord GunNodeIndexRecord(int32_t node);
struct GunForPlayerDefinition {
  std::vector<int32_t> nodes;
  size_t layerEntries = 0;  // 44-byte entries, each filled with its index
  std::string animClass;
  std::vector<RopeDefinitionDesc> ropes;  // when given: the entries, one rope each
};
TuneRecord GunForPlayerRecord(const GunForPlayerDefinition& gun);

}  // namespace tools
