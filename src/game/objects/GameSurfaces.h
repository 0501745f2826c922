// Game surfaces: every collision material names its kind of surface with
// the symbol attribute "GameSurface" (glass, metal, water ...). One surface
// table, the tune record "gamesurfacedatabase", gives each kind its effects
// and sounds for impacts (a bullet or blast hitting it; chosen by a key
// list) and contacts (something touching or landing on it; chosen by one
// key). A placed "gamesurface" object may replace the sound sets of chosen
// kinds for as long as it lives.
//
// Table layout (32-bit words; pointers are EE addresses inside the record):
// 35 effect entries of 24 bytes, then 35 sound entries of 16 bytes (1400
// bytes). Kinds map to table slots by the index except that "flesh" (16)
// lies in slot 22 and kinds 17-22 one slot lower (16-21). The table comes
// from a file: every list, name and count is checked before it is used, and
// a table that does not hold together is reported and not used.
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "world/creatures/CreatureEffects.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {
class Behavior;
class Creature;
struct CollisionSummary;
class TuneData;
}  // namespace vrk

namespace game {

inline constexpr int kSurfaceSlotCount = 35;
inline constexpr int kSurfaceKindFlesh = 16;
inline constexpr int kSurfaceKindStone = 8;

using SoundNameList = console::Ptr32<const console::Ptr32<const char>>;

struct ContactEffectElement {
  int32_t key;
  console::Ptr32<const vrk::EffectRecord> effects;
  int32_t effectCount;
  uint32_t unread[3];
};
static_assert(sizeof(ContactEffectElement) == 24);

struct ContactSoundElement {
  int32_t key;
  SoundNameList sounds;
  int32_t soundCount;
};
static_assert(sizeof(ContactSoundElement) == 12);

struct ImpactEffectElement {
  console::Ptr32<const int32_t> keys;
  int32_t keyCount;
  console::Ptr32<const vrk::EffectRecord> effects;
  int32_t effectCount;
  console::Ptr32<const char> decalTexture;  // read by the impact-effect manager
  uint32_t decalReference;
  uint32_t unread[7];
};
static_assert(sizeof(ImpactEffectElement) == 52);

struct ImpactSoundElement {
  console::Ptr32<const int32_t> keys;
  int32_t keyCount;
  SoundNameList sounds;
  int32_t soundCount;
};
static_assert(sizeof(ImpactSoundElement) == 16);

struct SurfaceEffectEntry {
  console::Ptr32<const ContactEffectElement> contacts;
  int32_t contactCount;
  console::Ptr32<const ImpactEffectElement> impacts;
  int32_t impactCount;
  uint32_t unread[2];
};
static_assert(sizeof(SurfaceEffectEntry) == 24);

struct SurfaceSoundEntry {
  console::Ptr32<const ContactSoundElement> contacts;
  int32_t contactCount;
  console::Ptr32<const ImpactSoundElement> impacts;
  int32_t impactCount;
};
static_assert(sizeof(SurfaceSoundEntry) == 16);

struct SurfaceTable {
  SurfaceEffectEntry effects[kSurfaceSlotCount];
  SurfaceSoundEntry sounds[kSurfaceSlotCount];
};
static_assert(sizeof(SurfaceTable) == 1400);
static_assert(offsetof(SurfaceTable, sounds) == 840);

// The parameters of a "gamesurface" object: sound entries in table slots.
struct SurfaceOverride {
  SurfaceSoundEntry sounds[kSurfaceSlotCount];
};
static_assert(sizeof(SurfaceOverride) == 560);

// A pair {effect part, sound part}; either may be null.
template <class Effect, class Sound>
struct SurfaceSelectionPair {
  const Effect* effect = nullptr;
  const Sound* sound = nullptr;
};
using SurfaceSelection = SurfaceSelectionPair<SurfaceEffectEntry, SurfaceSoundEntry>;
using ImpactSelection = SurfaceSelectionPair<ImpactEffectElement, ImpactSoundElement>;
using ContactSelection = SurfaceSelectionPair<ContactEffectElement, ContactSoundElement>;

// The table slot of a surface kind: kinds outside 1-34 take slot 0.
int SurfaceSlot(int surface);

// Checks a table (or an override's sound entries) against where its record
// may reach: every element list, key list, effect list, effect name and
// sound name. False, reported, at the first that does not fit.
bool CheckSurfaceTable(const SurfaceTable& table, const vrk::RecordExtent& extent, const char* reader);
bool CheckSurfaceSounds(const SurfaceSoundEntry (&sounds)[kSurfaceSlotCount], const vrk::RecordExtent& extent,
                        const char* reader);

// Decides whether an impact sound may play at a point (the impact-effect
// manager keeps distant and crowded impacts quiet). Without a gate every
// impact sound plays.
using SurfaceSoundGate = bool (*)(const vrk::Vector3& point);
void SetSurfaceSoundGate(SurfaceSoundGate gate);
SurfaceSoundGate GetSurfaceSoundGate();
// Whether the gate lets an impact sound play at the point (no gate: yes).
bool SurfaceSoundAllowed(const vrk::Vector3& point);

}  // namespace game

