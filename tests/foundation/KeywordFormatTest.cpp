#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/KeywordFormat.h"
#include "foundation/KeywordSet.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "KeywordSetSupport.h"
#include "tools/KeywordWriter.h"
#include "tools/WideStringWriter.h"

namespace {

using kwtest::ReadChunk;
using kwtest::Reported;
using kwtest::ToList;
using tools::KeywordList;
using vrk::KeywordSet;

// ---- the scanner ----

using Statements = std::vector<std::vector<std::string>>;

// Every token of every statement, as the parser sees them.
Statements Scan(const std::string& text) {
  Statements out;
  vrk::KeywordScanner scanner(text.c_str());
  while (!scanner.AtEnd()) {
    std::vector<std::string> statement;
    do {
      statement.emplace_back(scanner.Token(), scanner.TokenLength());
    } while (scanner.ScanToken());
    out.push_back(statement);
    scanner.NextStatement();
  }
  return out;
}

TEST(KeywordScanner, Tokens) {
  struct Case {
    const char* text;
    Statements expected;
  };
  const Case cases[] = {
      {"no brace at all; int32 a 1;", {}},
      {"prefix text { int32 a 1; }", {{"int32", "a", "1"}}},
      {"{ INT32 Width = 640, 480 ; }", {{"int32", "width", "640", "480"}}},
      {"{\tint32,\r\nwidth=640;}", {{"int32", "width", "640"}}},
      {"{ ;; int32 a 1;; }", {{"int32", "a", "1"}}},
      {"{ a 1; } b 2;", {{"a", "1"}}},
      // A brace inside a bare word belongs to it...
      {"{ int32 a 5}\n", {{"int32", "a", "5}"}}},
      // ...and a word that runs into the end of the text is discarded.
      {"{ int32 a 5}", {{"int32", "a"}}},
      {"{ int32 a 1; int32 b 2", {{"int32", "a", "1"}, {"int32", "b"}}},
      // Double quotes keep case and spaces, and resolve escapes.
      {"{ \"Hello World\" x; }", {{"Hello World", "x"}}},
      {"{ \"a\\nb\\tc\\rd\" \"\\\"q\\\\\" \"\\q\"; }", {{"a\nb\tc\rd", "\"q\\", "q"}}},
      {"{ \"\\x41\" \"\\x4g\" \"\\X0041B\" \"\\x7e1\"; }", {{"A", "@", "AB", "~1"}}},
      {"{ \"a\\0b\"; }", {{std::string("a\0b", 3)}}},
      {"{ \"ab\"cd; }", {{"ab", "cd"}}},
      {"{ ab\"cd\"; }", {{"ab", "cd"}}},
      {"{ a,b=c;d }", {{"a", "b", "c"}, {"d"}}},
      // Single quotes: literal text, '' is one quote, adjacent quotes join.
      {"{ 'it''s', 'a\\n'; }", {{"it's", "a\\n"}}},
      {"{ 'it''s' 'a'; }", {{"it'sa"}}},
      {"{ 'ab' 'cd' 'ef'; }", {{"abcdef"}}},
      {"{ 'ab'\n\t'cd'; }", {{"abcd"}}},
      {"{ 'ab'x; }", {{"ab", "x"}}},
      {"{ 'AB' ; }", {{"AB"}}},
      {"{ a' b'c; }", {{"a'", "b'c"}}},
      {"{ '' x; }", {{"", "x"}}},
      // A byte of 0x80 or above ends a bare word and begins the next one.
      {"{ ab\x80" "Cd; }", {{"ab", "\x80" "cd"}}},
      // Never-closed quotes run into the end: the token is discarded.
      {"{ int32 a 1; symbol s \"abc; int32 b 2; }", {{"int32", "a", "1"}, {"symbol", "s"}}},
      {"{ x 'abc", {{"x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Scan(c.text), c.expected);
  }
}

TEST(KeywordScanner, HexDigits) {
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {{"", 0},       {"41", 0x41},  {"fF", 0xFF},   {"4g", 0x40},
                        {"g", 0},      {"0041", 0x41}, {"12ab", 0x12AB}, {"1z9", 0x10}};
  for (const Case& c : cases) {
    EXPECT_EQ(vrk::ParseHexDigits(c.text, c.text + std::strlen(c.text)), c.value) << c.text;
  }
}

// ---- keyword text ----

KeywordList Parsed(const char* text) {
  KeywordSet set = KeywordSet::Create();
  EXPECT_TRUE(set.ParseText(text));
  return ToList(set);
}

TEST(KeywordText, Statements) {
  struct Case {
    const char* text;
    KeywordList expected;
  };
  const Case cases[] = {
      {"{ int32 a 1; float b 2.5 ; }", KeywordList().Int32("a", {1}).Float("b", {2.5f})},
      {"{ INT32 Width 640; }", KeywordList().Int32("width", {640})},
      {"{ int32 \"Width\" 640; }", KeywordList().Int32("Width", {640})},
      {"{ int32 width = 640; int32, height, 480 }\n",
       KeywordList().Int32("width", {640}).Int32("height", {480})},
      {"{ symbol list a b c; }", KeywordList().Symbols("list", {"a", "b", "c"})},
      {"{ string s \"Hello World\"; }", KeywordList().Symbols("s", {"Hello World"})},
      {"{ symbol s MixedCase 'Quoted Case'; }", KeywordList().Symbols("s", {"mixedcase", "Quoted Case"})},
      // Bytes and halves may be written unsigned too.
      {"{ int8 c 255 -1 -128 +127; }", KeywordList().Int8("c", {-1, -1, -128, 127})},
      {"{ int16 h 65535 -2 -32768; }", KeywordList().Int16("h", {-1, -2, -32768})},
      {"{ int32 n -2147483648 2147483647 007; }", KeywordList().Int32("n", {INT32_MIN, INT32_MAX, 7})},
      {"{ float f 1e3 -0.25 .5; }", KeywordList().Float("f", {1000.0f, -0.25f, 0.5f})},
      // A value that is no number of the type, or out of its range, keeps
      // the whole statement out.
      {"{ int32 n abc; int32 m 12x; int32 k 99999999999; int32 ok 1; }", KeywordList().Int32("ok", {1})},
      {"{ int8 c 300; int8 d -129; int16 h 70000; float f x; float g 1e39; }", KeywordList()},
      // Statements that store nothing.
      {"{ int8 x; }", KeywordList()},
      {"{ int32; }", KeywordList()},
      {"{ wstring w 'abc'; }", KeywordList()},
      {"{ vector v 1 2 3; }", KeywordList()},
      {"{ \"INT32\" a 1; }", KeywordList()},
      {"int32 a 1;", KeywordList()},
      {"", KeywordList()},
      {"{ int32 a 5}", KeywordList()},
      // "5}" is one word, and no number.
      {"{ int32 a 5}\n", KeywordList()},
      // The same key again: the new value in the old place.
      {"{ int32 a 1; int32 b 2; float a 3; }", KeywordList().Float("a", {3.0f}).Int32("b", {2})},
      // Unclosed quotes and braces lose only what they swallow.
      {"{ int32 a 1; symbol s \"abc; int32 b 2; }", KeywordList().Int32("a", {1})},
      {"{ int32 a 1; int32 b 2; int32 c 3", KeywordList().Int32("a", {1}).Int32("b", {2})},
      {"{ int32 a 1; } int32 b 2; }", KeywordList().Int32("a", {1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parsed(c.text), c.expected);
  }
}

// Settings files report statements that store nothing by mistake; the count
// leaves out empty and "wstring" statements, which are meant to store nothing.
TEST(KeywordText, StatementsThatCannotBeReadAreCounted) {
  struct Case {
    const char* text;
    int32_t rejected;
  };
  const Case cases[] = {
      {"{ int32 a 1; float b 2.5; }", 0},
      {"// settings\n{ ; ; int32 a 1; }", 0},
      {"{ wstring w 'abc'; }", 0},
      {"", 0},
      {" \n\t", 0},
      {"{ vector v 1 2 3; int32 a 1; }", 1},
      {"{ \"INT32\" a 1; }", 1},
      {"{ int32; int8 x; symbol s y; }", 2},
      {"int32 a 1;", 1},
      {"\x7f" "ELF\x01 binary", 1},
      {"{ int32 a x; float b 1.5.5; int8 c 256; }", 3},
      // The missing ';' costs both statements it joins.
      {"{ int32 a 1\n symbol b c; }", 1},
      // Faults of the text as a whole take no statement.
      {"{ int32 a 1;", 0},
      {"{ int32 a 1; } int32 b 2;", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    KeywordSet set = KeywordSet::Create();
    int32_t rejected = -1;
    EXPECT_TRUE(set.ParseText(c.text, &rejected));
    EXPECT_EQ(rejected, c.rejected);
  }
}

// Each fault comes with its line, naming the statement and what is wrong.
TEST(KeywordText, FaultsNameTheirLines) {
  struct Case {
    const char* text;
    std::vector<std::string> faults;  // "line: what"
  };
  const Case cases[] = {
      {"// settings\n{\n  int32 a 1;\n  float b 2.5;\n  symbol c 'x y';\n}\n", {}},
      {"{\n  int32 startscreennum abc;\n}", {"2: int32 startscreennum: \"abc\" is not a whole number"}},
      {"{\n  int32 big 99999999999;\n  int8 byte\n    256;\n}",
       {"2: int32 big: 99999999999 is out of range (-2147483648 to 2147483647)",
        "4: int8 byte: 256 is out of range (-128 to 255)"}},
      {"{ float f 1e3x; }", {"1: float f: \"1e3x\" is not a number a float can hold"}},
      {"{\n  int32 startscreennum 1\n  symbol startscreen0 legal;\n}",
       {"2: int32 startscreennum: no ';' at its end (the statement runs on into \"symbol\" on line 3)"}},
      {"{\n  symbol logfile vx2log.txt\n  int32 lan 1;\n}",
       {"2: symbol logfile: no ';' at its end (the statement runs on into \"int32\" on line 3)"}},
      // On one line, or quoted, a type word is a value like any other.
      {"{ symbol kinds int32 float; symbol s x\n 'int32'; }", {}},
      {"{\n  int32 a 1;\n  int32 b 2;\n", {"3: the text ends without its closing '}'"}},
      {"{\n  symbol s \"abc;\n  int32 b 2; }", {"2: symbol s: no value", "2: a quote opened on this line is never closed"}},
      {"{ int32 a 1; }\n\n int32 b 2; }", {"3: text after the closing '}' is not read"}},
      {"{\n  vector v 1 2 3;\n  int32;\n  int8 x;\n}",
       {"2: \"vector\" is not a type word (int8, int16, int32, float, string, symbol, wstring)",
        "3: int32: no key and no value", "4: int8 x: no value"}},
      {"\x7f" "ELF binary", {"1: no '{' begins the statements"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    KeywordSet set = KeywordSet::Create();
    vrk::Array<vrk::KeywordTextFault> faults;
    EXPECT_TRUE(set.ParseText(c.text, nullptr, &faults));
    std::vector<std::string> got;
    for (const vrk::KeywordTextFault& f : faults) got.push_back(std::to_string(f.line) + ": " + f.what.CStr());
    EXPECT_EQ(got, c.faults);
  }
}

TEST(KeywordText, AddsToWhatTheSetHolds) {
  KeywordSet set = KeywordSet::Create();
  set.SetInt("kept", 1);
  set.SetInt("changed", 2);
  EXPECT_TRUE(set.ParseText("{ symbol changed x; float added 1; }"));
  EXPECT_TRUE(set.ParseText(nullptr));
  EXPECT_EQ(ToList(set),
            KeywordList().Int32("kept", {1}).Symbols("changed", {"x"}).Float("added", {1.0f}));
  // The entry array is trimmed after reading.
  EXPECT_EQ(set.GetData()->entries.GetCapacity(), 3);
}

// ---- binary keyword chunks ----

std::vector<uint16_t> Wide(const char* ascii) {
  std::vector<uint16_t> w;
  EXPECT_TRUE(tools::WideWordsFromAscii(ascii, w));
  return w;
}

KeywordList EveryType() {
  return KeywordList()
      .Float("Scale", {1.5f, -2.0f})
      .Int8("bytes", {1, -2, 3, 4, 5})
      .Int8("one", {7})
      .Int16("shorts", {-300, 300, 5})
      .Int32("count", {123456})
      .Symbols("names", {"Alpha", "beta", "", "alpha"})
      .WStrings("title", {Wide(""), Wide("Abc")})
      .WStrings("single", {Wide("Hi")})
      .Int32("none", {});
}

TEST(KeywordChunk, ReadsWhatTheWriterWrote) {
  for (bool alwaysCount : {false, true}) {
    SCOPED_TRACE(alwaysCount);
    tools::SymbolNames names;
    tools::KeywordChunkOptions options;
    options.alwaysCount = alwaysCount;
    std::vector<uint8_t> chunk = tools::WriteKeywordChunk(EveryType(), names, options);
    chunk.insert(chunk.end(), {0xEF, 0xBE, 0xAD, 0xDE});

    KeywordSet set = KeywordSet::Create();
    int32_t after = 0;
    ASSERT_TRUE(ReadChunk(set, chunk, names.Names(), &after));
    EXPECT_EQ(after, static_cast<int32_t>(0xDEADBEEF));  // left at the chunk's end
    EXPECT_EQ(ToList(set), EveryType());
    EXPECT_EQ(set.GetData()->entries.GetCapacity(), set.GetData()->entries.GetCount());

    // The two-byte strings: an empty one, then three characters.
    const vrk::KeywordEntry* title = set.GetData()->Find(vrk::Symbol("title"));
    ASSERT_NE(title, nullptr);
    const auto* w = static_cast<const vrk::WString*>(title->GetElements());
    EXPECT_EQ(w[0].Length(), 0);
    EXPECT_EQ(w[1].Length(), 3);
    EXPECT_STREQ(vrk::String(w[1]).CStr(), "Abc");
  }
}

TEST(KeywordChunk, OneElementWithoutCountFlag) {
  tools::SymbolNames names;
  std::vector<uint8_t> chunk = tools::WriteKeywordChunk(KeywordList().Int32("k", {42}), names);
  // header 16, format 4, entry: type 5, flags 0, key, then the value at once
  ASSERT_EQ(chunk.size(), 28u);
  EXPECT_EQ(chunk[20], 5);
  EXPECT_EQ(chunk[21], 0);
  KeywordSet set = KeywordSet::Create();
  ASSERT_TRUE(ReadChunk(set, chunk, names.Names()));
  int32_t v = 0;
  EXPECT_TRUE(set.GetInt("k", v));
  EXPECT_EQ(v, 42);
}

TEST(KeywordChunk, SameKeyTwiceKeepsTheFirstPlace) {
  tools::SymbolNames names;
  KeywordList list = KeywordList().Int32("a", {1}).Int32("b", {2}).Symbols("a", {"x", "y", "z"});
  KeywordSet set = KeywordSet::Create();
  set.SetInt("before", 0);
  ASSERT_TRUE(ReadChunk(set, tools::WriteKeywordChunk(list, names), names.Names()));
  EXPECT_EQ(ToList(set), KeywordList().Int32("before", {0}).Symbols("a", {"x", "y", "z"}).Int32("b", {2}));
}

TEST(KeywordChunk, VersionsAndFormats) {
  struct Case {
    uint32_t version;
    int32_t format;
    bool withEntry;
    bool ok;
  };
  const Case cases[] = {
      {1, 2, true, true},  {1, 2, false, true}, {0, 0, false, true}, {0, 0, true, false},
      {1, 0, false, true}, {1, 3, true, false}, {2, 2, true, false}, {7, 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " format " << c.format);
    tools::SymbolNames names;
    tools::KeywordChunkOptions options;
    options.version = c.version;
    options.format = c.format;
    KeywordList list;
    if (c.withEntry) list.Int32("k", {1});
    std::vector<uint8_t> chunk = tools::WriteKeywordChunk(list, names, options);
    chunk.insert(chunk.end(), {1, 2, 3, 4});
    KeywordSet set = KeywordSet::Create();
    int32_t after = 0;
    bool ok = false;
    const std::string report = Reported([&] { ok = ReadChunk(set, chunk, names.Names(), &after); });
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(report.empty(), c.ok) << report;
    EXPECT_EQ(after, 0x04030201);
    EXPECT_EQ(ToList(set), c.ok ? list : KeywordList());
  }
}

// The offset of the n-th entry (0-based) of a format-2 chunk the writer made.
size_t EntryOffset(const KeywordList& list, size_t n) {
  KeywordList head;
  head.items.assign(list.items.begin(), list.items.begin() + static_cast<long>(n));
  tools::SymbolNames names;
  return tools::WriteKeywordChunk(head, names).size();
}

TEST(KeywordChunk, BadEntriesFailAndKeepWhatCameBefore) {
  const KeywordList list =
      KeywordList().Int32("first", {1}).Int32("bad", {2, 3}).Int32("after", {4});
  const size_t bad = EntryOffset(list, 1);
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"type 6", bad, {6}},
      {"type 1", bad, {1}},
      {"type 9", bad, {9}},
      {"type 255", bad, {255}},
      {"huge count", bad + 4, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"negative count", bad + 4, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"count past the chunk", bad + 4, {0x05, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tools::SymbolNames names;
    std::vector<uint8_t> chunk = tools::WriteKeywordChunk(list, names);
    std::copy(c.bytes.begin(), c.bytes.end(), chunk.begin() + static_cast<long>(c.at));
    chunk.insert(chunk.end(), {9, 9, 9, 9});
    KeywordSet set = KeywordSet::Create();
    int32_t after = 0;
    bool ok = true;
    const std::string report = Reported([&] { ok = ReadChunk(set, chunk, names.Names(), &after); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(report.rfind("Keyword chunk: ", 0), 0u) << report;
    EXPECT_EQ(after, 0x09090909);
    EXPECT_EQ(ToList(set), KeywordList().Int32("first", {1}));
  }
}

TEST(KeywordChunk, CorruptTwoByteStrings) {
  const KeywordList list = KeywordList().Int8("ok", {1}).WStrings("w", {Wide("Abc"), Wide("De")});
  const size_t w = EntryOffset(list, 1);
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"string count past the chunk", w + 4, {0x00, 0x00, 0x00, 0x10}},
      {"length past the chunk", w + 8, {0x00, 0x00, 0x01, 0x00}},
      {"huge length", w + 8, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"second length past the chunk", w + 20, {0x40, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tools::SymbolNames names;
    std::vector<uint8_t> chunk = tools::WriteKeywordChunk(list, names);
    std::copy(c.bytes.begin(), c.bytes.end(), chunk.begin() + static_cast<long>(c.at));
    KeywordSet set = KeywordSet::Create();
    bool ok = true;
    const std::string report = Reported([&] { ok = ReadChunk(set, chunk, names.Names()); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(report.rfind("Keyword chunk: ", 0), 0u) << report;
    EXPECT_EQ(ToList(set), KeywordList().Int8("ok", {1}));
  }
  // A negative length is an empty string.
  tools::SymbolNames names;
  std::vector<uint8_t> chunk = tools::WriteKeywordChunk(
      KeywordList().WStrings("w", {Wide(""), Wide("")}), names);
  const size_t first = EntryOffset(list, 0) + 8;
  for (size_t i = 0; i < 4; ++i) chunk[first + i] = 0xFF;
  KeywordSet set = KeywordSet::Create();
  EXPECT_TRUE(ReadChunk(set, chunk, names.Names()));
  EXPECT_EQ(ToList(set), KeywordList().WStrings("w", {{}, {}}));
}

TEST(KeywordChunk, EveryTruncationFailsCleanly) {
  tools::SymbolNames names;
  const KeywordList list = EveryType();
  const std::vector<uint8_t> full = tools::WriteKeywordChunk(list, names);
  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<long>(cut));
    KeywordSet set = KeywordSet::Create();
    bool ok = true;
    const std::string report = Reported([&] { ok = ReadChunk(set, part, names.Names()); });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(report.empty());
    // Whatever was read is a prefix of the written entries.
    const KeywordList got = ToList(set);
    ASSERT_LE(got.items.size(), list.items.size());
    for (size_t i = 0; i < got.items.size(); ++i) EXPECT_EQ(got.items[i], list.items[i]);
  }
}

// Damaged chunks and texts never crash or read past their data, and a chunk
// read always leaves the input at its end.
TEST(KeywordChunk, SurvivesDamagedBytes) {
  tools::SymbolNames names;
  const std::vector<uint8_t> good = tools::WriteKeywordChunk(EveryType(), names);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> chunk = good;
    const int flips = 1 + static_cast<int>(next() % 4);
    for (int i = 0; i < flips; ++i) {
      // Keep the header's size so the sentinel after the chunk is reachable.
      const size_t at = 16 + next() % (chunk.size() - 16);
      chunk[at] = static_cast<uint8_t>(next());
    }
    chunk.insert(chunk.end(), {0x5A, 0x5A, 0x5A, 0x5A});
    KeywordSet set = KeywordSet::Create();
    int32_t after = 0;
    Reported([&] { ReadChunk(set, chunk, names.Names(), &after); });
    ASSERT_EQ(after, 0x5A5A5A5A) << "round " << round;
  }
  const std::string alphabet = "{}';\"=, \t\nabcXx0123456789-.\\\x80";
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = static_cast<int>(next() % 40);
    for (int i = 0; i < length; ++i) text += alphabet[next() % alphabet.size()];
    KeywordSet set = KeywordSet::Create();
    EXPECT_TRUE(set.ParseText(text.c_str()));
  }
}

TEST(KeywordChunk, SymbolIndexesOutsideTheTableReadAsEmpty) {
  tools::SymbolNames names;
  std::vector<uint8_t> chunk = tools::WriteKeywordChunk(KeywordList().Symbols("k", {"v"}), names);
  KeywordSet set = KeywordSet::Create();
  // Only the key's name is in the table: the value's index is out of range.
  ASSERT_TRUE(ReadChunk(set, chunk, {names.Names()[0]}));
  EXPECT_EQ(ToList(set), KeywordList().Symbols("k", {""}));
}

TEST(KeywordChunk, ReadingUnsharesFirst) {
  tools::SymbolNames names;
  std::vector<uint8_t> chunk = tools::WriteKeywordChunk(KeywordList().Int32("k", {2}), names);
  KeywordSet a = KeywordSet::Create();
  a.SetInt("k", 1);
  KeywordSet b(a);
  ASSERT_TRUE(ReadChunk(b, chunk, names.Names()));
  int32_t va = 0, vb = 0;
  a.GetInt("k", va);
  b.GetInt("k", vb);
  EXPECT_EQ(va, 1);
  EXPECT_EQ(vb, 2);
}

// ---- both forms from one description ----

TEST(KeywordWriter, TextAndChunkReadBackEqual) {
  const KeywordList list =
      KeywordList()
          .Int32("MixedCase Key", {INT32_MIN, -1, 0, INT32_MAX})
          .Int8("bytes", {-128, -1, 0, 127, 5})
          .Int16("shorts", {-32768, 32767})
          .Float("floats", {0.1f, -1e-30f, 3.40282347e38f, 1.17549435e-38f, 1e-45f, 16777217.0f})
          .Symbols("symbols", {"plain", "With Space", "quote\"and\\slash", "tab\tline\ncr\r", "", "x=1,y;}"})
          .Symbols("key \"quoted\" ;{}", {"v"})
          .Int8("one", {1});
  std::string text;
  std::string why;
  ASSERT_TRUE(tools::WriteKeywordText(list, text, &why)) << why;
  KeywordSet fromText = KeywordSet::Create();
  ASSERT_TRUE(fromText.ParseText(text.c_str()));

  tools::SymbolNames names;
  KeywordSet fromChunk = KeywordSet::Create();
  ASSERT_TRUE(ReadChunk(fromChunk, tools::WriteKeywordChunk(list, names), names.Names()));

  EXPECT_EQ(ToList(fromText), list) << text;
  EXPECT_EQ(ToList(fromChunk), list);
}

TEST(KeywordWriter, TextRefusesWhatItCannotHold) {
  const KeywordList refused[] = {
      KeywordList().WStrings("w", {Wide("A")}),
      KeywordList().Int32("empty", {}),
  };
  for (const KeywordList& list : refused) {
    std::string text = "unchanged";
    std::string why;
    EXPECT_FALSE(tools::WriteKeywordText(list, text, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(text, "unchanged");
  }
}

}  // namespace
