// Indexed option keys, the recent-name list kept under them, and text
// lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/CommandLine.h"
#include "game/core/OptionKeys.h"
#include "platform/StringTable.h"
#include "support/EeRunner.h"

namespace {

constexpr const char* kBase = "net/create/SessionName";

std::vector<std::string> List(int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i)
    out.emplace_back(vrk::CommandLine::s_instance->GetSymbol(MakeIndexedKey(i, vrk::Symbol(kBase)), vrk::Symbol())
                         .GetText());
  return out;
}

TEST(OptionKeysTest, IndexedKeysNameTheBaseThenTheNumberedKeys) {
  console::test::RunOnEe([] {
    EXPECT_STREQ(MakeIndexedKey(0, vrk::Symbol(kBase)).GetText(), kBase);
    EXPECT_STREQ(MakeIndexedKey(2, vrk::Symbol(kBase)).GetText(), "net/create/SessionName2");
    EXPECT_STREQ(MakeIndexedKey(11, vrk::Symbol("map")).GetText(), "map11");
    vrk::Array<vrk::Symbol> keys;
    MakeIndexedKeys(keys, 3, vrk::Symbol("m"));
    ASSERT_EQ(keys.GetCount(), 3);
    EXPECT_STREQ(keys[2].GetText(), "m2");
    MakeIndexedKeys(keys, 1, vrk::Symbol("m"));
    EXPECT_EQ(keys.GetCount(), 1);
  });
}

TEST(OptionKeysTest, RecentNamesMoveToTheFront) {
  const struct {
    const char* pushed;
    std::vector<std::string> after;
  } cases[] = {
      {"C", {"C", "A", "B", "D"}},
      {"E", {"E", "A", "B", "C"}},
      {"A", {"A", "B", "C", "D"}},
      {"D", {"D", "A", "B", "C"}},
  };
  for (const auto& c : cases) {
    console::test::RunOnEe([&] {
      vrk::CommandLine::Create();
      const char* start[] = {"A", "B", "C", "D"};
      for (int i = 0; i < 4; ++i) SetIndexedSymbolOption(i, vrk::Symbol(kBase), vrk::Symbol(start[i]));
      PushRecentName(4, vrk::Symbol(kBase), vrk::Symbol(c.pushed));
      EXPECT_EQ(List(4), c.after) << c.pushed;
      vrk::CommandLine::Destroy();
    });
  }
  console::test::RunOnEe([] {
    vrk::CommandLine::Create();
    PushRecentName(4, vrk::Symbol(kBase), vrk::Symbol("X"));
    EXPECT_EQ(List(4), (std::vector<std::string>{"X", "", "", ""})) << "an empty list takes the name at the front";
    SetIndexedIntOption(1, vrk::Symbol("net/TeamClan"), 42);
    EXPECT_EQ(vrk::CommandLine::s_instance->GetInt(vrk::Symbol("net/TeamClan1"), 0), 42);
    vrk::CommandLine::Destroy();
  });
}

TEST(OptionKeysTest, LookupTextFindsTheTextOrGivesAnEmptyOne) {
  console::test::RunOnEe([] {
    vrk::Array<vrk::StringTableEntry> entries;
    entries.Add(vrk::StringTableEntry{vrk::Symbol("title"), vrk::UTF8String("Options")});
    vrk::RefPtr<vrk::StringTable> table(new vrk::StringTable(entries, vrk::Symbol("ui/shared"), nullptr));
    EXPECT_STREQ(LookupText(table.Get(), vrk::Symbol("title")).CStr(), "Options");
    EXPECT_EQ(LookupText(table.Get(), vrk::Symbol("other")).ByteLength(), 0);
    EXPECT_EQ(LookupText(table.Get(), vrk::Symbol()).ByteLength(), 0);
    EXPECT_EQ(LookupText(nullptr, vrk::Symbol("title")).ByteLength(), 0);
  });
}

}  // namespace
