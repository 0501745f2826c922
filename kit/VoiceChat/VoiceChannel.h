// The voice channel: a duplicated object through which the stations of a
// session talk. Its master (on the station that made it) keeps the member
// list and hands out a small number of talk streams; every station holds the
// stream slots, and a stream's owner sends its coded voice to each other
// station as "HandleVoicePacket" calls, which the receivers order, play out
// at the codec's pace and hand to the channel's event handler. Its frame
// (_DO_VoiceChannel, _DOC_VoiceChannel) is generated from ddl/VoiceChannelDDL.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/Core/Buffer.h"
#include "kit/Core/String.h"
#include "kit/Core/Time.h"
#include "kit/Extensions/Codec.h"
#include "kit/Extensions/StreamingProtocol.h"
#include "kit/ObjDup/DataSet.h"
#include "kit/ObjDup/RootDO.h"
#include "kit/VoiceChat/VoiceChatDDL.h"

namespace Kit {

class CallContext;
class CallMethodOperation;
class RMCContext;
class WKHandle;

class VoiceChannel : public _DO_VoiceChannel, public VoiceChannelMethods {
 public:
  static constexpr uint32_t kMaxStreams = 64;
  static constexpr uint8_t kNoStream = 255;
  static constexpr uint32_t kDefaultPrebufferMs = 200;
  static constexpr uint32_t kMembershipCheckMs = 1000;
  static constexpr uint32_t kStreamWaitMs = 50;
  // A batch of voice larger than this is not taken.
  static constexpr uint32_t kMaxVoiceBatch = 16384;

  // What the channel's owner learns.
  class EventHandler {
   public:
    virtual bool ApproveJoin(DOHandle member) = 0;
    virtual void OnMembersChanged() = 0;
    virtual void OnStreamOpened(uint8_t index, DOHandle owner) = 0;
    virtual void OnVoiceData(uint8_t index, DOHandle owner, const uint8_t* data, uint32_t length) = 0;
    virtual void OnStreamClosed(uint8_t index, DOHandle owner) = 0;
    virtual ~EventHandler() = default;
  };

  VoiceChannel();
  ~VoiceChannel() override;

  // The channel of a well-known handle; null (0xE0030007) for a handle of
  // another class.
  static VoiceChannel* CreateWellKnownDO(WKHandle& handle);
  // The class's registration, with the voice chat's declaration set.
  static void InstallHooks();

  // --- configuration, before the channel enters the store (else false)
  bool SetDescription(const char* text);
  bool SetNbStreams(uint8_t count);  // 1 to 64
  bool SetTransmissionFrequency(uint8_t perSecond);
  // Once, for a codec of the table, while no packet size is set.
  bool SetCodec(uint8_t id);
  bool SetPacketSize(uint16_t bytes);
  // Publishes once a codec or a packet size is set.
  virtual bool Publish();
  uint8_t GetCodec() const { return m_dsChannelInfo.m_byCodec; }
  Codec* GetCodecInstance() const;
  uint8_t GetNbStreams() const { return m_dsChannelInfo.m_byNbStreams; }
  uint16_t GetPacketSize() const { return m_dsChannelInfo.m_uiPacketSize; }
  void SetEventHandler(EventHandler* handler) { m_eventHandler = handler; }
  EventHandler* GetEventHandler() const { return m_eventHandler; }
  void SetPrebufferTime(uint32_t ms);

  // --- membership
  bool JoinChannel(CallContext* context, DOHandle member, uint8_t* result);
  // A duplica asks the master; on the master a member of this station is
  // taken out at once.
  bool LeaveChannel(DOHandle member);
  bool IsMember(DOHandle member) const;
  DOHandle GetMemberStation(DOHandle member) const;
  std::vector<VoiceChannelMember> GetMembers() const;

  // --- streams
  bool RequestStream(CallContext* context, DOHandle member, uint8_t* index);
  bool CloseOwnStream(uint8_t index);
  void CloseStream(uint8_t index);
  void ReclaimStreams();
  DOHandle GetStreamOwner(uint8_t index) const;
  bool IsStreamOpen(uint8_t index) const;
  uint8_t GetStreamsInUse() const { return m_streamsInUse; }

