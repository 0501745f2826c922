// The voice manager: the game's side of the voice channels. It registers
// the LPC-10 codec, starts and stops the USB headset, makes the session's
// channels (on the host) and finds them (everywhere), and joins the one the
// player talks in: a member sink to talk into it, the headset's microphone
// as the source, and an earpiece per talk stream for what others say. It is
// the channel's event handler: muted talkers' voice is dropped, and the
// listener hears who starts and stops talking.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kit/ObjDup/DOHandle.h"
#include "kit/VoiceChat/DemuxEventHandler.h"

namespace Kit {
class ChannelMemberSink;
class LPC10Codec;
class PS2LogitechSink;
class PS2LogitechSource;
class VoiceChannel;
class WKHandle;
}  // namespace Kit
class VoiceChatListener;

class NetVoiceManager : public Kit::DemuxEventHandler {
 public:
  static constexpr uint8_t kCodecId = 0;
  // The codec's packets are 1000 / "netvoiceminfps" ms long, and the
  // receivers hold "netvoiceprebufferpackets" of them before they play;
  // these are the defaults of the two options.
  static constexpr uint32_t kMinFPS = 5;
  static constexpr uint32_t kPreBufferPackets = 3;

  static NetVoiceManager* Create();
  static void Destroy();
  static NetVoiceManager* Get();

  void SetListener(VoiceChatListener* listener) { listener_ = listener; }
  VoiceChatListener* GetListener() const { return listener_; }

  bool StartHeadset();
  void StopHeadset();

  // The channel's master, described, with its streams and the codec, and
  // published; its handle value (0 when it was not published).
  uint32_t CreateChannel(Kit::WKHandle& handle, const char* name, uint8_t streams);
  // Files a channel that is here under its description.
  void DiscoverChannel(Kit::WKHandle& handle);
  // Leaves the selected channel and forgets the channels.
  void ReleaseChannel();
  // 0 to 1.
  void SetVolume(float volume);
  // Joins the named channel as member; false (nothing selected) when it is
  // not known or the headset's microphone does not open.
  bool SelectChannel(const char* name, Kit::DOHandle member);
  const std::string& GetSelectedName() const { return selectedName_; }
  // The selected channel's members as its member list holds them (empty
  // without a channel).
  std::vector<Kit::DOHandle> GetMembers() const;
  void StartTalking();
  void StopTalking();
  bool HasStream() const;
  void Update(float dt);

  void OnStreamOpened(uint8_t index, Kit::DOHandle owner) override;
  void OnVoiceData(uint8_t index, Kit::DOHandle owner, const uint8_t* data, uint32_t length) override;
  void OnStreamClosed(uint8_t index, Kit::DOHandle owner) override;

 private:
  struct Channel {
    std::string name;
    Kit::DOHandle handle;
  };
  NetVoiceManager();
  ~NetVoiceManager() override;
  Kit::VoiceChannel* Selected() const;
  void Deselect();

  Kit::LPC10Codec* codec_ = nullptr;
  VoiceChatListener* listener_ = nullptr;
  std::vector<Channel> channels_;
  Kit::DOHandle selected_;
  std::string selectedName_;
  Kit::PS2LogitechSource* source_ = nullptr;
  std::vector<Kit::PS2LogitechSink*> sinks_;
  Kit::ChannelMemberSink* member_ = nullptr;
  bool talk_ = false;
  uint32_t volume_ = 60;
  std::vector<uint8_t> packet_;
};
