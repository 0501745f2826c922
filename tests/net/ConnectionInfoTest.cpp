// A station's connection information: its five URL slots, the message
// round trip, refused reads and the formatting of a field by member name.
#include <gtest/gtest.h>

#include <string>

#include "kit/Plugins/ConnectionInfo.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/StationURL.h"

namespace {

TEST(ConnectionInfo, UrlSlots) {
  Kit::ConnectionInfo info;
  const struct {
    const char* add;
    bool added;
  } steps[] = {{"rudp:/address=10.0.0.1;port=4659", true},
               {"rudp:/address=10.0.0.1;port=4659", false},  // already present
               {"", false},
               {nullptr, false},
               {"rudp:/address=10.0.0.2;port=4659", true},
               {"rudp:/address=10.0.0.3;port=4659", true},
               {"rudp:/address=10.0.0.4;port=4659", true},
               {"rudp:/address=10.0.0.5;port=4659", true},
               {"rudp:/address=10.0.0.6;port=4659", false}};  // five used
  for (const auto& s : steps) EXPECT_EQ(info.AddStationURL(s.add), s.added) << (s.add ? s.add : "(null)");
  EXPECT_STREQ(info.GetStationURL(0), "rudp:/address=10.0.0.1;port=4659");
  EXPECT_STREQ(info.GetStationURL(4), "rudp:/address=10.0.0.5;port=4659");
  EXPECT_STREQ(info.GetStationURL(5), "");
  EXPECT_STREQ(info.GetStationURL(-1), "");
  EXPECT_FALSE(info.SetStationURL(5, "rudp:/"));

  // A freed slot is the first empty one, before the later used ones.
  ASSERT_TRUE(info.SetStationURL(1, ""));
  EXPECT_TRUE(info.AddStationURL(Kit::StationURL("rudp:/address=10.0.0.7;port=9103")));
  EXPECT_STREQ(info.GetStationURL(1), "rudp:/address=10.0.0.7;port=9103");
}

TEST(ConnectionInfo, MessageRoundTripAndRefusedReads) {
  Kit::ConnectionInfo info;
  info.AddStationURL("rudp:/address=127.0.0.1;port=4659;sid=1");
  info.SetStationURL(3, "rudp:/address=127.0.0.2;port=9103");
  info.m_uiInputBandwidth = 1;
  info.m_uiInputLatency = 0x80000000u;
  info.m_uiOutputBandwidth = 3;
  info.m_uiOutputLatency = 0xFFFFFFFFu;
  Kit::Message m;
  ASSERT_TRUE(info.AddToMessage(m));
  // Five strings (an unused slot is the lone length 0), four values.
  EXPECT_EQ(m.GetPayloadSize(), 2u + 40 + 2 + 2 + 2 + 34 + 2 + 16);

  m.Rewind();
  Kit::ConnectionInfo back;
  ASSERT_TRUE(back.ExtractFromMessage(m));
  for (int i = 0; i < Kit::ConnectionInfo::kURLSlots; ++i) EXPECT_STREQ(back.GetStationURL(i), info.GetStationURL(i));
  EXPECT_EQ(back.m_uiInputBandwidth, 1u);
  EXPECT_EQ(back.m_uiInputLatency, 0x80000000u);
  EXPECT_EQ(back.m_uiOutputBandwidth, 3u);
  EXPECT_EQ(back.m_uiOutputLatency, 0xFFFFFFFFu);

  // Every cut of the message is refused and leaves the target as it was.
  const Kit::Buffer* whole = m.GetBuffer();
  for (uint32_t cut = 4; cut < whole->GetSize(); cut += 7) {
    Kit::Message shortMessage;
    shortMessage.AddUInt8Array(whole->GetData() + 4, cut - 4);
    shortMessage.Rewind();
    Kit::ConnectionInfo target;
    target.AddStationURL("rudp:/kept");
    EXPECT_FALSE(target.ExtractFromMessage(shortMessage)) << cut;
    EXPECT_STREQ(target.GetStationURL(0), "rudp:/kept");
    EXPECT_STREQ(target.GetStationURL(1), "");
    EXPECT_EQ(target.m_uiInputLatency, 0u);
  }
}

// A peer may send an unused slot in either form of the empty text (the
// lone length 0, or the length 1 and a NUL): both empty the slot, so that a
// URL freed on the master's side is gone from its duplicas too, and the
// fields after them read in their places.
TEST(ConnectionInfo, EitherFormOfTheEmptyTextEmptiesItsSlot) {
  for (bool lone : {true, false}) {
    Kit::Message m;
    m.AddString("rudp:/address=10.0.0.9;port=1");
    for (int i = 1; i < Kit::ConnectionInfo::kURLSlots; ++i) lone ? m.AddString(Kit::String()) : m.AddString("");
    for (uint32_t v : {5u, 6u, 7u, 8u}) m.AddUInt32(v);
    Kit::ConnectionInfo info;
    info.SetStationURL(2, "rudp:/freed");
    ASSERT_TRUE(info.ExtractFromMessage(m)) << lone;
    EXPECT_STREQ(info.GetStationURL(0), "rudp:/address=10.0.0.9;port=1");
    EXPECT_STREQ(info.GetStationURL(1), "");
    EXPECT_STREQ(info.GetStationURL(2), "") << lone;
    EXPECT_EQ(info.m_uiInputBandwidth, 5u);
    EXPECT_EQ(info.m_uiOutputLatency, 8u);
    EXPECT_EQ(m.GetBytesLeft(), 0u);
  }

  // A station URL read from a null text stays as it was, and reads on.
  Kit::Message url;
  url.AddString(Kit::String());
  url.AddString("rudp:/port=2");
  Kit::StationURL target("rudp:/port=1");
  ASSERT_TRUE(target.ExtractFromMessage(url));
  EXPECT_STREQ(target.GetURL(), "rudp:/port=1");
  ASSERT_TRUE(target.ExtractFromMessage(url));
  EXPECT_STREQ(target.GetURL(), "rudp:/port=2");
  EXPECT_FALSE(target.ExtractFromMessage(url)) << "nothing left";
}

TEST(ConnectionInfo, FieldsFormatByMemberName) {
  Kit::ConnectionInfo info;
  info.SetStationURL(1, "rudp:/address=1.2.3.4");
  info.m_uiOutputLatency = 3000000000u;
  const struct {
    const char* member;
    bool known;
    const char* text;
  } cases[] = {{"m_strStationURL1", true, ""},
               {"m_strStationURL2", true, "rudp:/address=1.2.3.4"},
               {"m_uiOutputLatency", true, "3000000000"},
               {"m_uiInputBandwidth", true, "0"},
               {"m_strStationURL6", false, "unchanged"},
               {nullptr, false, "unchanged"}};
  for (const auto& c : cases) {
    Kit::String out("unchanged");
    EXPECT_EQ(info.FormatField(c.member, out), c.known);
    EXPECT_STREQ(out.CStr(), c.text) << (c.member ? c.member : "(null)");
  }
}

}  // namespace
