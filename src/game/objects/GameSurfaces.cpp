#include "game/objects/GameSurfaces.h"

#include <cmath>
#include <cstring>

#include "collision/WorldSweep.h"
#include "game/objects/CameraView.h"
#include "foundation/DebugOutput.h"
#include "foundation/Matrix.h"
#include "foundation/Math.h"
#include "platform/TuneData.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureSound.h"

namespace game {

namespace {

// The kinds a material may name, by index; index 16 ("flesh") is never
// produced from a name, so it is left out of the comparison.
const char* const kSurfaceNames[kSurfaceSlotCount] = {
    nullptr,       "glass", "metal",   "metal_grating", "stucco",     "water", "dirt",   "wood",
    "stone",       "marble", "carpet", "brush",         "mud",        "wet",   "vent",   "brick",
    nullptr,       "generic", "paper", "neon",          "lamp",       "monitor", "pipe", "forcefield",
    "unbreakableglass", "debris", "thinmetal", "secondseat", "oily", "enemyforcefield", "fpforcefield",
    "electronics", "bot",   "tank",    "walker"};

SurfaceSoundGate s_gate = nullptr;

// A list of count items is sound when it is empty or lies in the extent.
template <class T>
const T* CheckedList(const console::Ptr32<const T>& at, int32_t count, const vrk::RecordExtent& extent,
                     const char* reader, const char* what, bool& ok) {
  if (count < 0) {
    vrk::ReportError("%s: %s count %d is negative\n", reader, what, count);
    ok = false;
    return nullptr;
  }
  if (count == 0) return nullptr;
  const T* items = vrk::CheckedRecords(at, count, extent, reader, what);
  if (items == nullptr) ok = false;
  return items;
}

bool EffectsFit(const console::Ptr32<const vrk::EffectRecord>& at, int32_t count, const vrk::RecordExtent& extent,
                const char* reader) {
  bool ok = true;
  const vrk::EffectRecord* records = CheckedList(at, count, extent, reader, "effect records", ok);
  for (int32_t i = 0; ok && records != nullptr && i < count; ++i) ok = vrk::NameFits(records[i].name, extent, reader);
  return ok;
}

bool SoundsFit(const SoundNameList& at, int32_t count, const vrk::RecordExtent& extent, const char* reader) {
  bool ok = true;
  const console::Ptr32<const char>* names = CheckedList(at, count, extent, reader, "sound names", ok);
  for (int32_t i = 0; ok && names != nullptr && i < count; ++i) ok = vrk::NameFits(names[i], extent, reader);
  return ok;
}

bool KeysFit(const console::Ptr32<const int32_t>& at, int32_t count, const vrk::RecordExtent& extent,
             const char* reader) {
  bool ok = true;
  CheckedList(at, count, extent, reader, "keys", ok);
  return ok;
}

// The decal record's model, texture and second texture names (words 0, 1
// and 3 after the element's first 24 bytes), looked up when a shot lands.
bool DecalNamesFit(const ImpactEffectElement& element, const vrk::RecordExtent& extent, const char* reader) {
  for (const uint32_t word : {element.unread[0], element.unread[1], element.unread[3]}) {
    if (!vrk::NameFits(console::Ptr32<const char>::FromRaw(word), extent, reader)) return false;
  }
  return true;
}

bool EffectEntryFits(const SurfaceEffectEntry& entry, const vrk::RecordExtent& extent, const char* reader) {
  bool ok = true;
  const ContactEffectElement* contacts =
      CheckedList(entry.contacts, entry.contactCount, extent, reader, "contact effect elements", ok);
  for (int32_t i = 0; ok && contacts != nullptr && i < entry.contactCount; ++i)
    ok = EffectsFit(contacts[i].effects, contacts[i].effectCount, extent, reader);
  const ImpactEffectElement* impacts =
      ok ? CheckedList(entry.impacts, entry.impactCount, extent, reader, "impact effect elements", ok) : nullptr;
  for (int32_t i = 0; ok && impacts != nullptr && i < entry.impactCount; ++i) {
    ok = KeysFit(impacts[i].keys, impacts[i].keyCount, extent, reader) &&
         EffectsFit(impacts[i].effects, impacts[i].effectCount, extent, reader) &&
         vrk::NameFits(impacts[i].decalTexture, extent, reader) && DecalNamesFit(impacts[i], extent, reader);
  }
  return ok;
}

bool SoundEntryFits(const SurfaceSoundEntry& entry, const vrk::RecordExtent& extent, const char* reader) {
  bool ok = true;
  const ContactSoundElement* contacts =
      CheckedList(entry.contacts, entry.contactCount, extent, reader, "contact sound elements", ok);
  for (int32_t i = 0; ok && contacts != nullptr && i < entry.contactCount; ++i)
    ok = SoundsFit(contacts[i].sounds, contacts[i].soundCount, extent, reader);
  const ImpactSoundElement* impacts =
      ok ? CheckedList(entry.impacts, entry.impactCount, extent, reader, "impact sound elements", ok) : nullptr;
  for (int32_t i = 0; ok && impacts != nullptr && i < entry.impactCount; ++i) {
    ok = KeysFit(impacts[i].keys, impacts[i].keyCount, extent, reader) &&
         SoundsFit(impacts[i].sounds, impacts[i].soundCount, extent, reader);
  }
  return ok;
}

bool ListHas(const console::Ptr32<const int32_t>& keys, int32_t count, int32_t key) {
  for (int32_t i = 0; i < count; ++i) {
    if (keys.get()[i] == key) return true;
  }
  return false;
}

// The last element whose key list holds key; failing that, the last one
// whose list holds the wildcard 0.
template <class Element>
const Element* LastListing(const console::Ptr32<const Element>& elements, int32_t count, int32_t key) {
  const Element* match = nullptr;
  for (int32_t pass = 0; pass < 2 && match == nullptr; ++pass) {
    const int32_t wanted = pass == 0 ? key : 0;
    for (int32_t i = 0; i < count; ++i) {
      const Element& e = elements.get()[i];
      if (e.keyCount > 0 && ListHas(e.keys, e.keyCount, wanted)) match = &e;
    }
  }
  return match;
}

// The first element of that key; failing that, the first of key 0.
template <class Element>
const Element* FirstWithKey(const console::Ptr32<const Element>& elements, int32_t count, int32_t key) {
  for (int32_t pass = 0; pass < 2; ++pass) {
    const int32_t wanted = pass == 0 ? key : 0;
    for (int32_t i = 0; i < count; ++i) {
      if (elements.get()[i].key == wanted) return &elements.get()[i];
    }
  }
  return nullptr;
}

void PlaySounds(const SoundNameList& names, int32_t count, const vrk::Vector3& point) {
  const vrk::Vector4 at(point.x, point.y, point.z, 1.0f);
  for (int32_t i = 0; i < count; ++i) {
    if (const char* name = names.get()[i].get()) vrk::PlaySound(name, &at);
  }
}

// Within 60 degrees of where the active camera looks.
bool InView(const vrk::Vector3& point) {
  float cosine = 0.0f;
  return ActiveCameraViewCosine(point, cosine) && cosine > 0.5f;
}

// The effect records that start now (delay 0 or less), in a frame facing
// the direction at the point.
void PlayEffects(const console::Ptr32<const vrk::EffectRecord>& records, int32_t count, const vrk::Vector3& point,
                 const vrk::Vector3& direction, vrk::Creature* source) {
  if (count <= 0 || !InView(point)) return;
  vrk::Matrix frame;
  vrk::Matrix::FromDirection(frame, direction);
  frame.m[3][0] = point.x;
  frame.m[3][1] = point.y;
  frame.m[3][2] = point.z;
  for (int32_t i = 0; i < count; ++i) {
    const vrk::EffectRecord& r = records.get()[i];
    if (r.delay > 0.0f || r.name.raw() == 0) continue;
    vrk::Matrix local;
    vrk::Matrix::Compose(vrk::Vector3::kOne, r.GetAngles(), r.GetOffset(), local);
    vrk::Matrix placed;
    vrk::Matrix::Multiply(placed, frame, local);
    vrk::StartEffectWithMatrix(vrk::Symbol(r.name.get()), placed, source);
  }
}

}  // namespace

int SurfaceSlot(int surface) {
  if (surface < 1 || surface >= kSurfaceSlotCount) return 0;
  if (surface == kSurfaceKindFlesh) return 22;
  if (surface >= 17 && surface <= 22) return surface - 1;
  return surface;
}

bool CheckSurfaceSounds(const SurfaceSoundEntry (&sounds)[kSurfaceSlotCount], const vrk::RecordExtent& extent,
                        const char* reader) {
  for (const SurfaceSoundEntry& entry : sounds) {
    if (!SoundEntryFits(entry, extent, reader)) return false;
  }
  return true;
}

bool CheckSurfaceTable(const SurfaceTable& table, const vrk::RecordExtent& extent, const char* reader) {
  for (const SurfaceEffectEntry& entry : table.effects) {
    if (!EffectEntryFits(entry, extent, reader)) return false;
  }
  return CheckSurfaceSounds(table.sounds, extent, reader);
}

void SetSurfaceSoundGate(SurfaceSoundGate gate) { s_gate = gate; }
SurfaceSoundGate GetSurfaceSoundGate() { return s_gate; }

bool SurfaceSoundAllowed(const vrk::Vector3& point) { return s_gate == nullptr || s_gate(point); }

}  // namespace game

