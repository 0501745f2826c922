// The voice channel's datasets as peers send them: the first byte picks the
// parameters or the member list, the rest is the dataset. A read either
// refuses or gives a channel within its bounds (at most 64 streams, at most
// 256 members).
#include "fuzz/FuzzTarget.h"
#include "kit/Core/Buffer.h"
#include "kit/Plugins/Message.h"
#include "kit/VoiceChat/VoiceChannel.h"

VX_FUZZ_TARGET(voice_channel) {
  if (size == 0) return;
  auto* bytes = new Kit::Buffer(64);
  const uint8_t header[4] = {0, 0, 0, 0};
  bytes->Write(header, 4, 0);
  if (size > 1 && !bytes->Write(data + 1, static_cast<uint32_t>(size - 1))) {
    delete bytes;
    return;
  }
  Kit::Message m(bytes);
  if ((data[0] & 1) == 0) {
    Kit::ChannelInfo info;
    if (info.Read(m) && info.m_byNbStreams > Kit::VoiceChannel::kMaxStreams) __builtin_trap();
  } else {
    Kit::ChannelMembers members;
    if (members.Read(m) && members.m_dsMemberList.size() > Kit::ChannelMembers::kMaxMembers) __builtin_trap();
  }
}
