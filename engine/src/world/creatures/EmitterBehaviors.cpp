#include "world/creatures/EmitterBehaviors.h"

#include <cmath>

#include "foundation/DebugOutput.h"
#include "foundation/Matrix.h"
#include "render/effects/EffectFactory.h"
#include "render/effects/EffectInstance.h"
#include "render/effects/EffectManager.h"
#include "vrkSound/SoundInstance.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/CreatureSound.h"
#include "world/regions/LevelRecordChecks.h"
#include "world/creatures/StateStream.h"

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

constexpr const char* kReader = "particle emitter";

}  // namespace

// The configuration of an emitter record of any of the three kinds: the
// record must fit in its extent, and its tables and names lie in it.
template <class Record>
ParticleEmitterBehavior::Config ParticleEmitterBehavior::RecordConfig(const Record& r, const RecordExtent& extent) {
  return Config{CheckedText(r.mainEffect, extent, kReader), r.startDisabled != 0,
                CheckedRecords(r.entries, r.entryCount, extent, kReader, "effect records"), r.entryCount,
                CheckedRecords(r.sound, 1, extent, kReader, "sound records"), extent};
}

EffectInstance* EffectEntry::GetEffect() const { return effect.Get<EffectInstance>(); }

// ---------------------------------------------------------------------------
// ParticleEmitterBehavior

ParticleEmitterBehavior::~ParticleEmitterBehavior() {
  for (EffectEntry& entry : entries_) EffectHandle::Reset(&entry.effect);
  ReleaseSoundHandle(&loopSound_);
}

void ParticleEmitterBehavior::BuildEntries(Creature* creature, const char* mainEffect, const EffectRecord* records,
                                           int32_t count, bool enabled, bool restoring, const RecordExtent& extent) {
  EffectEntry main;
  main.name = String(mainEffect);
  entries_.Add(main);
  for (int32_t i = 0; records != nullptr && i < count; ++i) {
    const EffectRecord& record = records[i];
    const char* name = CheckedText(record.name, extent, kReader);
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
      PlaySound(CheckedText(sound_->start, soundExtent_, kReader), &at);
      PlaySoundWithHandle(CheckedText(sound_->loop, soundExtent_, kReader), &loopSound_, &at);
    } else {
      PlaySound(CheckedText(sound_->stop, soundExtent_, kReader), &at);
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
  BuildEntries(GetOwner(), config->mainEffect, config->entries, config->entryCount, enabled, restoring,
               config->extent);
  enabled_ = enabled;
  sound_ = config->sound;
  soundExtent_ = config->extent;
}

void ParticleEmitterBehavior::StartConfig(const Config& config) {
  enabled_ = true;
  BuildEntries(GetOwner(), config.mainEffect, config.entries, config.entryCount, true, false, config.extent);
  sound_ = config.sound;
  soundExtent_ = config.extent;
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
  const RecordExtent& extent = GetParametersExtent();
  const auto* record = CheckedRecord<EmitterRecord>(parameters, extent, kReader);
  if (record == nullptr) return RestoreFrom(nullptr, reader);
  const Config config = RecordConfig(*record, extent);
  RestoreFrom(&config, reader);
}

namespace {

// The class data record the fixed variants read, with its extent: the
// behaviour's own, else the creature's.
const void* ClassDataOf(const Behavior& behavior, RecordExtent& extent) {
  if (const void* data = behavior.GetClassData()) {
    extent = behavior.GetClassDataExtent();
    return data;
  }
  const Creature* owner = behavior.GetOwner();
  if (owner == nullptr) return nullptr;
  extent = owner->GetClassDataExtent();
  return owner->GetClassData();
}

}  // namespace

String FixedParticleEmitter::GetTypeName() const { return String("fixedParticleEmitter"); }

void FixedParticleEmitter::RestoreState(const void*, StateReader& reader) {
  RecordExtent extent;
  const void* data = ClassDataOf(*this, extent);
  const auto* record = CheckedRecord<FixedEmitterRecord>(data, extent, kReader);
  if (record == nullptr) return RestoreFrom(nullptr, reader);
  const Config config = RecordConfig(*record, extent);
  RestoreFrom(&config, reader);
}

// ---------------------------------------------------------------------------
// The LOD variants

void ParticleLODEmitter::RestoreFromLevels(const void* list, const RecordExtent& extent, StateReader& reader) {
  currentLevel_ = 0;
  answersNameQuery_ = false;
  levels_ = nullptr;
  levelCount_ = 0;
  levelsExtent_ = extent;
  const auto* levels = CheckedRecord<EmitterLevelList>(list, extent, kReader);
  const EmitterLevelRecord* records =
      levels != nullptr ? CheckedRecords(levels->levels, levels->count, extent, kReader, "detail levels") : nullptr;
  if (records == nullptr) return RestoreFrom(nullptr, reader);
  // The checked table and its count are kept: the record is not read again.
  levels_ = records;
  levelCount_ = levels->count;
  const Config config = RecordConfig(records[0], extent);
  RestoreFrom(&config, reader);
}

void ParticleLODEmitter::UpdateLevel() {
  if (levels_ == nullptr || levelCount_ < 1) return;
  const Creature* owner = GetOwner();
  const Creature* camera = GetActiveCameraCreature();
  if (owner == nullptr || camera == nullptr) return;
  const float d = std::sqrt(Distance2(Xyz(camera->GetPosition()), Xyz(owner->GetPosition())));
  int32_t level = levelCount_ - 1;
  for (int32_t i = 0; i < levelCount_ - 1; ++i) {
    if (d < levels_[i].maxDistance) {
      level = i;
      break;
    }
  }
  if (level == currentLevel_) return;
  SetEnabled(false);
  ClearEntries();
  currentLevel_ = level;
  const Config config = RecordConfig(levels_[level], levelsExtent_);
  StartConfig(config);
}

String SettableParticleLODEmitter::GetTypeName() const { return String("settableParticleLODEmitter"); }

void SettableParticleLODEmitter::RestoreState(const void* parameters, StateReader& reader) {
  RestoreFromLevels(parameters, GetParametersExtent(), reader);
}

String FixedParticleLODEmitter::GetTypeName() const { return String("fixedParticleLODEmitter"); }

void FixedParticleLODEmitter::RestoreState(const void*, StateReader& reader) {
  RecordExtent extent;
  const void* data = ClassDataOf(*this, extent);
  RestoreFromLevels(data, extent, reader);
}

}  // namespace vrk