// ---- the database ----

GameSurfaceDatabase::GameSurfaceDatabase() {
  vrk::TuneDataType* type = vrk::GetTuneDataType();
  record_ = type != nullptr ? vrk::FindTuneData(type, vrk::Symbol(kTuneName)) : nullptr;
  if (record_.Get() == nullptr || record_->GetData() == nullptr) return;
  const auto* table = record_->As<game::SurfaceTable>();
  if (table == nullptr) {
    vrk::ReportError("%s: its record of %u bytes is shorter than a surface table; no surface effects\n", kTuneName,
                     record_->GetSize());
    return;
  }
  if (!game::CheckSurfaceTable(*table, vrk::RecordExtent(record_.Get()), kTuneName)) {
    vrk::ReportError("%s: the table does not fit its record; no surface effects\n", kTuneName);
    return;
  }
  table_ = table;
}

GameSurfaceDatabase::~GameSurfaceDatabase() = default;

int GameSurfaceDatabase::SurfaceFromName(const vrk::Symbol& name) {
  const char* text = name.GetText();
  if (text == nullptr) return 0;
  for (int i = 1; i < game::kSurfaceSlotCount; ++i) {
    if (game::kSurfaceNames[i] != nullptr && std::strcmp(game::kSurfaceNames[i], text) == 0) return i;
  }
  return 0;
}

