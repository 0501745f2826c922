#include "game/support/Objectives.h"

#include "console/core/Address.h"
#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/StringTable.h"
#include "platform/TuneData.h"
#include "render/textures/TextMacros.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/StateStream.h"
#include "world/regions/LevelRecordChecks.h"
#include "world/regions/Region.h"

namespace game {

namespace {

ObjectiveManager::Notice g_notice = nullptr;

// The tune record's text at an offset, or null (reported when it points
// outside the record).
const char* TuneText(vrk::TuneData* record, uint32_t at) {
  if (record == nullptr || record->GetData() == nullptr || record->GetSize() < at + 4) return nullptr;
  const auto word = console::Ptr32<const char>::FromRaw(console::wire::GetU32(record->GetData() + at));
  return vrk::CheckedText(word, vrk::RecordExtent(record), ObjectiveManager::kTuneName);
}

}  // namespace

// ---- the chunk handler ----

ObjectivesChunkHandler* ObjectivesChunkHandler::Create() {
  ObjectivesChunkHandler* handler = Singleton::Create();
  if (handler != nullptr && vrk::RegionType::Get() != nullptr) vrk::RegionType::Get()->AddChunkHandler(handler);
  return handler;
}

void ObjectivesChunkHandler::Destroy() {
  ObjectivesChunkHandler* handler = Get();
  if (handler != nullptr && vrk::RegionType::Get() != nullptr) vrk::RegionType::Get()->RemoveChunkHandler(handler);
  Singleton::Destroy();
}

bool ObjectivesChunkHandler::ReadTable(vrk::ResourceInput& input, vrk::RefPtr<ObjectiveNameTable>& out) {
  out = nullptr;
  if (input.GetLimitRemaining() < 1) {
    vrk::ReportError("objectvs: the chunk is empty\n");
    return false;
  }
  if (input.ReadU8() == 0) return true;
  input.Align(4);
  if (input.GetLimitRemaining() < 4) {
    vrk::ReportError("objectvs: the chunk ends before its count\n");
    return false;
  }
  const int32_t count = input.ReadI32();
  if (count < 0 || static_cast<uint32_t>(count) > input.GetLimitRemaining() / 4) {
    vrk::ReportError("objectvs: %d entries do not fit the %u bytes left\n", count, input.GetLimitRemaining());
    return false;
  }
  const vrk::SymbolTable* symbols = input.GetSymbolTable();
  const int known = symbols != nullptr ? symbols->GetCount() : 0;
  vrk::RefPtr<ObjectiveNameTable> table(new ObjectiveNameTable());
  if (!table->entries.Reserve(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t index = input.ReadU16();
    const uint8_t flags = input.ReadU8();
    input.ReadU8();
    if (index >= known) {
      vrk::ReportError("objectvs: entry %d names symbol %u of a list of %d\n", i, index, known);
      return false;
    }
    table->entries.Add(ObjectiveNameTable::Entry{symbols->GetAt(index), flags});
  }
  out = table;
  return true;
}

void ObjectivesChunkHandler::ReadChunk(vrk::ResourceInput& input, vrk::Region& region) {
  vrk::RefPtr<ObjectiveNameTable> table;
  if (!ReadTable(input, table) || table.Get() == nullptr) return;
  table_ = table;
  region_ = &region;
}

void ObjectivesChunkHandler::OnRegionRemoved(vrk::Region& region) {
  if (&region != region_) return;
  table_ = nullptr;
  region_ = nullptr;
}

// ---- the manager ----

void ObjectiveManager::SetNotice(Notice notice) { g_notice = notice; }
ObjectiveManager::Notice ObjectiveManager::GetNotice() { return g_notice; }

ObjectiveManager::ObjectiveManager() {
  objectives_.Reserve(8);
  vrk::TuneDataType* type = vrk::GetTuneDataType();
  tuning_ = type != nullptr ? vrk::FindTuneData(type, vrk::Symbol(kTuneName)) : nullptr;
  vrk::TuneData* record = tuning_.Get();
  if (record != nullptr && record->GetData() != nullptr && record->GetSize() < kTuneBytes) {
    vrk::ReportError("%s: its record holds %u bytes, not %u\n", kTuneName, record->GetSize(), kTuneBytes);
    return;
  }
  pointerModel_ = TuneText(record, kPointerModel);
  revealSound_ = TuneText(record, kRevealSound);
  completeSound_ = TuneText(record, kCompleteSound);
}

ObjectiveManager::~ObjectiveManager() { Clear(); }

void ObjectiveManager::Clear() {
  objectives_.Clear();
  nameTable_ = nullptr;
  pointerEnabled_ = 0;
  pointerHidden_ = 0;
}

void ObjectiveManager::ResetObjectives(vrk::StateReader& reader) {
  Clear();
  ObjectivesChunkHandler* handler = ObjectivesChunkHandler::Get();
  vrk::Region* region = handler != nullptr ? handler->GetRegion() : nullptr;
  const auto* strings = region != nullptr ? static_cast<const vrk::StringTable*>(region->GetStringTable()) : nullptr;
  nameTable_ = handler != nullptr ? handler->GetTable() : nullptr;
  if (nameTable_.Get() == nullptr) nameTable_ = new ObjectiveNameTable();
  objectives_.Reserve(nameTable_->entries.GetCount());
  reader.EnterBlock();
  for (const ObjectiveNameTable::Entry& entry : nameTable_->entries) {
    Objective objective;
    objective.entry = &entry;
    vrk::UTF8String text;
    const vrk::Symbol key(vrk::String("objective_") + entry.name.GetText());
    if (strings != nullptr && strings->Lookup(key, text))
      objective.text = vrk::UTF8String(ExpandTextEscapes(text.Bytes()));
    if (objective.text.Bytes().Length() == 0) objective.text = vrk::UTF8String("UNKNOWN");
    const uint8_t saved = reader.ReadByte(0);
    objective.revealed = saved & 1;
    objective.completed = (saved >> 1) & 1;
    objectives_.Add(objective);
  }
  reader.LeaveBlock();
}

void ObjectiveManager::SaveObjectives(vrk::StateWriter& writer) const {
  writer.BeginBlock();
  for (const Objective& objective : objectives_)
    writer.WriteByte(static_cast<uint8_t>((objective.revealed & 1) | ((objective.completed & 1) << 1)));
  writer.EndBlock();
}

Objective* ObjectiveManager::Find(const vrk::Symbol& name) {
  for (Objective& objective : objectives_) {
    if (objective.GetName() == name) return &objective;
  }
  return nullptr;
}

const Objective* ObjectiveManager::Find(const vrk::Symbol& name) const {
  return const_cast<ObjectiveManager*>(this)->Find(name);
}

uint8_t ObjectiveManager::IsRevealed(const vrk::Symbol& name) const {
  const Objective* objective = Find(name);
  return objective != nullptr ? objective->revealed : 0;
}

uint8_t ObjectiveManager::IsCompleted(const vrk::Symbol& name) const {
  const Objective* objective = Find(name);
  return objective != nullptr ? objective->completed : 0;
}

void ObjectiveManager::Play(const char* sound) {
  if (sound != nullptr && sound[0] != 0) vrk::PlaySound(sound, nullptr);
}

int32_t ObjectiveManager::Reveal(const vrk::Symbol& name) {
  Objective* objective = Find(name);
  if (objective == nullptr) return 0;
  if (objective->revealed) return 1;
  objective->revealed = 1;
  vrk::GetDebugStream().Printf("objective %s revealed\n", name.GetText());
  if (g_notice != nullptr) g_notice(false);
  Play(revealSound_);
  return 1;
}

int32_t ObjectiveManager::Complete(const vrk::Symbol& name) {
  Objective* objective = Find(name);
  if (objective == nullptr) return 0;
  if (objective->completed) return 1;
  objective->completed = 1;
  if (!objective->revealed) return 1;
  vrk::GetDebugStream().Printf("objective %s completed\n", name.GetText());
  if (g_notice != nullptr) g_notice(true);
  Play(completeSound_);
  return 1;
}

uint8_t ObjectiveManager::GetMarkerState(const vrk::Symbol&) const { return 0; }

void ObjectiveManager::SetMarkerState(const vrk::Symbol&, uint8_t) {}

}  // namespace game
