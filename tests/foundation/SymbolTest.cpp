#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Alloc.h"
#include "foundation/ResourceInput.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/SymbolManager.h"
#include "foundation/SymbolTable.h"
#include "tools/SymbolListWriter.h"

namespace {

using vrk::Symbol;
using vrk::SymbolManager;
using vrk::SymbolTable;

uint16_t RefsOf(const Symbol& s) { return SymbolManager::s_instance->GetEntry(s.GetIndex())->refs; }

TEST(Symbol, HashFollowsTheWordRule) {
  struct Case {
    std::string name;
    uint16_t bucket;
  };
  const Case cases[] = {
      {"", 0},
      {"a", 97},
      {"ab", 612},
      {"abc", 1404},
      {"abcd", 0x64636261u % 8191},  // four characters: whole words only
      {"abcde", 1456},
      {"abcdefgh", 3845},
      {"animreel", 6827},
      {std::string(7, '\xff'), 6079},
      {std::string(8, '\xff'), 4031},  // h * 64 + w wraps at 2^32 before the modulo
  };
  for (const Case& c : cases) EXPECT_EQ(SymbolManager::Hash(c.name.c_str()), c.bucket) << c.name.size();
  // Bytes after the terminator never count.
  const char tail[] = {'a', 'b', 0, 'z', 'z', 'z', 0};
  EXPECT_EQ(SymbolManager::Hash(tail), 612);
}

TEST(Symbol, NullAndEmptyNamesAreTheEmptySymbolAndCountNothing) {
  Symbol warm("symbol-test-warm-up");  // the manager exists from here on
  const int before = SymbolManager::s_instance->CountSymbols();
  Symbol a(nullptr), b(""), c;
  Symbol d = b;
  EXPECT_EQ(a.GetIndex(), 0);
  EXPECT_EQ(b.GetIndex(), 0);
  EXPECT_TRUE(d.IsEmpty());
  EXPECT_EQ(a, c);
  EXPECT_STREQ(a.GetText(), "");
  EXPECT_EQ(SymbolManager::s_instance->CountSymbols(), before);
}

TEST(Symbol, EqualTextsShareAnEntryThatIsFreedAndReusedAfterTheLastRelease) {
  int index;
  {
    Symbol a("symbol-test-shared");
    Symbol b(vrk::String("symbol-test-shared"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(RefsOf(a), 2);
    index = a.GetIndex();
    Symbol c = a;
    c = b;  // same symbol: no change
    EXPECT_EQ(RefsOf(a), 3);
  }
  EXPECT_EQ(SymbolManager::s_instance->GetEntry(static_cast<uint16_t>(index)), nullptr);
  Symbol next("symbol-test-a-new-name");
  EXPECT_EQ(next.GetIndex(), index);
  EXPECT_EQ(RefsOf(next), 1);
}

TEST(Symbol, AssignmentCountsTheNewSymbolAndReleasesTheOld) {
  Symbol a("symbol-test-assign-a");
  Symbol b("symbol-test-assign-b");
  const uint16_t oldIndex = a.GetIndex();
  a = b;
  EXPECT_EQ(RefsOf(b), 2);
  EXPECT_EQ(SymbolManager::s_instance->GetEntry(oldIndex), nullptr);
  a = Symbol();
  EXPECT_EQ(RefsOf(b), 1);
  Symbol moved = std::move(b);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(RefsOf(moved), 1);
}

TEST(Symbol, StaticTextReplacesAHeapCopyOfTheSameName) {
  static const char kStatic[] = "symbol-test-static-text";
  Symbol copied(std::string(kStatic).c_str(), true);
  const char* heapCopy = copied.GetText();
  EXPECT_NE(heapCopy, kStatic);
  const vrk::Allocator* pool = vrk::Alloc::GetFixed(sizeof kStatic);
  EXPECT_TRUE(pool->IsBlock(heapCopy));

  Symbol fixed(kStatic, false);
  EXPECT_EQ(fixed, copied);
  EXPECT_EQ(copied.GetText(), kStatic);
  EXPECT_FALSE(pool->IsBlock(heapCopy));

  // A later copying interning keeps the static text.
  Symbol again(std::string(kStatic).c_str(), true);
  EXPECT_EQ(again.GetText(), kStatic);
  EXPECT_EQ(RefsOf(again), 3);
}

TEST(Symbol, NamesTextsOrderAndConcatenation) {
  Symbol apple("apple"), pear("pear"), none;
  vrk::String out("old");
  Symbol::GetName(apple, out);
  EXPECT_STREQ(out.CStr(), "apple");
  EXPECT_STREQ(vrk::String(pear).CStr(), "pear");
  EXPECT_TRUE(Symbol::LessByName(apple, pear));
  EXPECT_FALSE(Symbol::LessByName(pear, apple));
  EXPECT_TRUE(Symbol::LessByName(none, apple));
  EXPECT_STREQ((apple + ".x").CStr(), "apple.x");
  EXPECT_STREQ(("x." + pear).CStr(), "x.pear");
  EXPECT_STREQ((apple + pear).CStr(), "applepear");
  EXPECT_STREQ((none + none).CStr(), "");
}

TEST(Symbol, NamesLongerThan1023CharactersAreRefusedWithAReport) {
  const std::string longest(1023, 'n');
  Symbol ok(longest.c_str());
  EXPECT_FALSE(ok.IsEmpty());
  EXPECT_EQ(std::strlen(ok.GetText()), 1023u);

  testing::internal::CaptureStderr();
  Symbol refused(std::string(1024, 'n').c_str());
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(refused.IsEmpty());
  EXPECT_NE(report.find("longer than 1023"), std::string::npos) << report;
}

TEST(Symbol, ACountAtTheSixteenBitLimitKeepsTheNameForGood) {
  std::vector<Symbol> holders;
  holders.reserve(65536);
  holders.emplace_back("symbol-test-very-popular");
  const uint16_t index = holders[0].GetIndex();
  for (int i = 1; i < 65536; ++i) holders.push_back(holders[0]);  // one more than the count holds
  EXPECT_EQ(RefsOf(holders[0]), 0xFFFF);
  holders.clear();
  const vrk::SymbolEntry* entry = SymbolManager::s_instance->GetEntry(index);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->name, "symbol-test-very-popular");
}

TEST(SymbolDeathTest, ManagerLivesWhileUsersOrSymbolsRemain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no manager yet
  EXPECT_EXIT(
      {
        bool ok = SymbolManager::s_instance == nullptr;
        SymbolManager::Create();  // the platform's start-up
        ok = ok && SymbolManager::s_instance->GetRefCount() == 1 &&
             SymbolManager::s_instance->CountSymbols() == 0 &&
             SymbolManager::s_instance->GetEntryCapacity() == 0x7000;
        {
          Symbol held("held");  // the first interning: one more user
          ok = ok && SymbolManager::s_instance->GetRefCount() == 2;
          SymbolManager::Release();
          ok = ok && SymbolManager::s_instance && SymbolManager::s_instance->GetRefCount() == 1;
          SymbolManager::Release();  // last user, but a symbol is held: stays
          ok = ok && SymbolManager::s_instance != nullptr && SymbolManager::s_instance->CountSymbols() == 1;
        }
        SymbolManager::Release();
        ok = ok && SymbolManager::s_instance == nullptr;
        SymbolManager::Release();  // nothing left: ignored
        Symbol later("later");  // interning again builds a new table
        ok = ok && !later.IsEmpty() && std::strcmp(later.GetText(), "later") == 0;
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(SymbolDeathTest, AFullTableReportsOverflowAndGivesTheEmptySymbol) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::vector<Symbol> all;
        all.reserve(0xFFFE);
        char name[16];
        for (int i = 1; i < 0xFFFE; ++i) {
          std::snprintf(name, sizeof name, "s%d", i);
          all.emplace_back(name);
        }
        bool ok = all.back().GetIndex() == 0xFFFD &&
                  SymbolManager::s_instance->GetEntryCount() == 0xFFFE;
        testing::internal::CaptureStderr();
        Symbol overflow("one-too-many");
        const std::string report = testing::internal::GetCapturedStderr();
        ok = ok && overflow.IsEmpty() && report.find("Symbol Overflow!") != std::string::npos;
        ok = ok && Symbol("s77").GetIndex() == all[76].GetIndex();  // old names still resolve
        const uint16_t freed = all[10].GetIndex();
        all[10] = Symbol();
        Symbol reused("fits-again");
        ok = ok && reused.GetIndex() == freed;
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// --- symbol tables -------------------------------------------------------------

std::vector<std::string> Texts(const SymbolTable& t) {
  std::vector<std::string> out;
  for (int i = 0; i < t.GetCount(); ++i) out.emplace_back(t.GetAt(i).GetText());
  return out;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A marker after the list shows where reading stopped.
constexpr uint32_t kMarker = 0x4B52414Du;
void AppendMarker(std::vector<uint8_t>& bytes) {
  while (bytes.size() % 4) bytes.push_back(0xEE);
  PutU32(bytes, kMarker);
}

// A chunk around raw body bytes (size field as given, or the true size).
std::vector<uint8_t> RawChunk(const std::vector<uint8_t>& body, int64_t size = -1) {
  std::vector<uint8_t> out = {'s', 'y', 'm', 'b', 'o', 'l', 's', 0};
  PutU32(out, size < 0 ? static_cast<uint32_t>(16 + body.size()) : static_cast<uint32_t>(size));
  PutU32(out, 1);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> NameBody(uint16_t count, const std::vector<std::string>& names) {
  std::vector<uint8_t> body = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), 0, 0};
  for (const std::string& n : names) body.insert(body.end(), n.c_str(), n.c_str() + n.size() + 1);
  return body;
}

TEST(SymbolTable, AddKeepsOnePositionPerSymbolAndOutOfRangeGivesTheEmptySymbol) {
  SymbolTable t;
  const Symbol a("table-a"), b("table-b");
  EXPECT_EQ(t.Add(a), 0);
  EXPECT_EQ(t.Add(b), 1);
  EXPECT_EQ(t.Add(a), 0);
  EXPECT_EQ(t.GetCount(), 2);
  EXPECT_EQ(RefsOf(a), 3);  // the array and the reverse lookup each hold one
  EXPECT_EQ(t.IndexOf(b), 1);
  EXPECT_EQ(t.IndexOf(Symbol("table-c")), -1);
  for (int i : {-1, 2, 1000}) EXPECT_TRUE(t.GetAt(i).IsEmpty()) << i;
  EXPECT_EQ(t.GetAt(1), b);
  t.Clear();
  EXPECT_EQ(t.GetCount(), 0);
  EXPECT_EQ(t.IndexOf(a), -1);
  EXPECT_EQ(RefsOf(a), 1);
}

TEST(SymbolTable, NameListsRoundTripThroughTheWriter) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    bool ownChunk;
    size_t leadingBytes;  // bytes in front of the list
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"chunk", {"alpha", "beta", "gamma"}, true, 0, {"alpha", "beta", "gamma"}},
      {"bare, odd start", {"alpha", "beta"}, false, 1, {"alpha", "beta"}},
      {"repeated name", {"a", "b", "a", "c"}, true, 0, {"a", "b", "c"}},
      {"empty", {}, true, 4, {}},
      {"empty name", {"x", "", "y"}, true, 0, {"x", "", "y"}},
      {"longest name", {std::string(1023, 'q')}, true, 0, {std::string(1023, 'q')}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(c.leadingBytes, 0xAA);
    tools::SymbolListOptions options;
    options.ownChunk = c.ownChunk;
    std::string why;
    ASSERT_TRUE(tools::AppendSymbolList(bytes, c.names, options, &why)) << c.what << ": " << why;
    AppendMarker(bytes);

    vrk::MemoryInputStream input(bytes.data(), static_cast<uint32_t>(bytes.size()));
    input.Skip(static_cast<uint32_t>(c.leadingBytes));
    SymbolTable t;
    t.Read(input, nullptr, c.ownChunk);
    EXPECT_EQ(Texts(t), c.expected) << c.what;
    input.Align(4);
    EXPECT_EQ(static_cast<uint32_t>(input.ReadI32()), kMarker) << c.what;
  }
}

TEST(SymbolTable, RepeatedNamesShiftLaterPositionsAndLowerCasingMergesNames) {
  const std::vector<uint8_t> bytes = tools::WriteSymbolList({"a", "b", "a", "c"});
  vrk::MemoryInputStream input(bytes.data(), static_cast<uint32_t>(bytes.size()));
  SymbolTable t;
  t.ReadNames(input, true, false);
  EXPECT_EQ(t.IndexOf(Symbol("c")), 2);
  EXPECT_TRUE(t.GetAt(3).IsEmpty());  // the file's index 3 finds nothing

  const std::vector<uint8_t> mixed = tools::WriteSymbolList({"Door", "door", "LAMP"});
  vrk::MemoryInputStream lowerInput(mixed.data(), static_cast<uint32_t>(mixed.size()));
  SymbolTable lower;
  lower.ReadNames(lowerInput, true, true);
  EXPECT_EQ(Texts(lower), (std::vector<std::string>{"door", "lamp"}));
}

TEST(SymbolTable, AnEmptyListSkipsTheRestOfItsChunk) {
  std::vector<uint8_t> body = NameBody(0, {});
  body.insert(body.end(), {'j', 'u', 'n', 'k', 0, 1, 2, 3});
  std::vector<uint8_t> bytes = RawChunk(body);
  AppendMarker(bytes);
  vrk::MemoryInputStream input(bytes.data(), static_cast<uint32_t>(bytes.size()));
  SymbolTable t;
  t.Read(input, nullptr, true);
  EXPECT_EQ(t.GetCount(), 0);
  EXPECT_EQ(static_cast<uint32_t>(input.ReadI32()), kMarker);
}

TEST(SymbolTable, LocalListsMapIndexesThroughTheInputsTable) {
  SymbolTable file;
  for (const char* n : {"x", "y", "z"}) file.Add(Symbol(n));

  struct Case {
    const char* what;
    std::vector<uint16_t> indexes;
    int16_t countOverride;  // 0: the true count
    std::vector<std::string> expected;
    const char* report;     // expected in the output, or null
  };
  const Case cases[] = {
      {"indexes", {2, 0, 1}, 0, {"z", "x", "y"}, nullptr},
      {"out of range", {1, 7, 0xFFFF}, 0, {"y", ""}, nullptr},
      {"negative count", {0, 1}, static_cast<int16_t>(0x8000), {}, "out of range"},
      {"count past the data", {0, 1}, 5, {"x", "y"}, "runs past the data"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = {0xAA, 0xAA};  // the list's chunk starts 4-aligned after these
    ASSERT_TRUE(tools::AppendLocalSymbolList(bytes, c.indexes));
    if (c.countOverride != 0) {
      bytes[4 + 16] = static_cast<uint8_t>(c.countOverride);
      bytes[4 + 17] = static_cast<uint8_t>(static_cast<uint16_t>(c.countOverride) >> 8);
    }
    AppendMarker(bytes);
    vrk::MemoryInputStream input(bytes.data(), static_cast<uint32_t>(bytes.size()));
    input.SetSymbolTable(&file);
    input.Skip(2);
    SymbolTable local;
    testing::internal::CaptureStderr();
    local.ReadIndexed(input);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Texts(local), c.expected) << c.what;
    if (c.report) {
      EXPECT_NE(report.find(c.report), std::string::npos) << c.what << ": " << report;
    } else {
      EXPECT_EQ(report, "") << c.what;
    }
    EXPECT_EQ(static_cast<uint32_t>(input.ReadI32()), kMarker) << c.what;
    input.SetSymbolTable(nullptr);
  }
}

TEST(SymbolTable, MalformedListsAreReportedAndNeverReadPastTheirData) {
  std::vector<uint8_t> noTerminator = RawChunk(NameBody(2, {"good"}));
  for (char ch : std::string("cut")) noTerminator.push_back(static_cast<uint8_t>(ch));
  noTerminator[8] = static_cast<uint8_t>(noTerminator.size());  // the chunk ends after "cut"

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool marker;  // a marker follows the chunk and must be readable afterwards
    std::vector<std::string> expected;
    const char* report;
  };
  const Case cases[] = {
      {"count past the data", RawChunk(NameBody(5, {"one", "two"})), true, {"one", "two"}, "runs past the data"},
      {"chunk shorter than its names", RawChunk(NameBody(2, {"one", "two"}), 16 + 4 + 4 + 2), true, {"one"},
       "no terminator"},
      {"name without terminator", noTerminator, true, {"good"}, "no terminator"},
      {"name too long", RawChunk(NameBody(3, {"ok", std::string(1024, 'L'), "after"})), true, {"ok"},
       "1024 characters"},
      {"no room for the count", RawChunk({1, 0}), true, {}, "before its count"},
      {"header cut short", {'s', 'y', 'm', 'b', 'o', 'l', 's', 0, 40, 0}, false, {}, "header cut short"},
      {"nothing at all", {}, false, {}, "header cut short"},
      {"size beyond the data", RawChunk(NameBody(9, {"a", "b"}), 5000), false, {"a", "b"}, "runs past the data"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.bytes;
    if (c.marker) AppendMarker(bytes);
    vrk::MemoryInputStream input(bytes.data(), static_cast<uint32_t>(bytes.size()));
    SymbolTable t;
    testing::internal::CaptureStderr();
    t.Read(input, nullptr, true);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Texts(t), c.expected) << c.what;
    EXPECT_NE(report.find(c.report), std::string::npos) << c.what << ": " << report;
    if (c.marker) {
      EXPECT_EQ(static_cast<uint32_t>(input.ReadI32()), kMarker) << c.what;
    }
    EXPECT_EQ(input.GetLimitDepth(), 0) << c.what;
  }
}

TEST(SymbolTable, WriterRefusesListsTheReaderCouldNotTakeBack) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"name too long", {"a", std::string(1024, 'x')}},
      {"NUL inside a name", {std::string("a\0b", 3)}},
      {"too many names", std::vector<std::string>(65536, "n")},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out = {1, 2, 3};
    std::string why;
    EXPECT_FALSE(tools::AppendSymbolList(out, c.names, {}, &why)) << c.what;
    EXPECT_EQ(out.size(), 3u) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  std::string why;
  std::vector<uint8_t> out;
  EXPECT_FALSE(tools::AppendLocalSymbolList(out, std::vector<uint16_t>(0x8000, 1), {}, &why));
  EXPECT_TRUE(out.empty());
}

TEST(SymbolTable, WriterLaysOutHeaderCountAndNames) {
  std::vector<uint8_t> out = {0xAA};
  tools::SymbolListOptions options;
  std::memcpy(options.tag, "symlist", 8);
  options.version = 3;
  ASSERT_TRUE(tools::AppendSymbolList(out, {"ab", "c"}, options));
  const std::vector<uint8_t> expected = {
      0xAA, 0, 0, 0,                        // padding to the 4-aligned header
      's', 'y', 'm', 'l', 'i', 's', 't', 0,  // tag
      25, 0, 0, 0,                          // size with header
      3, 0, 0, 0,                           // version
      2, 0, 0, 0,                           // count, reserved
      'a', 'b', 0, 'c', 0};
  EXPECT_EQ(out, expected);
}

}  // namespace