int GameSurfaceDatabase::FindSurface(const vrk::CollisionSummary& summary) {
  const vrk::CollisionMaterial* material = summary.material.get();
  if (material == nullptr) return 0;
  vrk::Symbol name;
  if (!material->GetKeywordSet().GetSymbol(vrk::Symbol("GameSurface"), name, 0)) return 0;
  return SurfaceFromName(name);
}

void GameSurfaceDatabase::SetOverride(const game::SurfaceOverride* sounds, vrk::Creature* owner) {
  override_ = sounds;
  owner_ = owner != nullptr ? owner->GetWeakRef() : vrk::WeakRef();
}

bool GameSurfaceDatabase::OverrideCounts() const { return override_ != nullptr && owner_.GetRaw() != nullptr; }

const game::SurfaceSelection* GameSurfaceDatabase::Select(int surface) {
  if (table_ == nullptr) return nullptr;
  const int slot = game::SurfaceSlot(surface);
  surface_.effect = &table_->effects[slot];
  surface_.sound = &table_->sounds[slot];
  if (OverrideCounts()) {
    const game::SurfaceSoundEntry& replacement = override_->sounds[slot];
    if (replacement.contactCount != 0 || replacement.impactCount != 0) surface_.sound = &replacement;
  }
  return &surface_;
}

