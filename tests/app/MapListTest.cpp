#include "app/MapList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/StreamManager.h"
#include "tools/MapListWriter.h"
#include "tools/ResourceWriter.h"

namespace {

using vrk::RefPtr;
using vrk::Symbol;

// A chunk body in a memory input whose symbol table is the chunk's locals.
struct Body {
  Body(const std::vector<uint8_t>& bytes, const std::vector<std::string>& locals)
      : input(bytes.data(), static_cast<uint32_t>(bytes.size())) {
    for (const std::string& name : locals) table.Add(Symbol(name.c_str()));
    input.SetSymbolTable(&table);
  }
  ~Body() { input.SetSymbolTable(nullptr); }
  vrk::SymbolTable table;
  vrk::MemoryInputStream input;
};

class MapListTest : public testing::Test {
 protected:
  void SetUp() override {
    if (GetStreamManager() == nullptr) {
      CreateStreamManager();
      ownsManager_ = true;
    }
    MapList::Create();
  }
  void TearDown() override {
    MapList::Destroy();
    if (ownsManager_) DestroyStreamManager();
  }

  static MapListEntry* Read(const char* name, const std::vector<uint8_t>& bytes,
                            const std::vector<std::string>& locals) {
    Body body(bytes, locals);
    return static_cast<MapListEntry*>(MapList::Get()->Read(body.input, Symbol(name)));
  }
  static MapListEntry* Read(const char* name, const std::vector<std::string>& maps) {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    EXPECT_TRUE(tools::AppendMapList(body, maps, locals));
    return Read(name, body.Data(), locals);
  }
  static std::vector<std::string> Names(const MapListEntry* entry) {
    std::vector<std::string> out;
    for (int i = 0; i < entry->GetMaps().GetCount(); ++i) out.push_back(entry->GetMaps()[i].GetText());
    return out;
  }

  bool ownsManager_ = false;
};

TEST_F(MapListTest, ReadsTheMapsInOrderAndLivesWhileReferenced) {
  const std::vector<std::string> maps = {"dm_docks", "ctf_tower", "dm_docks", "koth_ruins"};
  RefPtr<MapListEntry> held = Read("rotation", maps);
  ASSERT_NE(held.Get(), nullptr);
  EXPECT_EQ(Names(held.Get()), maps) << "order and repeats kept";

  RefPtr<MapListEntry> found = FindMapList(MapList::Get(), Symbol("rotation"));
  EXPECT_EQ(found.Get(), held.Get());
  EXPECT_EQ(held->GetRefCount(), 2);
  EXPECT_EQ(FindMapList(MapList::Get(), Symbol("other")).Get(), nullptr);

  found = nullptr;
  held = nullptr;  // the last reference: the entry leaves the type
  EXPECT_EQ(MapList::Get()->Find(Symbol("rotation")), nullptr);
  EXPECT_EQ(MapList::Get()->GetEntryCount(), 0);
}

TEST_F(MapListTest, ACountOfZeroGivesAnEmptyList) {
  RefPtr<MapListEntry> held = Read("empty", std::vector<std::string>{});
  ASSERT_NE(held.Get(), nullptr);
  EXPECT_EQ(held->GetMaps().GetCount(), 0);
  EXPECT_EQ(MapList::Get()->Find(Symbol("empty")), held.Get());
}

TEST_F(MapListTest, DamagedBodiesAreReportedAndDropped) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<std::string> locals;
    const char* report;
  };
  const Case cases[] = {
      {"empty body", {}, {"a"}, "no count"},
      // Count 3 but room for two names after the padding byte.
      {"count past the end", {3, 0, 0, 0, 1, 0}, {"a", "b"}, "count larger"},
      {"count 255, one name", {255, 0, 0, 0}, {"a"}, "count larger"},
      {"index outside the list", {2, 0, 0, 0, 2, 0}, {"a", "b"}, "outside the record's symbol list"},
      {"index 0xFFFF", {1, 0, 0xFF, 0xFF}, {"a"}, "outside the record's symbol list"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    MapListEntry* entry = Read("bad", c.bytes, c.locals);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(entry, nullptr) << c.what;
    EXPECT_NE(err.find("MapList bad"), std::string::npos) << c.what << ": " << err;
    EXPECT_NE(err.find(c.report), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(MapList::Get()->Find(Symbol("bad")), nullptr) << c.what;
  }
}

TEST_F(MapListTest, ALaterListOfTheSameNameLeavesTheFirstInPlace) {
  RefPtr<MapListEntry> first = Read("rotation", {"a"});
  RefPtr<MapListEntry> second = Read("rotation", {"b", "c"});
  ASSERT_NE(second.Get(), nullptr);
  EXPECT_EQ(MapList::Get()->Find(Symbol("rotation")), first.Get());
  second = nullptr;  // must not take the first one's place with it
  EXPECT_EQ(MapList::Get()->Find(Symbol("rotation")), first.Get());
}

TEST_F(MapListTest, ListsOutliveTheTypeWithAReport) {
  RefPtr<MapListEntry> held = Read("rotation", {"a", "b"});
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  MapList::Destroy();
  const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("MapList rotation wasn't removed"), std::string::npos) << out;
  EXPECT_EQ(Names(held.Get()), (std::vector<std::string>{"a", "b"}));
  held = nullptr;  // no type to leave: nothing to touch
  MapList::Create();
  EXPECT_EQ(MapList::Get()->GetEntryCount(), 0);
}

TEST(MapListWriterTest, TheCountByteCapsTheList) {
  std::vector<std::string> maps(256, "m"), locals;
  tools::ResourceWriter body;
  EXPECT_FALSE(tools::AppendMapList(body, maps, locals));
  EXPECT_EQ(body.Size(), 0u);
  maps.pop_back();
  EXPECT_TRUE(tools::AppendMapList(body, maps, locals));
  EXPECT_EQ(body.Size(), 2u + 255u * 2u);
  EXPECT_EQ(body.Data()[0], 255);
}

}  // namespace