  // --- the data path
  void CreateStreams();
  void DropStreams();
  bool WriteStream(uint8_t index, const void* samples);
  void FlushStream(uint8_t index);
  void Update();
  void CheckMembers();

  // --- the remote methods' receivers (the class's dispatcher runs them
  // with the station the call came from). Each acts only for that
  // station's own members and streams; what another station asks is
  // refused, traced, and changes nothing (false).
  // The member is the calling station's object.
  bool HandleJoin(DOHandle member, DOHandle station);
  bool HandleLeave(DOHandle member, DOHandle station);
  // For a member of the calling station: index is the stream handed out,
  // or kNoStream while every stream is handed out (the call then waits).
  bool GetAvailableStream(DOHandle member, DOHandle station, uint8_t& index);
  // From the owner's station (on the master: the one it was handed to).
  bool OpenLocalStream(uint8_t index, DOHandle owner, DOHandle station);
  // From the owner's station or the channel's master.
  bool CloseLocalStream(uint8_t index, DOHandle station);
  // From the station the stream was handed to, or the master's own.
  bool ReleaseStream(uint8_t index, DOHandle station);
  // From the owner's station, for a stream no other member holds.
  bool ReclaimStream(DOHandle owner, uint8_t index, DOHandle station);
  void HandleVoicePacket(uint8_t index, const Buffer& data, DOHandle sender);
  // The arguments of a received "HandleVoicePacket": the stream index and
  // the batch (u32 length, bytes); false for a batch cut short or larger
  // than kMaxVoiceBatch.
  static bool ReadVoicePacket(Message& in, uint8_t& index, Buffer& data);

  bool AddMember(DOHandle member, DOHandle station);
  bool RemoveMember(DOHandle member, DOHandle station);

  bool ApproveFaultRecovery() override { return true; }
  bool ApproveEmigration(uint32_t) override { return true; }
  void OnOperationEnd(DOOperation* operation) override;

 private:
  struct Slot : RootObject {
    uint8_t index = 0;
    DOHandle owner;
    StreamingProtocol* protocol = nullptr;
    Buffer outgoing{1024};
    Time nextSend;
    uint8_t open = 0;
    uint8_t available = 1;
    DOHandle grantee;  // master: the station it was handed out to
    uint32_t sendInterval = 100;
  };
  // A member sink's join or stream request: the call to the master and
  // the caller's context by its call ID (it may be gone when the call
  // ends). The update takes up the ended calls.
  struct Request : RootObject {
    enum Kind { kJoin, kStream } kind = kJoin;
    RMCContext* rmc = nullptr;
    uint32_t callerId = 0;
    DOHandle member;
    uint8_t* out = nullptr;
    uint8_t answer = 0;  // where the reply's value goes: it stays put
  };

  bool Configurable() const;
  // The station a member acts from: its record's, else (a record not yet
  // here) the station that masters the member's object; 0 when neither.
  DOHandle StationOfMember(DOHandle member) const;
  bool Refuse(const char* what, DOHandle station) const;
  Slot* GetSlot(uint8_t index) const;
  void NotifyMembersChanged();
  void MembersChangedOnMaster();
  // One call of method on this channel: to station (null: as the flags
  // say), with the argument bytes; with a context, the call runs on in it.
  bool SendCall(Method method, DOHandle station, uint32_t flags, const std::vector<uint8_t>& args,
                RMCContext* context = nullptr, void* out = nullptr);
  bool StartRequest(Request::Kind kind, CallContext* caller, DOHandle member, uint8_t* out);
  void TakeUpRequests();
  void OpenStream(uint8_t index, DOHandle owner);

  uint8_t m_streamsInUse = 0;
  EventHandler* m_eventHandler = nullptr;
  Slot* m_streams[kMaxStreams] = {};
  int64_t m_nextMembershipCheck = 0;
  uint32_t m_prebufferMs = kDefaultPrebufferMs;
  std::vector<uint8_t> m_playback;
  std::vector<Request*> m_requests;
};

}  // namespace Kit
