#include "game/player/PlayerTune.h"

#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "platform/TuneData.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

PlayerTune PlayerTune::Read(vrk::TuneData* record) {
  PlayerTune tune;
  if (record == nullptr || record->GetData() == nullptr) {
    vrk::ReportError("player tune: the player class has no tune record\n");
    return tune;
  }
  if (record->GetSize() < PlayerTuneOffset::kSize) {
    vrk::ReportError("player tune: its record of %u bytes is shorter than the %u the player reads\n",
                     record->GetSize(), PlayerTuneOffset::kSize);
    return tune;
  }
  const auto* table = reinterpret_cast<const DamageTypeTable*>(record->GetData() + PlayerTuneOffset::kDamageTypeTable);
  if (!CheckDamageTypeTable(*table, vrk::RecordExtent(record), "player tune")) return tune;
  tune.block_ = record->GetData();
  tune.record_ = record;
  return tune;
}

PlayerTune PlayerTune::FromBlock(const uint8_t* block, uint32_t size) {
  PlayerTune tune;
  if (block != nullptr && size >= PlayerTuneOffset::kSize) tune.block_ = block;
  return tune;
}

float PlayerTune::F(uint32_t offset) const {
  return block_ != nullptr && offset + 4 <= PlayerTuneOffset::kSize ? console::wire::GetF32(block_ + offset) : 0.0f;
}

uint32_t PlayerTune::U(uint32_t offset) const {
  return block_ != nullptr && offset + 4 <= PlayerTuneOffset::kSize ? console::wire::GetU32(block_ + offset) : 0u;
}

const char* PlayerTune::Name(uint32_t offset) const {
  const uint32_t word = U(offset);
  if (word == 0) return nullptr;
  return vrk::CheckedText(console::Ptr32<const char>::FromRaw(word), vrk::RecordExtent(record_), "player tune");
}

const uint8_t* PlayerTune::Record(uint32_t offset, uint32_t size, const char* reader) const {
  const uint32_t word = U(offset);
  if (word == 0) return nullptr;
  if (word % 4 != 0 || !vrk::RecordExtent(record_).Holds(word, size)) {
    vrk::ReportError("%s: its record of %u bytes at 0x%08x lies outside the player tune\n", reader, size, word);
    return nullptr;
  }
  return console::FromAddr<const uint8_t>(word);
}

const DamageTypeTable* PlayerTune::GetDamageTypeTable() const {
  return block_ != nullptr ? reinterpret_cast<const DamageTypeTable*>(block_ + PlayerTuneOffset::kDamageTypeTable)
                           : nullptr;
}

}  // namespace game
