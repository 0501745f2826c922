#include "kit/VoiceChat/ChannelMemberSink.h"

#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/VoiceChat/VoiceChannel.h"

namespace Kit {

ChannelMemberSink::ChannelMemberSink(DOHandle channel, DOHandle member, bool join)
    : m_channel(channel), m_member(member), m_call(new ("ChannelMemberSink", 1) CallContext) {
  if (join) Join();
}

ChannelMemberSink::~ChannelMemberSink() {
  VoiceChannel* channel = Channel();
  if (channel != nullptr && channel->IsMember(m_member)) {
    if (m_stream != kNoStream) channel->CloseOwnStream(m_stream);
    channel->LeaveChannel(m_member);
  }
  // The context leaves the call register as it goes: a request that ends
  // later finds no caller.
  m_call->ReleaseRef();
}

// The channel while it is a live voice channel in the store.
VoiceChannel* ChannelMemberSink::Channel() const {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  DuplicatedObject* object = store != nullptr ? store->Find(m_channel.GetHandle()) : nullptr;
  if (object == nullptr || !object->IsInStore() || !object->IsAKindOf(VoiceChannel::s_uiClassID)) return nullptr;
  return static_cast<VoiceChannel*>(object);
}

bool ChannelMemberSink::Join() {
  VoiceChannel* channel = Channel();
  if (channel == nullptr) return false;
  if (channel->IsMember(m_member)) return true;
  if (IsRequestInProgress()) return false;
  m_call->Reset();
  return channel->JoinChannel(m_call, m_member, &m_joinResult);
}

bool ChannelMemberSink::IsMember() const {
  VoiceChannel* channel = Channel();
  return channel != nullptr && channel->IsMember(m_member);
}

bool ChannelMemberSink::Open() {
  VoiceChannel* channel = Channel();
  if (channel == nullptr || !channel->IsMember(m_member) || m_stream != kNoStream || IsRequestInProgress())
    return false;
  m_call->Reset();
  return channel->RequestStream(m_call, m_member, &m_stream);
}

bool ChannelMemberSink::Close() {
  VoiceChannel* channel = Channel();
  if (channel == nullptr || m_stream == kNoStream) return false;
  channel->CloseOwnStream(m_stream);
  m_stream = kNoStream;
  return true;
}

bool ChannelMemberSink::IsOpen() const { return Channel() != nullptr && m_stream != kNoStream; }

int ChannelMemberSink::Write(const void* data, uint32_t) {
  VoiceChannel* channel = Channel();
  if (channel == nullptr || m_stream == kNoStream) return kFailed;
  channel->WriteStream(m_stream, data);
  return kWritten;
}

}  // namespace Kit
