// The match attributes a hosted session advertises, written from the match
// settings and read back as the browser reads them.
#include <gtest/gtest.h>

#include <string>

#include "kit/Session/SessionDescription.h"
#include "mp/MatchSettings.h"
#include "mp/SessionAttributes.h"
#include "support/EeRunner.h"

namespace {

std::string Raw(const Kit::SessionDescription& d, const char* key) {
  char text[256] = {};
  return d.GetAttribute(key, text, sizeof text) ? std::string(text) : std::string("<absent>");
}

TEST(SessionAttributesTest, MatchSettingsBecomeOneCharacterValues) {
  Kit::SessionDescription d;
  MatchSettings s;
  s.gameType = 8;
  s.scoreLimit = 50;
  s.timeLimit = 0;
  s.modFlags = 0x83;
  s.loadouts = 0x7E;
  s.maxPlayers = 16;
  WriteMatchAttributes(d, s, false);
  EXPECT_EQ(Raw(d, "pt"), "\x01");
  EXPECT_EQ(Raw(d, "gt"), "\x08");
  EXPECT_EQ(Raw(d, "sl"), "2");  // 50
  EXPECT_EQ(Raw(d, "tl"), "") << "0 is the empty text";
  EXPECT_EQ(Raw(d, "lo"), "~");  // 0x7E
  EXPECT_EQ(ReadGameTypeAttribute(d), 8);
  EXPECT_EQ(ReadModFlagsAttribute(d), 0x83);
  EXPECT_EQ(ReadMaxPlayersAttribute(d), 16);
  EXPECT_EQ(ReadPlayerCountAttribute(d), 0) << "absent";
  WriteMatchAttributes(d, s, true);
  EXPECT_EQ(Raw(d, "pt"), "\x81");
  // Game type 0 is stored empty and reads like an absent one; a game type
  // read as signed.
  s.gameType = 0;
  WriteMatchAttributes(d, s, true);
  EXPECT_EQ(Raw(d, "gt"), "");
  EXPECT_EQ(ReadGameTypeAttribute(d), 0);
  s.gameType = 0xF0;
  WriteMatchAttributes(d, s, true);
  EXPECT_EQ(ReadGameTypeAttribute(d), -16);
  // '|' (124) cannot be stored: the value stays as it was.
  s.scoreLimit = 124;
  WriteMatchAttributes(d, s, true);
  EXPECT_EQ(Raw(d, "sl"), "2");
  WritePlayerCountAttribute(d, 16);
  EXPECT_EQ(ReadPlayerCountAttribute(d), 16);
}

TEST(SessionAttributesTest, MapIdsTravelAsHex) {
  Kit::SessionDescription d;
  EXPECT_EQ(ReadMapIdAttribute(d), 0u) << "absent";
  WriteMapIdAttribute(d, 0);
  EXPECT_EQ(Raw(d, "mi"), "0");
  WriteMapIdAttribute(d, 2324);
  EXPECT_EQ(Raw(d, "mi"), "914");
  EXPECT_EQ(ReadMapIdAttribute(d), 2324u);
  const struct {
    const char* text;
    uint32_t id;
  } cases[] = {{"1f", 31}, {"1F", 31}, {"1g", 16}, {"", 0}, {"ffffffff", 0xFFFFFFFFu}, {"123456789", 0x23456789u}};
  for (const auto& c : cases) {
    ASSERT_TRUE(d.SetAttribute("mi", c.text));
    EXPECT_EQ(ReadMapIdAttribute(d), c.id) << c.text;
  }
}

TEST(SessionAttributesTest, SessionNameAndAFullSession) {
  console::test::RunOnEe([] {
    Kit::SessionDescription d;
    d.SetSessionName("Yard brawl");
    EXPECT_STREQ(GetSessionName(d).CStr(), "Yard brawl");
    MatchSettings s;
    WriteMatchAttributes(d, s, false);
    WritePlayerCountAttribute(d, 16);
    EXPECT_EQ(ReadPlayerCountAttribute(d), ReadMaxPlayersAttribute(d));
  });
}

}  // namespace
