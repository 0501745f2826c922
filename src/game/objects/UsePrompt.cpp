#include "game/objects/UsePrompt.h"

#include <string>

#include "game/objects/GameMessages.h"
#include "console/core/Address.h"
#include "platform/StringTable.h"
#include "world/regions/LevelRecordChecks.h"

namespace game {

void UsePrompt::Reset() {
  button = -1;
  mode = -1;
  range = -1.0f;
  angle = -1.0f;
  height = -1.0f;
}

void UsePrompt::LoadText(const char* textId) { text = textId != nullptr ? vrk::Symbol(textId) : vrk::Symbol(); }

void UsePrompt::LoadText(const char* textId, const vrk::StringTable* table) {
  if (table == nullptr) {
    LoadText(textId);
    return;
  }
  text = LookupText(table, textId);
}

void UsePrompt::DestroyInPlace(UsePrompt* prompt) {
  if (prompt != nullptr) prompt->~UsePrompt();
}

vrk::Symbol LookupText(const vrk::StringTable* table, const char* id) {
  if (table == nullptr || id == nullptr || *id == '\0') return vrk::Symbol();
  vrk::UTF8String found;
  if (!table->Lookup(vrk::Symbol(id), found)) return vrk::Symbol();
  // A symbol holds at most its longest name; a longer text is cut there.
  std::string bytes(found.CStr() != nullptr ? found.CStr() : "");
  if (bytes.size() > vrk::Symbol::kMaxNameLength) bytes.resize(vrk::Symbol::kMaxNameLength);
  return vrk::Symbol(bytes.c_str());
}

bool ReadPromptSlot(const void* record, uint32_t at, const vrk::RecordExtent& extent,
                    std::initializer_list<uint32_t> names, const char* reader, const char*& text) {
  text = nullptr;
  if (record == nullptr) return true;
  const uint32_t base = console::ToAddr(record);
  const auto* slot = reinterpret_cast<const console::Ptr32<const char>*>(static_cast<const uint8_t*>(record) + at);
  if (extent.IsKnown()) {
    const uint32_t room = extent.RoomFrom(base);
    if (room <= at) return true;
    for (const uint32_t name : names)
      if (name >= base + at && name < base + at + 4) return true;
    if (room < at + 4) {
      vrk::ReportError("%s: its record ends inside the prompt text's slot\n", reader);
      return false;
    }
  }
  if (slot->raw() == 0) return true;
  text = vrk::CheckedText(*slot, extent, reader);
  return text != nullptr;
}

bool AnswerUseInformation(const UsePrompt& prompt, const vrk::CreatureMessage& message) {
  auto* query = message.Payload<UseInformationQuery>();
  if (query == nullptr) return true;
  if (auto* answer = static_cast<UsePrompt*>(query->prompt.get())) *answer = prompt;
  return true;
}

}  // namespace game