const game::ImpactSelection* GameSurfaceDatabase::StartImpactEffects(int surface, int32_t key) {
  const game::SurfaceSelection* s = Select(surface);
  if (s == nullptr) return nullptr;
  impact_ = {};
  if (s->effect != nullptr) impact_.effect = game::LastListing(s->effect->impacts, s->effect->impactCount, key);
  if (s->sound != nullptr) impact_.sound = game::LastListing(s->sound->impacts, s->sound->impactCount, key);
  return &impact_;
}

const game::ContactSelection* GameSurfaceDatabase::StartContactEffects(int surface, int32_t key) {
  const game::SurfaceSelection* s = Select(surface);
  if (s == nullptr) return nullptr;
  contact_ = {};
  if (s->effect != nullptr) contact_.effect = game::FirstWithKey(s->effect->contacts, s->effect->contactCount, key);
  if (s->sound != nullptr) contact_.sound = game::FirstWithKey(s->sound->contacts, s->sound->contactCount, key);
  return &contact_;
}

// ---- callers' entry points and the behaviours ----

namespace game {

namespace SurfaceEffects {

const SurfaceSelection* Select(int surface) {
  GameSurfaceDatabase* db = GameSurfaceDatabase::Get();
  return db != nullptr ? db->Select(surface) : nullptr;
}

const ImpactSelection* StartImpactEffects(int surface, int32_t key) {
  GameSurfaceDatabase* db = GameSurfaceDatabase::Get();
  return db != nullptr ? db->StartImpactEffects(surface, key) : nullptr;
}

const ContactSelection* StartContactEffects(int surface, int32_t key) {
  GameSurfaceDatabase* db = GameSurfaceDatabase::Get();
  return db != nullptr ? db->StartContactEffects(surface, key) : nullptr;
}

vrk::RecordExtent Extent() {
  GameSurfaceDatabase* db = GameSurfaceDatabase::Get();
  return db != nullptr ? db->GetExtent() : vrk::RecordExtent();
}

void PlayImpactAt(const ImpactSelection* selection, const vrk::Vector3& point, const vrk::Vector3& direction,
                  vrk::Creature* source, bool withEffects) {
  if (selection == nullptr) return;
  if (const ImpactSoundElement* sound = selection->sound) {
    if (s_gate == nullptr || s_gate(point)) PlaySounds(sound->sounds, sound->soundCount, point);
  }
  if (withEffects && selection->effect != nullptr)
    PlayEffects(selection->effect->effects, selection->effect->effectCount, point, direction, source);
}

void PlayContactAt(const ContactSelection* selection, const vrk::Vector3& point, const vrk::Vector3& direction,
                   vrk::Creature* source, bool withEffects) {
  if (selection == nullptr) return;
  if (const ContactSoundElement* sound = selection->sound) {
    if (s_gate == nullptr || s_gate(point)) PlaySounds(sound->sounds, sound->soundCount, point);
  }
  if (withEffects && selection->effect != nullptr)
    PlayEffects(selection->effect->effects, selection->effect->effectCount, point, direction, source);
}

}  // namespace SurfaceEffects

namespace {

class GameSurfaceDatabaseBehavior : public vrk::Behavior {};

class GameSurfaceBehavior : public vrk::Behavior {
 public:
  vrk::String GetTypeName() const override { return vrk::String("gamesurface"); }
  // The parameters become the override, owned by this creature; parameters
  // that do not fit their record are reported and not installed.
  void Initialise(const void* parameters) override {
    GameSurfaceDatabase* db = GameSurfaceDatabase::Get();
    if (db == nullptr) return;
    const auto* sounds = vrk::CheckedRecord<SurfaceOverride>(parameters, GetParametersExtent(), "gamesurface");
    if (sounds != nullptr && !CheckSurfaceSounds(sounds->sounds, GetParametersExtent(), "gamesurface")) sounds = nullptr;
    db->SetOverride(sounds, sounds != nullptr ? GetOwner() : nullptr);
  }
};

}  // namespace

vrk::Behavior* GameSurfaceDatabaseBehaviorFactory(vrk::Creature*) { return new GameSurfaceDatabaseBehavior(); }
vrk::Behavior* GameSurfaceBehaviorFactory(vrk::Creature*) { return new GameSurfaceBehavior(); }

}  // namespace game
