#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/core/Address.h"
#include "foundation/String.h"
#include "foundation/WString.h"
#include "tools/WideStringWriter.h"

namespace {

using vrk::WString;

TEST(WString, BuiltFromAsciiHoldsStoredCodesAndATerminator) {
  WString w("A1!", 3);
  ASSERT_EQ(w.Length(), 3);
  ASSERT_NE(w.Chars(), nullptr);
  EXPECT_TRUE(console::IsEeAddress(console::ToAddr(w.Chars())));
  const uint8_t expected[8] = {0x82, 0x60, 0x82, 0x50, 0x81, 0x49, 0x00, 0x00};
  EXPECT_EQ(memcmp(w.Chars(), expected, sizeof expected), 0);
}

TEST(WString, EmptyStrings) {
  WString none;
  EXPECT_EQ(none.Length(), 0);
  EXPECT_TRUE(none.Equals(nullptr, 0));
  EXPECT_STREQ(vrk::String(none).CStr(), "");

  WString zero(static_cast<const unsigned short*>(nullptr), 0);
  EXPECT_EQ(zero.Length(), 0);
  ASSERT_NE(zero.Chars(), nullptr);
  EXPECT_EQ(zero.Chars()[0], 0);

  WString negative("abc", -4);
  EXPECT_EQ(negative.Length(), 0);
}

TEST(WString, CopiesOwnTheirCodes) {
  WString a("Copy me", 7);
  WString b(a);
  EXPECT_NE(b.Chars(), a.Chars());
  EXPECT_TRUE(b.Equals(a.Chars(), a.Length()));
  WString c;
  c = a;
  EXPECT_NE(c.Chars(), a.Chars());
  EXPECT_TRUE(c.Equals(a.Chars(), 7));
  c = c;
  EXPECT_TRUE(c.Equals(a.Chars(), 7));
  c = WString();
  EXPECT_EQ(c.Length(), 0);
}

TEST(WString, Equals) {
  WString w("abc", 3);
  WString same("abc", 3), other("abd", 3), longer("abcd", 4);
  EXPECT_TRUE(w.Equals(same.Chars(), 3));
  EXPECT_FALSE(w.Equals(other.Chars(), 3));
  EXPECT_FALSE(w.Equals(longer.Chars(), 4));
  EXPECT_FALSE(w.Equals(longer.Chars(), 2));
  EXPECT_TRUE(w.Equals(longer.Chars(), 3));  // only the first n codes count
  EXPECT_FALSE(w.Equals(nullptr, 3));
}

TEST(WString, ConvertsBackToAscii) {
  const char* text = "Hello, World! [0-9] ~";
  WString w(text, static_cast<int>(strlen(text)));
  vrk::String s(w);
  EXPECT_STREQ(s.CStr(), text);
  EXPECT_EQ(s.Length(), static_cast<int32_t>(strlen(text)));

  // Codes without an ASCII form (hiragana here) read back as dots.
  std::vector<uint16_t> words;
  ASSERT_TRUE(tools::WideWordsFromAscii("ab", words));
  std::vector<uint16_t> kana = tools::WideWordsFromCodes({0x82A0, 0x82A2});
  words.insert(words.end(), kana.begin(), kana.end());
  WString mixed(words.data(), static_cast<int>(words.size()));
  EXPECT_STREQ(vrk::String(mixed).CStr(), "ab..");
}

TEST(WideStringWriter, WritesTheStoredForm) {
  std::vector<uint16_t> words;
  ASSERT_TRUE(tools::WideWordsFromAscii("Z9 ", words));
  std::vector<uint8_t> bytes;
  tools::AppendWideBytes(bytes, words);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x82, 0x79, 0x82, 0x58, 0x81, 0x40}));

  WString w(words.data(), static_cast<int>(words.size()));
  EXPECT_TRUE(w.Equals(WString("Z9 ", 3).Chars(), 3));

  // Characters without a code are refused, and nothing is appended.
  EXPECT_FALSE(tools::WideWordsFromAscii("a\tb", words));
  EXPECT_FALSE(tools::WideWordsFromAscii("\xE9", words));
  EXPECT_EQ(words.size(), 3u);
}

}  // namespace
