#include "mp/NetVoiceManager.h"

#include "foundation/CommandLine.h"
#include "foundation/DebugOutput.h"
#include "kit/Extensions/Codec.h"
#include "kit/Extensions/LPC10Codec.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/WKHandle.h"
#include "kit/PlayStation2/PS2LogitechDevices.h"
#include "kit/VoiceChat/ChannelMemberSink.h"
#include "kit/VoiceChat/VoiceChannel.h"
#include "mp/VoiceChatListener.h"

namespace {

NetVoiceManager* s_instance = nullptr;

Kit::VoiceChannel* FindChannel(Kit::DOHandle handle) {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  Kit::DuplicatedObject* object = store != nullptr ? store->Find(handle) : nullptr;
  if (object == nullptr || !object->IsInStore() || Kit::VoiceChannel::s_uiClassID == 0 ||
      !object->IsAKindOf(Kit::VoiceChannel::s_uiClassID))
    return nullptr;
  return static_cast<Kit::VoiceChannel*>(object);
}

// A voice option of the command line or "game.ini"; below 1 it makes no
// packet period or buffer, so the tune default stands.
uint32_t VoiceOption(const char* name, uint32_t def) {
  const vrk::CommandLine* options = vrk::CommandLine::s_instance;
  const int32_t value = options != nullptr ? options->GetInt(vrk::Symbol(name), static_cast<int32_t>(def)) : def;
  if (value >= 1) return static_cast<uint32_t>(value);
  vrk::ReportError("voice: option %s is %d, below 1: %u is used\n", name, static_cast<int>(value),
                   static_cast<unsigned>(def));
  return def;
}

}  // namespace

NetVoiceManager* NetVoiceManager::Create() {
  if (s_instance == nullptr) s_instance = new NetVoiceManager;
  return s_instance;
}

void NetVoiceManager::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

NetVoiceManager* NetVoiceManager::Get() { return s_instance; }

NetVoiceManager::NetVoiceManager() : codec_(new Kit::LPC10Codec(1000 / VoiceOption("netvoiceminfps", kMinFPS))) {
  Kit::CodecTable::Register(kCodecId, codec_);
  Kit::CodecTable::Configure(1);
}

NetVoiceManager::~NetVoiceManager() {
  Deselect();
  // Every channel in the store, known here or not, may outlive the manager
  // (the kit stops after it) and its streams hold the codec.
  if (Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance()) {
    const Kit::Selection& all = store->GetAllDOs();
    for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h))
      if (Kit::VoiceChannel* channel = FindChannel(h)) channel->DropStreams();
  }
  Kit::CodecTable::Unregister(kCodecId);
  delete codec_;
}

bool NetVoiceManager::StartHeadset() { return Kit::PS2LogitechDevices::Init("hub=1", "maxstream=9000"); }

void NetVoiceManager::StopHeadset() { Kit::PS2LogitechDevices::TearDown(); }

uint32_t NetVoiceManager::CreateChannel(Kit::WKHandle& handle, const char* name, uint8_t streams) {
  Kit::VoiceChannel* channel = Kit::VoiceChannel::CreateWellKnownDO(handle);
  if (channel == nullptr) return 0;
  channel->SetDescription(name);
  channel->SetNbStreams(streams);
  channel->SetCodec(kCodecId);
  return channel->Publish() ? channel->GetHandle().GetValue() : 0;
}

void NetVoiceManager::DiscoverChannel(Kit::WKHandle& handle) {
  Kit::VoiceChannel* channel = FindChannel(handle.GetHandle());
  if (channel == nullptr) return;
  const std::string name = channel->m_dsChannelInfo.m_strDescription.CStr();
  for (Channel& c : channels_) {
    if (c.name != name) continue;
    c.handle = channel->GetHandle();
    return;
  }
  channels_.push_back({name, channel->GetHandle()});
}

void NetVoiceManager::ReleaseChannel() {
  Deselect();
  channels_.clear();
}

Kit::VoiceChannel* NetVoiceManager::Selected() const { return selected_.IsNull() ? nullptr : FindChannel(selected_); }

void NetVoiceManager::Deselect() {
  talk_ = false;
  if (Kit::VoiceChannel* channel = Selected()) {
    if (channel->GetEventHandler() == this) channel->SetEventHandler(nullptr);
  }
  delete member_;
  member_ = nullptr;
  if (source_ != nullptr) {
    if (source_->IsOpen()) source_->Close();
    delete source_;
    source_ = nullptr;
  }
  for (size_t i = 0; i < sinks_.size(); ++i) {
    SetStreamSink(static_cast<uint8_t>(i), nullptr);
    if (sinks_[i]->IsOpen()) sinks_[i]->Close();
    delete sinks_[i];
  }
  sinks_.clear();
  selected_ = Kit::DOHandle();
  selectedName_.clear();
}

