// The use prompt: its 24-byte layout copied bit for bit, the reset, the
// three ways its text is loaded and its destruction in place.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <new>

#include "foundation/Array.h"
#include "foundation/SymbolManager.h"
#include "game/objects/UsePrompt.h"
#include "platform/StringTable.h"

namespace {

uint16_t Refs(const vrk::Symbol& s) {
  const vrk::SymbolEntry* entry = vrk::SymbolManager::s_instance->GetEntry(s.GetIndex());
  return entry != nullptr ? entry->refs : 0;
}

vrk::StringTable* Table() {
  vrk::Array<vrk::StringTableEntry> entries;
  entries.Add({vrk::Symbol("use_crate"), vrk::UTF8String("Open the crate")});
  return new vrk::StringTable(entries, vrk::Symbol("ui/prompts"), nullptr);
}

TEST(UsePromptTest, SlotsCopyBitForBitAndResetToMinusOne) {
  game::UsePrompt prompt;
  // A writer that keeps a float in the integer slots and an integer in a
  // float slot gets the same bits back after a copy.
  const uint32_t words[5] = {std::bit_cast<uint32_t>(0.75f), 0x12345678u, std::bit_cast<uint32_t>(2.5f), 7u,
                             0xFFFFFFFFu};
  std::memcpy(reinterpret_cast<char*>(&prompt) + 4, words, sizeof words);
  game::UsePrompt copy = prompt;
  EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(&copy) + 4, words, sizeof words), 0);
  EXPECT_EQ(std::bit_cast<float>(copy.button), 0.75f);
  EXPECT_EQ(copy.range, 2.5f);

  copy.Reset();
  EXPECT_EQ(copy.button, -1);
  EXPECT_EQ(copy.mode, -1);
  EXPECT_EQ(copy.range, -1.0f);
  EXPECT_EQ(copy.angle, -1.0f);
  EXPECT_EQ(copy.height, -1.0f);
}

TEST(UsePromptTest, LoadTextTakesAnIdATableOrNone) {
  vrk::RefPtr<vrk::StringTable> table(Table());
  struct Case {
    const char* id;
    const vrk::StringTable* table;
    bool twoArguments;
    const char* expected;  // null: empty
  };
  const Case cases[] = {
      {"use_crate", nullptr, false, "use_crate"},          // the id itself
      {nullptr, nullptr, false, nullptr},                  // no id, no text
      {"use_crate", table.Get(), true, "Open the crate"},  // looked up
      {"use_door", table.Get(), true, nullptr},            // missing id: empty
      {"use_crate", nullptr, true, "use_crate"},           // no table: the id
  };
  for (const Case& c : cases) {
    game::UsePrompt prompt;
    prompt.LoadText("old");
    if (c.twoArguments) {
      prompt.LoadText(c.id, c.table);
    } else {
      prompt.LoadText(c.id);
    }
    if (c.expected == nullptr) {
      EXPECT_TRUE(prompt.text.IsEmpty()) << (c.id ? c.id : "null");
    } else {
      EXPECT_STREQ(prompt.text.GetText(), c.expected);
    }
  }
  EXPECT_TRUE(game::LookupText(nullptr, "use_crate").IsEmpty());
}

TEST(UsePromptTest, DestroyInPlaceReleasesTheTextAndLeavesTheStorage) {
  alignas(game::UsePrompt) unsigned char storage[sizeof(game::UsePrompt) + 8];
  std::memset(storage, 0xAB, sizeof storage);
  auto* prompt = ::new (storage) game::UsePrompt();
  prompt->LoadText("use_prompt_in_place");
  prompt->range = 3.0f;
  const vrk::Symbol held("use_prompt_in_place");
  const uint16_t before = Refs(held);
  game::UsePrompt::DestroyInPlace(prompt);
  EXPECT_EQ(Refs(held), before - 1);
  // Nothing freed: the storage is still the owner's, the bytes after the
  // prompt untouched and the slots as they were.
  EXPECT_EQ(storage[sizeof(game::UsePrompt)], 0xAB);
  float range = 0.0f;
  std::memcpy(&range, storage + 12, 4);
  EXPECT_EQ(range, 3.0f);
  game::UsePrompt::DestroyInPlace(nullptr);
}

}  // namespace
