#include "sp/ai/AITune.h"

#include <cmath>

#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "platform/TuneData.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureFactory.h"

namespace sp {

AITune AITune::Read(vrk::TuneData* record, const char* className) {
  AITune tune;
  if (record == nullptr || record->GetData() == nullptr) {
    vrk::ReportError("AI tune: class \"%s\" has no tune record\n", className);
    return tune;
  }
  if (record->GetSize() < AITuneOffset::kSize) {
    vrk::ReportError("AI tune: class \"%s\" has a record of %u bytes, shorter than the %u the AI reads\n",
                     className, record->GetSize(), AITuneOffset::kSize);
    return tune;
  }
  tune.block_ = record->GetData();
  tune.extent_ = vrk::RecordExtent(record);
  return tune;
}

AITune AITune::Of(const vrk::Creature* creature) {
  if (creature == nullptr) return AITune();
  const vrk::CreatureFactory* factory = creature->GetFactory();
  const char* name = factory != nullptr ? factory->GetClassName().GetText() : creature->GetName().GetText();
  vrk::TuneData* record = creature->GetClassDataExtent().GetRecord();
  if (record == nullptr && factory != nullptr) record = factory->GetTuneRecord();
  return Read(record, name);
}

AITune AITune::FromBlock(const uint8_t* block) {
  AITune tune;
  tune.block_ = block;
  return tune;
}

uint32_t AITune::U(uint32_t offset) const {
  return block_ != nullptr && offset + 4 <= AITuneOffset::kSize ? console::wire::GetU32(block_ + offset) : 0u;
}

int32_t AITune::I(uint32_t offset) const { return static_cast<int32_t>(U(offset)); }

float AITune::F(uint32_t offset) const {
  return block_ != nullptr && offset + 4 <= AITuneOffset::kSize ? console::wire::GetF32(block_ + offset) : 0.0f;
}

float AITune::Bounded(uint32_t offset, float lo, float hi) const {
  const float v = F(offset);
  if (std::isnan(v)) return lo;
  return v < lo ? lo : (v > hi ? hi : v);
}

const char* AITune::Name(uint32_t offset) const {
  const uint32_t word = U(offset);
  if (word == 0) return nullptr;
  return vrk::CheckedText(console::Ptr32<const char>::FromRaw(word), extent_, "AI tune");
}

const uint8_t* AITune::Record(uint32_t offset, uint32_t size, const char* reader) const {
  const uint32_t word = U(offset);
  if (word == 0) return nullptr;
  if (word % 4 != 0 || !extent_.Holds(word, size)) {
    vrk::ReportError("%s: its record of %u bytes at 0x%08x lies outside the AI tune\n", reader, size, word);
    return nullptr;
  }
  return console::FromAddr<const uint8_t>(word);
}

const uint8_t* AITune::Section(int i) const {
  if (block_ == nullptr || i < 0 || i >= 8) return nullptr;
  return block_ + AITuneOffset::kSections[i];
}

}  // namespace sp
