#include "world/EmitterBehaviors.h"

#include <cmath>

#include "foundation/DebugOutput.h"
#include "foundation/Matrix.h"
#include "render/EffectFactory.h"
#include "render/EffectInstance.h"
#include "render/EffectManager.h"
#include "vrkSound/SoundInstance.h"
#include "world/Creature.h"
#include "world/CreatureLists.h"
#include "world/CreatureProcess.h"
#include "world/CreatureSound.h"
#include "world/LevelRecordChecks.h"
#include "world/StateStream.h"

namespace vrk {

namespace {

// Effects are placed again once the creature moved or turned this far
// (squared: 0.1 units, about 0.1 rad).
constexpr float kReplaceThreshold2 = 0.01f;

Vector3 Xyz(const Vector4& v) { return Vector3(v.x, v.y, v.z); }

float Distance2(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

uint32_t CellKey(const Creature& creature) {
  Cell* cell = creature.GetCell();
  return cell != nullptr ? console::ToAddr(cell) : 0;
}

// The entry's frame: its own turn and offset, then the creature's world
// transform.
void EntryPlacement(const EffectEntry& entry, const Creature& creature, Matrix& out) {
  Matrix local;
  Matrix::FromEuler(local, entry.rotation);
  local.m[3][0] = entry.offset.x;
  local.m[3][1] = entry.offset.y;
  local.m[3][2] = entry.offset.z;
  Matrix::Multiply(out, creature.GetMatrixOrDefault(), local);
}

Vector4 At(const Creature& creature) {
  const Vector4& p = creature.GetPosition();
  return Vector4(p.x, p.y, p.z, 1.0f);
}

// Effect types that never end by themselves are running again after a
// restore; one-shot effects are not replayed.
bool RunsUntilStopped(const String& name) {
  const RefPtr<EffectFactory> factory = EffectManager::FindFactory(Symbol(name));
  return factory && !factory->IsFinite();
}

}  // namespace

namespace {

// Emitter records come from level data: an array, record or name that does
// not lie in EE memory is refused with a report instead of being read.
template <class T>
const T* CheckedArray(const console::Ptr32<const T>& at, int32_t count, const char* what) {
  return CheckedRecords(at, count, "particle emitter", what);
}

const char* CheckedName(const console::Ptr32<const char>& name) { return CheckedText(name, "particle emitter"); }

}  // namespace

// The configuration of an emitter record of any of the three kinds, its
// arrays and names checked.
template <class Record>
ParticleEmitterBehavior::Config ParticleEmitterBehavior::RecordConfig(const Record& r) {
  return Config{CheckedName(r.mainEffect), r.startDisabled != 0, CheckedArray(r.entries, r.entryCount, "effect records"),
                r.entryCount, CheckedArray(r.sound, 1, "sound records")};
}

EffectInstance* EffectEntry::GetEffect() const { return effect.Get<EffectInstance>(); }

// ---------------------------------------------------------------------------
// ParticleEmitterBehavior

ParticleEmitterBehavior::~ParticleEmitterBehavior() {
  for (EffectEntry& entry : entries_) EffectHandle::Reset(&entry.effect);
  ReleaseSoundHandle(&loopSound_);
}

void ParticleEmitterBehavior::BuildEntries(Creature* creature, const char* mainEffect, const EffectRecord* records,
                                           int32_t count, bool enabled, bool restoring) {
  EffectEntry main;
  main.name = String(mainEffect);
  entries_.Add(main);
  for (int32_t i = 0; records != nullptr && i < count; ++i) {
    const EffectRecord& record = records[i];
    const char* name = CheckedName(record.name);
    if (name == nullptr) continue;
    EffectEntry entry;
    entry.name = String(name);
    entry.delay = record.delay;
    entry.offset = record.GetOffset();
    entry.rotation = record.GetAngles();
    entries_.Add(entry);
  }
  for (EffectEntry& entry : entries_) {
    if (restoring) {
      entry.delay = 0.0f;
      if (!entry.name.IsEmpty() && RunsUntilStopped(entry.name)) SetEntryActive(enabled, entry, creature);
    } else if (entry.delay == 0.0f) {
      SetEntryActive(enabled, entry, creature);
    }
  }
}

void ParticleEmitterBehavior::SetEntryActive(bool on, EffectEntry& entry, Creature* creature) {
  if (!on) {
    EffectHandle::Release(&entry.effect);
    entry.state = EffectEntry::kStopped;
    return;
  }
  entry.state = EffectEntry::kStarted;
  if (entry.name.IsEmpty() || creature == nullptr) return;
  EffectHandle::Reset(&entry.effect);
  Matrix placement;
  EntryPlacement(entry, *creature, placement);
  Vector3 angles;
  Matrix::GetEulerAngles(angles, placement);
  const Vector3 position(placement.m[3][0], placement.m[3][1], placement.m[3][2]);
  EffectInstance* effect = StartEffectWithParams(Symbol(entry.name), position, angles, creature->GetCell());
  entry.effect = WeakRef(effect);
  if (effect != nullptr) entry.hadEffect = true;
}

void ParticleEmitterBehavior::SetEnabled(bool on) {
  if (finished_ || enabled_ == on) return;
  Creature* owner = GetOwner();
  if (sound_ != nullptr && owner != nullptr) {
    const Vector4 at = At(*owner);
    if (on) {
      PlaySound(CheckedName(sound_->start), &at);
      PlaySoundWithHandle(CheckedName(sound_->loop), &loopSound_, &at);
    } else {
      PlaySound(CheckedName(sound_->stop), &at);
      StopSoundHandle(&loopSound_);
    }
  }
  for (EffectEntry& entry : entries_) SetEntryActive(on, entry, owner);
  enabled_ = on;
}

void ParticleEmitterBehavior::ClearEntries() {
  for (EffectEntry& entry : entries_) EffectHandle::Reset(&entry.effect);
  entries_.Clear();
}

void ParticleEmitterBehavior::RestoreFrom(const Config* config, StateReader& reader) {
  if (config == nullptr) {
    enabled_ = reader.ReadBool(false);
    reader.ReadBool(false);
    return;
  }
  const bool enabled = reader.ReadBool(!config->startDisabled);
  const bool restoring = reader.ReadBool(false);
  BuildEntries(GetOwner(), config->mainEffect, config->entries, config->entryCount, enabled, restoring);
  enabled_ = enabled;
  sound_ = config->sound;
}

void ParticleEmitterBehavior::StartConfig(const Config& config) {
  enabled_ = true;
  BuildEntries(GetOwner(), config.mainEffect, config.entries, config.entryCount, true, false);
  sound_ = config.sound;
}

void ParticleEmitterBehavior::SaveState(StateWriter& writer) {
  writer.WriteBool(enabled_);
  writer.WriteBool(true);
}

bool ParticleEmitterBehavior::HandleMessage(const CreatureMessage& message) {
  switch (message.GetId()) {
    case kMsgEffectNameQuery: {
      if (finished_) return false;
      String* text = message.Payload<String>();
      if (text != nullptr && entries_.GetCount() > 0) entries_[0].name = *text;
      return answersNameQuery_;
    }
    case kMsgProcess:
      return Process(message.GetStep());
    default:
      return false;
  }
}

void ParticleEmitterBehavior::UpdateLevel() {}

bool ParticleEmitterBehavior::Process(float dt) {
  if (!enabled_) return false;
  StartDueEntries(dt);
  Creature* owner = GetOwner();
  if (owner != nullptr && (owner->GetStateWord() & Creature::kStatic) == 0) FollowCreature(*owner);
  UpdateLevel();
  if (enabled_ && deleteWhenFinished_ && !finished_ && AllEffectsFinished()) {
    finished_ = true;
    QueueCreatureDeletion(owner);
  }
  return true;
}

void ParticleEmitterBehavior::StartDueEntries(float dt) {
  for (int i = 1; i < entries_.GetCount(); ++i) {
    EffectEntry& entry = entries_[i];
    if (entry.delay == 0.0f) continue;
    entry.delay -= dt;
    if (entry.delay <= 0.0f) {
      entry.delay = 0.0f;
      SetEntryActive(true, entry, GetOwner());
    }
  }
}

void ParticleEmitterBehavior::FollowCreature(Creature& creature) {
  const Vector3 position = Xyz(creature.GetPosition());
  const Vector3 orientation = Xyz(creature.GetOrientation());
  if (!(Distance2(lastPosition_, position) > kReplaceThreshold2) &&
      !(Distance2(lastOrientation_, orientation) > kReplaceThreshold2)) {
    return;
  }
  const uint32_t key = CellKey(creature);
  for (EffectEntry& entry : entries_) {
    EffectInstance* effect = entry.GetEffect();
    if (effect == nullptr) continue;
    Matrix placement;
    EntryPlacement(entry, creature, placement);
    effect->SetTransform(placement, key);
  }
  if (loopSound_ != nullptr) loopSound_->SetPosition(At(creature));
  lastPosition_ = position;
  lastOrientation_ = orientation;
}

// Every entry has had its effect and each of them has ended (an ended
// effect may already have been deleted by the effect manager).
bool ParticleEmitterBehavior::AllEffectsFinished() const {
  for (const EffectEntry& entry : entries_) {
    if (!entry.hadEffect) return false;
    const EffectInstance* effect = entry.GetEffect();
    if (effect != nullptr && !effect->IsDead()) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The plain variants

String SettableParticleEmitter::GetTypeName() const { return String("settableParticleEmitter"); }

void SettableParticleEmitter::RestoreState(const void* parameters, StateReader& reader) {
  const auto* record = static_cast<const EmitterRecord*>(parameters);
  if (record == nullptr) return RestoreFrom(nullptr, reader);
  const Config config = RecordConfig(*record);
  RestoreFrom(&config, reader);
}

namespace {

// The class data record the fixed variants read: the behaviour's own, else
// the creature's.
const void* ClassDataOf(const Behavior& behavior) {
  if (const void* data = behavior.GetClassData()) return data;
  const Creature* owner = behavior.GetOwner();
  return owner != nullptr ? owner->GetClassData() : nullptr;
}

}  // namespace

String FixedParticleEmitter::GetTypeName() const { return String("fixedParticleEmitter"); }

void FixedParticleEmitter::RestoreState(const void*, StateReader& reader) {
  const auto* record = static_cast<const FixedEmitterRecord*>(ClassDataOf(*this));
  if (record == nullptr) return RestoreFrom(nullptr, reader);
  const Config config = RecordConfig(*record);
  RestoreFrom(&config, reader);
}

// ---------------------------------------------------------------------------
// The LOD variants

ParticleEmitterBehavior::Config ParticleLODEmitter::LevelConfig(const EmitterLevelRecord& level) {
  return RecordConfig(level);
}

void ParticleLODEmitter::RestoreFromLevels(const EmitterLevelList* levels, StateReader& reader) {
  currentLevel_ = 0;
  answersNameQuery_ = false;
  levels_ = levels;
  const EmitterLevelRecord* records =
      levels != nullptr ? CheckedArray(levels->levels, levels->count, "detail levels") : nullptr;
  if (records == nullptr) {
    levels_ = nullptr;
    return RestoreFrom(nullptr, reader);
  }
  const Config config = LevelConfig(records[0]);
  RestoreFrom(&config, reader);
}

void ParticleLODEmitter::UpdateLevel() {
  if (levels_ == nullptr || levels_->count < 1 || levels_->levels.get() == nullptr) return;
  const Creature* owner = GetOwner();
  const Creature* camera = GetActiveCameraCreature();
  if (owner == nullptr || camera == nullptr) return;
  const float d = std::sqrt(Distance2(Xyz(camera->GetPosition()), Xyz(owner->GetPosition())));
  const EmitterLevelRecord* levels = levels_->levels.get();
  int32_t level = levels_->count - 1;
  for (int32_t i = 0; i < levels_->count - 1; ++i) {
    if (d < levels[i].maxDistance) {
      level = i;
      break;
    }
  }
  if (level == currentLevel_) return;
  SetEnabled(false);
  ClearEntries();
  currentLevel_ = level;
  const Config config = LevelConfig(levels[level]);
  StartConfig(config);
}

String SettableParticleLODEmitter::GetTypeName() const { return String("settableParticleLODEmitter"); }

void SettableParticleLODEmitter::RestoreState(const void* parameters, StateReader& reader) {
  RestoreFromLevels(static_cast<const EmitterLevelList*>(parameters), reader);
}

String FixedParticleLODEmitter::GetTypeName() const { return String("fixedParticleLODEmitter"); }

void FixedParticleLODEmitter::RestoreState(const void*, StateReader& reader) {
  RestoreFromLevels(static_cast<const EmitterLevelList*>(ClassDataOf(*this)), reader);
}

}  // namespace vrk