void NetVoiceManager::SetVolume(float volume) {
  if (!(volume >= 0.0f)) volume = 0.0f;
  if (volume > 1.0f) volume = 1.0f;
  volume_ = static_cast<uint32_t>(volume * 100.0f);
  if (!sinks_.empty()) sinks_[0]->SetVolume(volume_);
}

bool NetVoiceManager::SelectChannel(const char* name, Kit::DOHandle member) {
  Deselect();
  const Channel* found = nullptr;
  for (const Channel& c : channels_)
    if (name != nullptr && c.name == name) found = &c;
  Kit::VoiceChannel* channel = found != nullptr ? FindChannel(found->handle) : nullptr;
  if (channel == nullptr) return false;
  channel->SetEventHandler(this);
  channel->SetPrebufferTime(VoiceOption("netvoiceprebufferpackets", kPreBufferPackets) *
                           codec_->GetFormat().GetPacketDuration());
  // Without a microphone that opens there is no headset: nothing is
  // selected, and the match goes on without voice.
  source_ = new Kit::PS2LogitechSource(codec_->GetFormat(), Kit::PS2LogitechDevices::kAnyDevice);
  if (!source_->Open()) {
    delete source_;
    source_ = nullptr;
    channel->SetEventHandler(nullptr);
    return false;
  }
  source_->Close();
  for (uint8_t i = 0; i < channel->GetNbStreams(); ++i) {
    auto* sink = new Kit::PS2LogitechSink(codec_->GetFormat(), Kit::PS2LogitechDevices::kAnyDevice);
    sink->SetVolume(volume_);
    sinks_.push_back(sink);
    SetStreamSink(i, sink);
  }
  selected_ = found->handle;
  selectedName_ = found->name;
  member_ = new Kit::ChannelMemberSink(selected_, member, true);
  vrk::GetDebugStream().Printf("NetVoiceManager: talking in \"%s\"\n", selectedName_.c_str());
  return true;
}

void NetVoiceManager::StartTalking() {
  if (!selected_.IsNull()) talk_ = true;
}

void NetVoiceManager::StopTalking() { talk_ = false; }

std::vector<Kit::DOHandle> NetVoiceManager::GetMembers() const {
  std::vector<Kit::DOHandle> members;
  if (Kit::VoiceChannel* channel = Selected())
    for (const Kit::VoiceChannelMember& m : channel->GetMembers()) members.push_back(m.member);
  return members;
}

bool NetVoiceManager::HasStream() const { return member_ != nullptr && member_->IsOpen(); }

void NetVoiceManager::Update(float) {
  // The channels not selected run too: their answers to requests the
  // player made before it moved come in, and on the host the membership
  // check drops those who have gone. Only the selected one plays.
  for (const Channel& c : channels_) {
    Kit::VoiceChannel* other = c.handle != selected_ ? FindChannel(c.handle) : nullptr;
    if (other != nullptr) other->Update();
  }
  Kit::VoiceChannel* channel = Selected();
  if (channel == nullptr) return;
  if (member_ != nullptr && source_ != nullptr) {
    // A player hears only as a member: a join that went astray is made
    // again.
    if (!member_->IsMember()) member_->Join();
    if (talk_) {
      if (member_->IsMember() && !member_->IsOpen()) member_->Open();
      if (member_->IsOpen() && !source_->IsOpen()) source_->Open();
    } else {
      if (member_->IsOpen()) member_->Close();
      if (source_->IsOpen()) source_->Close();
    }
    if (source_->IsOpen() && member_->IsOpen()) {
      packet_.resize(codec_->GetFormat().GetRawPacketSize());
      while (source_->Read(packet_.data(), 0) == Kit::SourceDevice::kPacketRead) member_->Write(packet_.data(), 0);
    }
  }
  channel->Update();
}

void NetVoiceManager::OnStreamOpened(uint8_t index, Kit::DOHandle owner) {
  DemuxEventHandler::OnStreamOpened(index, owner);
  if (listener_ != nullptr) listener_->OnTalkStart(owner);
}

void NetVoiceManager::OnVoiceData(uint8_t index, Kit::DOHandle owner, const uint8_t* data, uint32_t length) {
  if (!owner.IsNull() && listener_ != nullptr && listener_->IsMuted(owner)) return;
  DemuxEventHandler::OnVoiceData(index, owner, data, length);
}

void NetVoiceManager::OnStreamClosed(uint8_t index, Kit::DOHandle owner) {
  if (listener_ != nullptr) listener_->OnTalkStop(owner);
  DemuxEventHandler::OnStreamClosed(index, owner);
}
