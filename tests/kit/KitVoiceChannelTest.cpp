// The voice channel's two datasets on the wire: written byte for byte as
// the tools' writer builds them, read back whole, and refused when cut
// short or out of bounds (more streams than the table holds, a member
// list longer than any session).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kit/Core/Buffer.h"
#include "kit/Plugins/Message.h"
#include "kit/VoiceChat/VoiceChannel.h"
#include "tools/net/VoicePacketWriter.h"

namespace {

using tools::VoicePacketWriter;

std::vector<uint8_t> Payload(const Kit::Message& m) {
  const Kit::Buffer* b = m.GetBuffer();
  return std::vector<uint8_t>(b->GetData() + Kit::Message::GetHeaderSize(), b->GetData() + b->GetSize());
}

// An incoming message over bytes (after a header of zeros).
Kit::Message* Incoming(const std::vector<uint8_t>& bytes) {
  auto* buffer = new Kit::Buffer(64);
  std::vector<uint8_t> all(Kit::Message::GetHeaderSize(), 0);
  all.insert(all.end(), bytes.begin(), bytes.end());
  buffer->Write(all.data(), static_cast<uint32_t>(all.size()), 0);
  return new Kit::Message(buffer);
}

TEST(VoiceChannelData, ChannelInfoMatchesTheWriter) {
  struct Case {
    uint8_t codec, streams, frequency;
    const char* description;
    uint16_t packetSize;
  } cases[] = {{255, 1, 10, nullptr, 0}, {0, 1, 10, "All", 3240}, {0, 64, 5, "Team1", 65535}};
  for (const Case& c : cases) {
    Kit::ChannelInfo info;
    info.m_byCodec = c.codec;
    info.m_byNbStreams = c.streams;
    info.m_byTransmissionFrequency = c.frequency;
    if (c.description != nullptr) info.m_strDescription = c.description;
    info.m_uiPacketSize = c.packetSize;
    Kit::Message out;
    ASSERT_TRUE(info.Write(out));
    const auto expected =
        VoicePacketWriter::ChannelInfo(c.codec, c.streams, c.frequency, c.description ? c.description : "", c.packetSize);
    EXPECT_EQ(Payload(out), expected) << c.packetSize;
    std::unique_ptr<Kit::Message> in(Incoming(expected));
    Kit::ChannelInfo back;
    ASSERT_TRUE(back.Read(*in)) << c.packetSize;
    EXPECT_EQ(back.m_byCodec, c.codec);
    EXPECT_EQ(back.m_byNbStreams, c.streams);
    EXPECT_STREQ(back.m_strDescription.CStr(), c.description ? c.description : "");
    EXPECT_EQ(back.m_uiPacketSize, c.packetSize);
  }
  Kit::ChannelInfo info;
  info.m_strDescription = "All";
  Kit::String text;
  ASSERT_TRUE(info.FormatVariable(Kit::String("m_strDescription"), text));
  EXPECT_STREQ(text.CStr(), "All");
  ASSERT_TRUE(info.FormatVariable(Kit::String("m_byNbStreams"), text));
  EXPECT_STREQ(text.CStr(), "1");
}

TEST(VoiceChannelData, BadDatasetsAreRefused) {
  const auto info = VoicePacketWriter::ChannelInfo(0, 1, 10, "All", 3240);
  const auto members = VoicePacketWriter::ChannelMembers({{0x100, 0xB01}, {0x200, 0xB02}});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool members;
  } cases[] = {
      {"info cut in its packet size", std::vector<uint8_t>(info.begin(), info.end() - 1), false},
      {"65 streams", VoicePacketWriter::ChannelInfo(0, 65, 10, "All", 3240), false},
      {"members cut in a record", std::vector<uint8_t>(members.begin(), members.end() - 3), true},
      {"a count past any session", VoicePacketWriter::ChannelMembers(std::vector<std::pair<uint32_t, uint32_t>>(257)), true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Kit::Message> in(Incoming(c.bytes));
    if (c.members) {
      Kit::ChannelMembers list;
      list.m_dsMemberList = {{Kit::DOHandle(1), Kit::DOHandle(2)}};
      EXPECT_FALSE(list.Read(*in)) << c.what;
      EXPECT_EQ(list.m_dsMemberList.size(), 1u) << c.what << ": the list stays";
    } else {
      Kit::ChannelInfo read;
      EXPECT_FALSE(read.Read(*in)) << c.what;
    }
  }
  std::unique_ptr<Kit::Message> in(Incoming(members));
  Kit::ChannelMembers list;
  ASSERT_TRUE(list.Read(*in));
  ASSERT_EQ(list.m_dsMemberList.size(), 2u);
  EXPECT_EQ(list.m_dsMemberList[1].station, Kit::DOHandle(0x200));
  EXPECT_EQ(list.m_dsMemberList[1].member, Kit::DOHandle(0xB02));
  Kit::Message out;
  ASSERT_TRUE(list.Write(out));
  EXPECT_EQ(Payload(out), members);
}

}  // namespace
