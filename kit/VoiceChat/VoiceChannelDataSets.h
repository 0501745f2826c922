// The voice channel's dataset types: its parameters and its member list.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/Core/String.h"
#include "kit/ObjDup/DOHandle.h"
#include "kit/ObjDup/DataSet.h"

namespace Kit {

class Message;

// The channel's parameters.
struct ChannelInfo : DataSetBase {
  static constexpr uint8_t kNoCodec = 255;
  uint8_t m_byCodec = kNoCodec;
  uint8_t m_byNbStreams = 1;
  uint8_t m_byTransmissionFrequency = 10;
  String m_strDescription;
  uint16_t m_uiPacketSize = 0;

  bool Write(Message& m) const;
  bool Read(Message& m);
  bool FormatVariable(const String& name, String& out) const;
};

struct VoiceChannelMember {
  DOHandle station;  // where the member joined from
  DOHandle member;   // the joiner's own handle (the game's player)
  bool operator==(const VoiceChannelMember& o) const { return station == o.station && member == o.member; }
};

// The member list, sorted by station.
struct ChannelMembers : DataSetBase {
  // A received list longer than this is refused.
  static constexpr uint32_t kMaxMembers = 256;
  std::vector<VoiceChannelMember> m_dsMemberList;

  bool Write(Message& m) const;
  bool Read(Message& m);
};

}  // namespace Kit