// The one surface database of a game, from initialisation to shutdown.
class GameSurfaceDatabase : public vrk::Singleton<GameSurfaceDatabase> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  static constexpr const char* kTuneName = "gamesurfacedatabase";

  // Holds the tune record "gamesurfacedatabase" and uses its data as the
  // table; no record, or one that fails its checks, leaves no table.
  GameSurfaceDatabase();
  ~GameSurfaceDatabase();

  // The surface kind of a collision result: its material's "GameSurface"
  // name, or 0 (no material, no attribute, or a name not in the list).
  static int FindSurface(const vrk::CollisionSummary& summary);
  // The index of the name among glass ... walker; "flesh" is never matched;
  // no match gives 0.
  static int SurfaceFromName(const vrk::Symbol& name);

  const game::SurfaceTable* GetTable() const { return table_; }
  // Where the table's names and lists lie: the blocks of its record.
  vrk::RecordExtent GetExtent() const { return vrk::RecordExtent(record_.Get()); }
  // Installs an override's sound entries with the creature that owns them;
  // the override counts only while that creature lives.
  void SetOverride(const game::SurfaceOverride* sounds, vrk::Creature* owner);

  // Selections: each overwrites its pair in the database and returns it;
  // null without a table.
  const game::SurfaceSelection* Select(int surface);
  const game::ImpactSelection* StartImpactEffects(int surface, int32_t key);
  const game::ContactSelection* StartContactEffects(int surface, int32_t key);

 private:
  bool OverrideCounts() const;

  const game::SurfaceTable* table_ = nullptr;
  const game::SurfaceOverride* override_ = nullptr;
  game::SurfaceSelection surface_;
  game::ImpactSelection impact_;
  game::ContactSelection contact_;
  vrk::WeakRef owner_;
  vrk::RefPtr<vrk::TuneData> record_;
};

namespace game {

// What callers use, through the database when there is one.
namespace SurfaceEffects {
const SurfaceSelection* Select(int surface);
const ImpactSelection* StartImpactEffects(int surface, int32_t key);
const ContactSelection* StartContactEffects(int surface, int32_t key);
// Where the effect elements of the selections lie (the database's record);
// no known extent without a database, when there are no selections.
vrk::RecordExtent Extent();
// Plays the sounds at the point (impact sounds through the gate), and with
// withEffects the effects in a frame facing the direction, when the point
// is in view of the active camera.
void PlayImpactAt(const ImpactSelection* selection, const vrk::Vector3& point, const vrk::Vector3& direction,
                  vrk::Creature* source, bool withEffects);
void PlayContactAt(const ContactSelection* selection, const vrk::Vector3& point, const vrk::Vector3& direction,
                   vrk::Creature* source, bool withEffects);
}  // namespace SurfaceEffects

// The behaviours "gamesurfacedatabase" (does nothing) and "gamesurface"
// (installs its parameters as the override).
vrk::Behavior* GameSurfaceDatabaseBehaviorFactory(vrk::Creature* owner);
vrk::Behavior* GameSurfaceBehaviorFactory(vrk::Creature* owner);

}  // namespace game
