#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/core/Address.h"
#include "foundation/Alloc.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"

namespace {

using vrk::String;
constexpr uint32_t kAll = String::kAll;

const void* BufferOf(const String& s) { return s.CStr() - String::kTextOffset; }

// Whether the buffer at b is a live block of the allocator its size selects.
bool IsLiveBuffer(const void* b, uint32_t length) {
  return vrk::Alloc::GetFixed(length + String::kOverhead)->IsBlock(b);
}

TEST(String, IsOneSlotWhoseBufferLiesInEeMemory) {
  static_assert(sizeof(String) == 4);
  String empty;
  String text("hello");
  for (const String* s : {&empty, &text}) {
    uint32_t addr = console::ToAddr(BufferOf(*s));
    EXPECT_TRUE(console::IsEeAddress(addr));
  }
  EXPECT_EQ(text.Length(), 5);
  EXPECT_STREQ(text.CStr(), "hello");
  EXPECT_TRUE(IsLiveBuffer(BufferOf(text), 5));
}

TEST(String, EmptyTextSharesOneBufferButAssignmentMakesAFreshOne) {
  String a, b(nullptr), c("");
  EXPECT_EQ(a.CStr(), b.CStr());
  EXPECT_EQ(a.CStr(), c.CStr());
  EXPECT_EQ(String::SubString(String("abcd"), 4).CStr(), a.CStr());

  String d("x"), e("y");
  d = static_cast<const char*>(nullptr);
  e = "";
  for (const String* s : {&d, &e}) {
    EXPECT_EQ(s->Length(), 0);
    EXPECT_STREQ(s->CStr(), "");
    EXPECT_NE(s->CStr(), a.CStr());
    EXPECT_EQ(s->RefCount(), 1);
  }
}

TEST(String, CopiesShareAndTheLastReleaseFreesTheBuffer) {
  const void* buffer;
  {
    String a("shared text");
    buffer = BufferOf(a);
    String b(a);
    String c;
    c = b;
    EXPECT_EQ(a.CStr(), c.CStr());
    EXPECT_EQ(a.RefCount(), 3);
    c = c;  // self-assignment changes nothing
    EXPECT_EQ(a.RefCount(), 3);
    c = "other";
    EXPECT_EQ(a.RefCount(), 2);
  }
  EXPECT_FALSE(IsLiveBuffer(buffer, 11));
}

TEST(String, TheReferenceBeyond65535GetsAPrivateCopy) {
  String a("x");
  const void* shared = BufferOf(a);
  const void* copy;
  {
    std::vector<String> holders(65534, a);
    EXPECT_EQ(a.RefCount(), 65535);
    String extra(a);
    EXPECT_NE(extra.CStr(), a.CStr());
    EXPECT_STREQ(extra.CStr(), "x");
    EXPECT_EQ(extra.RefCount(), 1);
    EXPECT_EQ(a.RefCount(), 65535);
    String assigned("y");
    assigned = a;
    EXPECT_NE(assigned.CStr(), a.CStr());
    EXPECT_EQ(a.RefCount(), 65535);
    copy = BufferOf(extra);
  }
  EXPECT_EQ(a.RefCount(), 1);
  EXPECT_FALSE(IsLiveBuffer(copy, 1));
  a = "";
  EXPECT_FALSE(IsLiveBuffer(shared, 1));
}

TEST(String, Construction) {
  const char* text = "abcdef";
  EXPECT_STREQ(String(3, 'z').CStr(), "zzz");
  EXPECT_STREQ(String(0, 'z').CStr(), "");
  EXPECT_STREQ(String(-2, 'z').CStr(), "");
  EXPECT_STREQ(String(text + 1, text + 4).CStr(), "bcd");
  EXPECT_STREQ(String(text + 4, text + 1).CStr(), "");
  EXPECT_STREQ(String(text, 2, "XYZ", 3).CStr(), "abXYZ");
  String s("ab");
  EXPECT_STREQ((s + String("cd")).CStr(), "abcd");
  EXPECT_STREQ((s + "cd").CStr(), "abcd");
  EXPECT_STREQ(("cd" + s).CStr(), "cdab");
  EXPECT_STREQ((s + static_cast<const char*>(nullptr)).CStr(), "ab");
}

TEST(String, TakesTheNameOfASymbol) {
  vrk::Symbol sym("weapon_rifle");
  EXPECT_STREQ(String(sym).CStr(), "weapon_rifle");
  EXPECT_STREQ(String(vrk::Symbol()).CStr(), "");
}

TEST(String, SubStrings) {
  const String abcd("abcd");
  struct Case { uint32_t pos, n; const char* sub; const char* assigned; };
  const Case cases[] = {
      {0, kAll, "abcd", "abcd"}, {2, kAll, "cd", "cd"}, {1, 2, "bc", "bc"}, {1, 0, "", ""},
      {3, 5, "d", "d"},          {4, 1, "", ""},        {5, kAll, "", ""},  {kAll, kAll, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(String::SubString(abcd, c.pos, c.n).CStr(), c.sub) << c.pos << "," << c.n;
    String t("previous");
    t.AssignSubString(abcd, c.pos, c.n);
    EXPECT_STREQ(t.CStr(), c.assigned) << c.pos << "," << c.n;
  }
  String self("hello world");
  self.AssignSubString(self, 6);
  EXPECT_STREQ(self.CStr(), "world");
}

TEST(String, Compare) {
  String s("abcd");
  EXPECT_EQ(s.Compare("abcd"), 0);
  EXPECT_LT(s.Compare("abce"), 0);
  EXPECT_GT(s.Compare("abc"), 0);
  EXPECT_GT(s.Compare(nullptr), 0);
  EXPECT_EQ(String().Compare(nullptr), 0);
  EXPECT_EQ(s.CompareAt(1, 2, "bcX"), 0);
  EXPECT_NE(s.CompareAt(1, 3, "bcX"), 0);
  EXPECT_EQ(s.CompareAt(9, 3, ""), 0);  // past the end reads as the empty text
}

TEST(String, Find) {
  const String s("abcdcd");
  struct Case { const char* pattern; uint32_t pos, n; int32_t found; };
  const Case cases[] = {
      {"cd", 0, 2, 2},    {"cd", 3, 2, 4},  {"cd", 5, 2, -1}, {"abcdcdx", 0, 7, -1},
      {"", 3, 0, 3},      {"", 6, 0, 6},    {"", 7, 0, -1},   {"x", 0, 1, -1},
      {"cdX", 0, 2, 2},   {"abcdcd", 0, 6, 0}, {"d", kAll, 1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.Find(c.pattern, c.pos, c.n), c.found) << c.pattern << " from " << c.pos;
  }
  const String abcd("abcd");
  EXPECT_EQ(abcd.Find(""), 0);
  EXPECT_EQ(abcd.Find("", 3), 3);
  EXPECT_EQ(abcd.Find("cd", 3), -1);
  EXPECT_EQ(abcd.Find("abcde"), -1);
}

TEST(String, ReverseAndSetSearches) {
  const String s("abcd");
  struct Case { const char* what; int32_t got, want; };
  const Case cases[] = {
      {"rfind d", s.ReverseFind('d'), 3},
      {"rfind d below 3", s.ReverseFind('d', 3), -1},
      {"rfind a limit 0", s.ReverseFind('a', 0), -1},
      {"rfind in empty", String().ReverseFind('a'), -1},
      {"first of dc", s.FindFirstOf("dc"), 2},
      {"first of dc from 3", s.FindFirstOf("dc", 3), 3},
      {"first of empty set", s.FindFirstOf(""), 0},
      {"first of empty set past end", s.FindFirstOf("", 9), 0},
      {"first of x", s.FindFirstOf("x"), -1},
      {"first from end", s.FindFirstOf("a", 4), -1},
      {"first with n", s.FindFirstOf("xd", 0, 1), -1},
      {"last of ab", s.FindLastOf("ab"), 1},
      {"last of cd below 2", s.FindLastOf("cd", 2), -1},
      {"last of empty set", s.FindLastOf(""), 3},
      {"last of empty set below 2", s.FindLastOf("", 2), 1},
      {"last of limit 0", s.FindLastOf("a", 0), -1},
      {"last of in empty", String().FindLastOf(""), -1},
      {"last not of cd", s.FindLastNotOf("cd"), 1},
      {"last not of all", s.FindLastNotOf("abcd"), -1},
      {"last not of empty set", s.FindLastNotOf(""), 3},
      {"last not of below 3", s.FindLastNotOf("a", 3), 2},
      {"last not of limit 0", s.FindLastNotOf("x", 0), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(String, Appending) {
  String s("ab");
  String other(s);
  s += "cd";
  EXPECT_STREQ(s.CStr(), "abcd");
  EXPECT_STREQ(other.CStr(), "ab");
  s.Append("xyz", 2);
  EXPECT_STREQ(s.CStr(), "abcdxy");
  s.Append(3, '!');
  EXPECT_STREQ(s.CStr(), "abcdxy!!!");
  s.Append(-1, '?');
  s.Append(nullptr, 5);
  EXPECT_STREQ(s.CStr(), "abcdxy!!!");
  // The appended text may be this string's own.
  String t("abc");
  t.Append(t.CStr() + 1, 2);
  EXPECT_STREQ(t.CStr(), "abcbc");
  t += t.CStr();
  EXPECT_STREQ(t.CStr(), "abcbcabcbc");
  String u("xy");
  u.Assign(u.CStr() + 1, 1);
  EXPECT_STREQ(u.CStr(), "y");
}

TEST(String, ReplaceAndResize) {
  struct Case { uint32_t pos, n; const char* with; const char* want; };
  const Case cases[] = {
      {1, 2, "XYZ", "aXYZd"}, {4, 1, "X", "abcd"}, {9, 1, "X", "abcd"}, {0, kAll, "", ""},
      {2, kAll, "Q", "abQ"},  {0, 0, "Q", "Qabcd"}, {3, 0, "", "abcd"},
  };
  for (const Case& c : cases) {
    String s("abcd");
    s.Replace(c.pos, c.n, c.with, static_cast<uint32_t>(strlen(c.with)));
    EXPECT_STREQ(s.CStr(), c.want) << c.pos << "," << c.n << "," << c.with;
  }
  String self("abcd");
  self.Replace(0, 1, self.CStr() + 1, 3);
  EXPECT_STREQ(self.CStr(), "bcdbcd");

  String r("abcd");
  r.Resize(2, 'x');
  EXPECT_STREQ(r.CStr(), "ab");
  r.Resize(6, 'x');
  EXPECT_STREQ(r.CStr(), "abxxxx");
  const char* before = r.CStr();
  r.Resize(6, 'y');
  EXPECT_EQ(r.CStr(), before);  // same length: untouched
  r.Resize(0, 0);
  EXPECT_EQ(r.Length(), 0);
  EXPECT_NE(r.CStr(), String().CStr());  // a fresh zero-length buffer
}

TEST(String, TrimRight) {
  struct Case { const char* text; const char* set; const char* want; };
  const Case cases[] = {
      {"ab  ", " ", "ab"}, {"   ", " ", ""}, {"", " ", ""}, {"ab", " ", "ab"},
      {"a b\t \t", " \t", "a b"}, {"abc", "", "abc"},
  };
  for (const Case& c : cases) {
    String s(c.text);
    s.TrimRight(c.set);
    EXPECT_STREQ(s.CStr(), c.want) << '"' << c.text << '"';
  }
}

TEST(String, InPlaceEditsLeaveSharersAlone) {
  String a("Hello World");
  String b(a);
  a.MakeLower();
  EXPECT_STREQ(a.CStr(), "hello world");
  EXPECT_STREQ(b.CStr(), "Hello World");
  EXPECT_EQ(b.RefCount(), 1);

  const char* own = a.CStr();
  a.ReplaceChar('o', '0');
  EXPECT_STREQ(a.CStr(), "hell0 w0rld");
  EXPECT_EQ(a.CStr(), own);  // a private buffer is written in place

  String c(b);
  c.ReplaceChar('l', 'L');
  EXPECT_STREQ(c.CStr(), "HeLLo WorLd");
  EXPECT_STREQ(b.CStr(), "Hello World");

  String d("MiXeD 123_AZ");
  vrk::ToLower(d);
  EXPECT_STREQ(d.CStr(), "mixed 123_az");
}

TEST(String, Unescape) {
  struct Case { const char* source; std::string want; };
  const Case cases[] = {
      {"a\\n\\x41\\", "a\nA"},
      {"\\q", "q"},
      {"\\r\\t\\\\\\\"", "\r\t\\\""},
      {"\\x4", "4"},      // too short: backslash and x dropped
      {"\\x", ""},
      {"\\x4g", "@"},     // a non-hex character ends the digits
      {"\\xg4", std::string(1, '\0')},
      {"\\xfF|", "\xff|"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const Case& c : cases) {
    String s("pre:");
    s.Unescape(String(c.source));
    EXPECT_EQ(std::string(s.CStr(), static_cast<size_t>(s.Length())), "pre:" + c.want) << c.source;
  }
  String self("a\\tb");
  self.Unescape(self);
  EXPECT_STREQ(self.CStr(), "a\\tba\tb");
}

TEST(String, PrintfFormatsThroughTheScratchStack) {
  vrk::Alloc::EnsureInit();
  vrk::Stack* scratch = vrk::Alloc::s_scratchStack;
  uint32_t chunks = scratch->GetChunkCount();
  uint32_t remaining = scratch->GetBytesRemaining();

  String s("keep");
  EXPECT_EQ(s.Printf(0, "%d", 1), 0);
  EXPECT_STREQ(s.CStr(), "keep");
  EXPECT_EQ(s.Printf(10, "%d", 42), 2);
  EXPECT_STREQ(s.CStr(), "42");
  EXPECT_EQ(s.Printf(10, "%s", ""), 0);
  EXPECT_EQ(s.Length(), 0);

  // The buffer is max(256, limit) bytes; longer output is cut, not overrun,
  // and the result is still the formatter's count of the whole output.
  std::string big(1000, 'q');
  EXPECT_EQ(s.Printf(1, "%s", big.c_str()), 1000);
  EXPECT_EQ(std::string(s.CStr()), big.substr(0, 255));
  EXPECT_EQ(s.Printf(300, "%s", big.c_str()), 1000);
  EXPECT_EQ(std::string(s.CStr()), big.substr(0, 299));
  EXPECT_EQ(s.Printf(1, "%.255s", big.c_str()), 255);
  EXPECT_EQ(std::string(s.CStr()), big.substr(0, 255));
  EXPECT_EQ(s.Printf(1, "%.256s", big.c_str()), 256);
  EXPECT_EQ(std::string(s.CStr()), big.substr(0, 255));
  EXPECT_EQ(s.Printf(2000, "%s!", big.c_str()), 1001);
  EXPECT_EQ(std::string(s.CStr()), big + "!");
  // Formatting the string's own text.
  EXPECT_EQ(s.Printf(10, "%.3s+%s", s.CStr(), "x"), 5);
  EXPECT_STREQ(s.CStr(), "qqq+x");

  EXPECT_EQ(scratch->GetChunkCount(), chunks);
  EXPECT_EQ(scratch->GetBytesRemaining(), remaining);
}

}  // namespace
