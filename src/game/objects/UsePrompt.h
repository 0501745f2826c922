// The use prompt of a usable object: the text the HUD shows when the player
// looks at it and the limits of its use (button, mode, range, angle,
// height; -1 means unset). Usable objects answer the use-information query
// by copying theirs into the asker's prompt.
//
// A 24-byte record: the text (a counted symbol in a 4-byte slot), then five
// 32-bit slots copied bit for bit. Each slot is read with its own type
// (two integers, three floats); other writers put their own values in the
// same slots (a float fraction at 12, a security value at 20).
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "foundation/Symbol.h"
#include "world/creatures/CreatureMessage.h"

namespace vrk {
class RecordExtent;
class StringTable;
}

namespace game {

struct UsePrompt {
  vrk::Symbol text;  // the text id (or text) the HUD shows
  int32_t button = -1;
  int32_t mode = -1;
  float range = -1.0f;
  float angle = -1.0f;
  float height = -1.0f;

  // Every limit back to -1.
  void Reset();
  // Sets the text from a text id of the object's tune (none for null).
  void LoadText(const char* textId);
  // The text of textId in table (the looked-up text; empty when the table
  // lacks the id); with no table the id itself, as the form above.
  void LoadText(const char* textId, const vrk::StringTable* table);
  // Ends a prompt that lives inside its owner's storage: releases the text
  // and frees nothing.
  static void DestroyInPlace(UsePrompt* prompt);
};
static_assert(sizeof(UsePrompt) == 24, "the use prompt is a text slot and five 32-bit slots");
static_assert(offsetof(UsePrompt, button) == 4 && offsetof(UsePrompt, height) == 20, "slot offsets");

// The text of id in table: empty when the table or the id is missing.
vrk::Symbol LookupText(const vrk::StringTable* table, const char* id);

// The prompt's text id in the optional name slot at byte `at` of a class
// record that older data ends before. The writer puts the record's names
// after it in the same block, so the slot is absent when the block ends at
// it or when one of the record's own names (`names`: the addresses they
// point to, 0 for unset) begins inside it. A block that ends inside the
// slot, or a text that is not a name ended in the extent, is refused: false
// (reported). Otherwise true, with text the id or null. A record made by
// code (no known extent) holds the slot.
bool ReadPromptSlot(const void* record, uint32_t at, const vrk::RecordExtent& extent,
                    std::initializer_list<uint32_t> names, const char* reader, const char*& text);

// Answers a use-information query (0x70037) with the prompt: its text and
// limits are copied into the asker's prompt when there is one. Handled.
bool AnswerUseInformation(const UsePrompt& prompt, const vrk::CreatureMessage& message);

}  // namespace game
