// The sink through which a station talks on a voice channel: it makes its
// member a member of the channel, asks the master for a talk stream when
// opened, and writes each packet of local audio into that stream.
#pragma once
#include <cstdint>

#include "kit/Core/CallContext.h"
#include "kit/Extensions/StreamingDevice.h"
#include "kit/ObjDup/DORef.h"

namespace Kit {

class VoiceChannel;

class ChannelMemberSink : public SinkDevice {
 public:
  static constexpr uint8_t kNoStream = 255;

  // With join, the join request starts at once.
  ChannelMemberSink(DOHandle channel, DOHandle member, bool join);
  // Leaves the channel (closing a held stream first) when still a member.
  ~ChannelMemberSink() override;

  // Starts joining; true when already a member, false while a request is
  // in progress or the channel is gone.
  bool Join();
  bool IsMember() const;
  // Asks for a talk stream; false when one is held or asked for, or the
  // member has not joined yet.
  bool Open() override;
  bool Close() override;
  bool IsOpen() const override;
  // One packet of local audio into the held stream.
  int Write(const void* data, uint32_t byteCount) override;

  uint8_t GetStream() const { return m_stream; }
  uint8_t GetJoinResult() const { return m_joinResult; }
  DOHandle GetMember() const { return m_member; }
  bool IsRequestInProgress() const { return m_call->GetState() == CallContext::kCallInProgress; }

 private:
  VoiceChannel* Channel() const;

  DORef m_channel;
  DOHandle m_member;
  uint8_t m_stream = kNoStream;
  uint8_t m_joinResult = 0;
  CallContext* m_call;
};

}  // namespace Kit
