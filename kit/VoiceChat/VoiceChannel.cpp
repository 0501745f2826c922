#include "kit/VoiceChat/VoiceChannel.h"

#include <algorithm>
#include <cstring>

#include "kit/Core/CallContext.h"
#include "kit/Core/Callback.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/DORef.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/ObjDup/WKHandle.h"
#include "kit/Plugins/Message.h"

namespace Kit {
namespace {

constexpr char kUnit[] = "VoiceChannel";

_DOC_VoiceChannel* Descriptor() {
  return static_cast<_DOC_VoiceChannel*>(DOClass::FindDOClass(_DO_VoiceChannel::s_uiClassID));
}

uint32_t MethodID(VoiceChannelMethods::Method m) {
  _DOC_VoiceChannel* d = Descriptor();
  return d != nullptr ? d->GetMethodID(m) : 0;
}

DOHandle LocalStation() { return LocalStationHandle::Get(); }

// The station a call being run came from.
DOHandle CallingStation() {
  CallMethodOperation* call = CallMethodOperation::GetCurrent();
  return call != nullptr ? DOHandle(call->GetOrigin()) : LocalStation();
}

// The first of the call flags' recipients, when a call names its station.
constexpr uint32_t kOneWay = DOCallContext::kFlagOneWay;

}  // namespace

// --- datasets

bool ChannelInfo::Write(Message& m) const {
  return m.AddUInt8(m_byCodec) && m.AddUInt8(m_byNbStreams) && m.AddUInt8(m_byTransmissionFrequency) &&
         m.AddString(m_strDescription) && m.AddUInt16(m_uiPacketSize);
}

bool ChannelInfo::Read(Message& m) {
  if (!m.ExtractUInt8(m_byCodec) || !m.ExtractUInt8(m_byNbStreams) || !m.ExtractUInt8(m_byTransmissionFrequency))
    return false;
  // An empty description is sent as a length of 0, which reads as "no text".
  const uint32_t before = m.GetBytesLeft();
  if (!m.ExtractString(m_strDescription) && m.GetBytesLeft() == before) return false;
  if (!m.ExtractUInt16(m_uiPacketSize)) return false;
  // Peers' values stay within the stream table.
  return m_byNbStreams <= VoiceChannel::kMaxStreams;
}

bool ChannelInfo::FormatVariable(const String& name, String& out) const {
  const char* n = name.CStr();
  if (std::strcmp(n, "m_byCodec") == 0) return out.Format("%d", m_byCodec), true;
  if (std::strcmp(n, "m_byNbStreams") == 0) return out.Format("%d", m_byNbStreams), true;
  if (std::strcmp(n, "m_byTransmissionFrequency") == 0) return out.Format("%d", m_byTransmissionFrequency), true;
  if (std::strcmp(n, "m_strDescription") == 0) return out.Format("%s", m_strDescription.CStr()), true;
  if (std::strcmp(n, "m_uiPacketSize") == 0) return out.Format("%d", m_uiPacketSize), true;
  return false;
}

bool ChannelMembers::Write(Message& m) const {
  if (!m.AddUInt32(static_cast<uint32_t>(m_dsMemberList.size()))) return false;
  for (const VoiceChannelMember& r : m_dsMemberList)
    if (!m.AddUInt32(r.station.GetValue()) || !m.AddUInt32(r.member.GetValue())) return false;
  return true;
}

bool ChannelMembers::Read(Message& m) {
  uint32_t count = 0;
  if (!m.ExtractUInt32(count) || count > kMaxMembers) return false;
  std::vector<VoiceChannelMember> list(count);
  for (VoiceChannelMember& r : list) {
    uint32_t station = 0, member = 0;
    if (!m.ExtractUInt32(station) || !m.ExtractUInt32(member)) return false;
    r = {DOHandle(station), DOHandle(member)};
  }
  m_dsMemberList = std::move(list);
  return true;
}

// --- the calls

bool _DOC_VoiceChannel::DispatchCallMethod(CallMethodOperation* call) {
  const uint32_t id = call->GetMethodID();
  const auto* own = std::find(methodIds_, methodIds_ + kMethodCount, id);
  if (own == methodIds_ + kMethodCount) return _DOC_RootDO::DispatchCallMethod(call);
  auto* channel = static_cast<VoiceChannel*>(call->GetTargetObject());
  if (channel == nullptr) return false;
  Message& in = *call->GetCallMessage();
  const DOHandle sender(call->GetOrigin());
  uint32_t handle = 0;
  uint8_t index = 0;
  switch (static_cast<Method>(own - methodIds_)) {
    case kHandleJoin: {
      if (!in.ExtractUInt32(handle)) return false;
      const bool joined = channel->HandleJoin(DOHandle(handle), sender);
      if (Message* out = call->GetResponseMessage()) out->AddBool(joined);
      return true;
    }
    case kHandleLeave:
      if (!in.ExtractUInt32(handle)) return false;
      channel->HandleLeave(DOHandle(handle), sender);
      break;
    case kGetAvailableStream: {
      if (!in.ExtractUInt32(handle)) return false;
      uint8_t granted = VoiceChannel::kNoStream;
      if (!channel->GetAvailableStream(DOHandle(handle), sender, granted)) return false;
      if (granted == VoiceChannel::kNoStream) {
        call->Postpone(VoiceChannel::kStreamWaitMs);  // answered once a stream is free
        return true;
      }
      if (Message* out = call->GetResponseMessage()) out->AddUInt8(granted);
      return true;
    }
    case kOpenLocalStream:
      if (!in.ExtractUInt8(index) || !in.ExtractUInt32(handle)) return false;
      channel->OpenLocalStream(index, DOHandle(handle), sender);
      break;
    case kCloseLocalStream:
      if (!in.ExtractUInt8(index)) return false;
      channel->CloseLocalStream(index, sender);
      break;
    case kReleaseStream:
      if (!in.ExtractUInt8(index)) return false;
      channel->ReleaseStream(index, sender);
      break;
    case kReclaimStream:
      if (!in.ExtractUInt32(handle) || !in.ExtractUInt8(index)) return false;
      channel->ReclaimStream(DOHandle(handle), index, sender);
      break;
    case kHandleVoicePacket: {
      Buffer data(1);
      if (!VoiceChannel::ReadVoicePacket(in, index, data)) return false;
      channel->HandleVoicePacket(index, data, sender);
      break;
    }
    default:
      return false;
  }
  call->GetResponseMessage();
  return true;
}

bool _DOC_VoiceChannel::ExtractRMCResponse(RMCContext* context) {
  const uint32_t id = context->GetMethodID();
  Message* reply = context->GetResponseMessage();
  if (id == methodIds_[kHandleJoin]) {
    bool joined = false;
    if (reply == nullptr || !reply->ExtractBool(joined)) return false;
    *static_cast<uint8_t*>(context->GetOutParameter(0)) = joined ? 1 : 0;
    return true;
  }
  if (id == methodIds_[kGetAvailableStream]) {
    uint8_t index = 0;
    if (reply == nullptr || !reply->ExtractUInt8(index)) return false;
    *static_cast<uint8_t*>(context->GetOutParameter(0)) = index;
    return true;
  }
  if (std::find(methodIds_, methodIds_ + kMethodCount, id) != methodIds_ + kMethodCount) return true;
  return _DOC_RootDO::ExtractRMCResponse(context);
}

// --- the channel

VoiceChannel::VoiceChannel() = default;

VoiceChannel::~VoiceChannel() {
  CallContextRegister* calls = CallContextRegister::GetInstance();
  for (Request* r : m_requests) {
    if (CallContext* caller = calls != nullptr ? calls->Find(r->callerId) : nullptr)
      caller->SetState(CallContext::kCallFailure);
    r->rmc->ReleaseRef();
    delete r;
  }
  DropStreams();
}

// The streams' protocols hold the codec: whoever takes the codec away drops
// them first. They are made again, with the codec then registered, when the
// channel next needs them.
void VoiceChannel::DropStreams() {
  ScopedSchedulerLock hold;
  for (Slot*& slot : m_streams) {
    if (slot == nullptr) continue;
    delete slot->protocol;
    delete slot;
    slot = nullptr;
  }
}

VoiceChannel* VoiceChannel::CreateWellKnownDO(WKHandle& handle) {
  if (handle.GetHandle().GetClassID() != s_uiClassID || s_uiClassID == 0) {
    SystemError::SignalError(kErrInvalidConstruction);
    return nullptr;
  }
  return static_cast<VoiceChannel*>(DuplicatedObject::CreateWellKnownDO(handle));
}

void VoiceChannel::InstallHooks() {
  VoiceChatExtDDLDeclarations::Get().SetRegistration(0, &_DO_VoiceChannel::RegisterClass);
}

bool VoiceChannel::Configurable() const { return !IsInStore(); }

bool VoiceChannel::SetDescription(const char* text) {
  if (!Configurable()) return false;
  m_dsChannelInfo.m_strDescription = text;
  return true;
}

bool VoiceChannel::SetNbStreams(uint8_t count) {
  if (!Configurable() || count == 0 || count > kMaxStreams) return false;
  m_dsChannelInfo.m_byNbStreams = count;
  return true;
}

bool VoiceChannel::SetTransmissionFrequency(uint8_t perSecond) {
  if (!Configurable() || perSecond == 0) return false;
  m_dsChannelInfo.m_byTransmissionFrequency = perSecond;
  return true;
}

bool VoiceChannel::SetCodec(uint8_t id) {
  if (!Configurable() || m_dsChannelInfo.m_byCodec != ChannelInfo::kNoCodec || m_dsChannelInfo.m_uiPacketSize != 0)
    return false;
  Codec* codec = CodecTable::Find(id);
  if (codec == nullptr) return false;
  m_dsChannelInfo.m_byCodec = id;
  m_dsChannelInfo.m_uiPacketSize = static_cast<uint16_t>(codec->GetFormat().GetRawPacketSize());
  return true;
}

bool VoiceChannel::SetPacketSize(uint16_t bytes) {
  if (!Configurable() || m_dsChannelInfo.m_uiPacketSize != 0) return false;
  m_dsChannelInfo.m_uiPacketSize = bytes;
  return true;
}

bool VoiceChannel::Publish() {
  if (m_dsChannelInfo.m_byCodec == ChannelInfo::kNoCodec && m_dsChannelInfo.m_uiPacketSize == 0) return false;
  return DuplicatedObject::Publish(static_cast<uint32_t>(-1));
}

Codec* VoiceChannel::GetCodecInstance() const {
  return m_dsChannelInfo.m_byCodec == ChannelInfo::kNoCodec ? nullptr : CodecTable::Find(m_dsChannelInfo.m_byCodec);
}

void VoiceChannel::SetPrebufferTime(uint32_t ms) {
  ScopedSchedulerLock hold;
  m_prebufferMs = ms;
  for (Slot* slot : m_streams)
    if (slot != nullptr && slot->protocol != nullptr) slot->protocol->SetPrebufferTime(ms);
}

VoiceChannel::Slot* VoiceChannel::GetSlot(uint8_t index) const {
  return index < m_dsChannelInfo.m_byNbStreams && index < kMaxStreams ? m_streams[index] : nullptr;
}

// --- membership

bool VoiceChannel::IsMember(DOHandle member) const {
  ScopedSchedulerLock hold;
  for (const VoiceChannelMember& r : m_dsChannelMembers.m_dsMemberList)
    if (r.member == member) return true;
  return false;
}

DOHandle VoiceChannel::GetMemberStation(DOHandle member) const {
  ScopedSchedulerLock hold;
  for (const VoiceChannelMember& r : m_dsChannelMembers.m_dsMemberList)
    if (r.member == member) return r.station;
  return DOHandle();
}

DOHandle VoiceChannel::StationOfMember(DOHandle member) const {
  ScopedSchedulerLock hold;
  const DOHandle recorded = GetMemberStation(member);
  if (!recorded.IsNull() || member.IsNull()) return recorded;
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  const DuplicatedObject* o = store != nullptr ? store->Find(member) : nullptr;
  return o != nullptr ? o->GetMasterStation() : DOHandle();
}

bool VoiceChannel::Refuse(const char* what, DOHandle station) const {
  TraceLog::Trace(0, "VoiceChannel %x: %s from station %x refused", GetHandle().GetValue(), what, station.GetValue());
  return false;
}

std::vector<VoiceChannelMember> VoiceChannel::GetMembers() const {
  ScopedSchedulerLock hold;
  return m_dsChannelMembers.m_dsMemberList;
}

bool VoiceChannel::SendCall(Method method, DOHandle station, uint32_t flags, const std::vector<uint8_t>& args,
                            RMCContext* context, void* out) {
  DOHandle target = GetHandle();
  if (target.GetSerial() == 0) {
    SystemError::SignalError(0xE000000Eu);
    target = DOHandle(0);
  }
  RMCContext local(station);
  RMCContext& call = context != nullptr ? *context : local;
  if (!station.IsNull()) call.SetTargetStation(station);
  call.SetFlag(flags);
  if (!call.PrepareCall(target, MethodID(method))) return false;
  if (out != nullptr) call.AddOutParameter(out);
  if (!args.empty() && !call.GetCallMessage()->AddUInt8Array(args.data(), static_cast<uint32_t>(args.size())))
    return false;
  return call.Launch();
}

namespace {
std::vector<uint8_t> U32Arg(DOHandle h) {
  const uint32_t v = h.GetValue();
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}
}  // namespace

bool VoiceChannel::StartRequest(Request::Kind kind, CallContext* caller, DOHandle member, uint8_t* out) {
  if (!caller->RegisterCall() && caller->GetCallId() == 0) return false;
  auto* r = new (kUnit, 2) Request;
  r->kind = kind;
  r->rmc = new (kUnit, 2) RMCContext;
  r->callerId = caller->GetCallId();
  r->member = member;
  r->out = out;
  r->answer = kind == Request::kJoin ? 0 : kNoStream;
  caller->Start();
  const Method method = kind == Request::kJoin ? kHandleJoin : kGetAvailableStream;
  if (!SendCall(method, DOHandle(), DOCallContext::kFlagToMaster, U32Arg(member), r->rmc, &r->answer)) {
    caller->SetState(CallContext::kCallFailure);
    r->rmc->ReleaseRef();
    delete r;
    return false;
  }
  m_requests.push_back(r);
  return true;
}

bool VoiceChannel::JoinChannel(CallContext* context, DOHandle member, uint8_t* result) {
  if (context == nullptr || result == nullptr) return false;
  return StartRequest(Request::kJoin, context, member, result);
}

// A member of the master's own station leaves here: a player that moves to
// another channel is no longer sent this one's voice.
bool VoiceChannel::LeaveChannel(DOHandle member) {
  if (IsADuplicationMaster()) return RemoveMember(member, LocalStation());
  if (!IsADuplica()) return false;
  return SendCall(kHandleLeave, DOHandle(), DOCallContext::kFlagToMaster | kOneWay, U32Arg(member));
}

// A station joins its own objects only: one that joined under another
// station's player would talk and be heard as that player.
bool VoiceChannel::HandleJoin(DOHandle member, DOHandle station) {
  if (member.IsNull() || StationOfMember(member) != station) return Refuse("a join for another station's member", station);
  if (m_eventHandler != nullptr && !m_eventHandler->ApproveJoin(member)) return false;
  return AddMember(member, station);
}

bool VoiceChannel::AddMember(DOHandle member, DOHandle station) {
  {
    ScopedSchedulerLock hold;
    auto& list = m_dsChannelMembers.m_dsMemberList;
    for (const VoiceChannelMember& r : list)
      if (r.member == member) return false;
    if (list.size() >= ChannelMembers::kMaxMembers) return false;
    auto at = std::find_if(list.begin(), list.end(),
                           [station](const VoiceChannelMember& r) { return r.station.GetValue() >= station.GetValue(); });
    list.insert(at, {station, member});
  }
  if (IsADuplicationMaster()) MembersChangedOnMaster();
  return true;
}

bool VoiceChannel::HandleLeave(DOHandle member, DOHandle station) {
  const DOHandle recorded = GetMemberStation(member);
  if (recorded.IsNull()) return false;  // gone already
  if (recorded != station) return Refuse("a leave for another station's member", station);
  return RemoveMember(member, station);
}

bool VoiceChannel::RemoveMember(DOHandle member, DOHandle station) {
  {
    ScopedSchedulerLock hold;
    auto& list = m_dsChannelMembers.m_dsMemberList;
    auto at = std::find_if(list.begin(), list.end(), [member](const VoiceChannelMember& r) { return r.member == member; });
    // Only the member's own station takes it out.
    if (at == list.end() || at->station != station) return false;
    list.erase(at);
  }
  if (IsADuplicationMaster()) MembersChangedOnMaster();
  return true;
}

void VoiceChannel::MembersChangedOnMaster() {
  if (IsInStore()) SendDataSetUpdate(&m_dsChannelMembers, Time::GetTime());
  NotifyMembersChanged();
}

void VoiceChannel::NotifyMembersChanged() {
  if (m_eventHandler != nullptr) m_eventHandler->OnMembersChanged();
}

// --- streams

bool VoiceChannel::RequestStream(CallContext* context, DOHandle member, uint8_t* index) {
  if (context == nullptr || index == nullptr || !IsMember(member)) return false;
  return StartRequest(Request::kStream, context, member, index);
}

bool VoiceChannel::GetAvailableStream(DOHandle member, DOHandle station, uint8_t& index) {
  ScopedSchedulerLock hold;
  index = kNoStream;
  if (member.IsNull() || GetMemberStation(member) != station)
    return Refuse("a stream request for another station's member", station);
  if (m_streamsInUse >= m_dsChannelInfo.m_byNbStreams) return true;
  for (uint8_t i = 0; i < m_dsChannelInfo.m_byNbStreams; ++i) {
    Slot* slot = GetSlot(i);
    if (slot == nullptr || slot->available == 0) continue;
    slot->available = 0;
    slot->grantee = station;
    ++m_streamsInUse;
    index = i;
    return true;
  }
  return true;
}

void VoiceChannel::OpenStream(uint8_t index, DOHandle owner) {
  for (const VoiceChannelMember& r : GetMembers()) {
    std::vector<uint8_t> args{index};
    const std::vector<uint8_t> who = U32Arg(owner);
    args.insert(args.end(), who.begin(), who.end());
    SendCall(kOpenLocalStream, r.station, DOCallContext::kFlagToTargetStation | kOneWay, args);
  }
}

// Every station checks that the owner is the caller's; the master, which
// handed the stream out, also that the caller is the one it went to.
bool VoiceChannel::OpenLocalStream(uint8_t index, DOHandle owner, DOHandle station) {
  {
    ScopedSchedulerLock hold;
    Slot* slot = GetSlot(index);
    if (slot == nullptr) return false;
    if (owner.IsNull() || StationOfMember(owner) != station)
      return Refuse("a stream opened for another station's member", station);
    if (IsADuplicationMaster() && slot->grantee != station)
      return Refuse("a stream opened that was not handed to it", station);
    slot->owner = owner;
    slot->open = 1;
    slot->nextSend = Time(Time::GetTime().GetValue() + slot->sendInterval);
    if (slot->protocol != nullptr) {
      const DOHandle station = GetMemberStation(owner);
      slot->protocol->Start(static_cast<uint8_t>(station.GetValue() & 0xFF));
    }
  }
  if (m_eventHandler != nullptr) m_eventHandler->OnStreamOpened(index, owner);
  return true;
}

bool VoiceChannel::CloseOwnStream(uint8_t index) {
  const DOHandle owner = GetStreamOwner(index);
  if (owner.IsNull() || GetMemberStation(owner) != LocalStation()) return false;
  CloseStream(index);
  return true;
}

void VoiceChannel::CloseStream(uint8_t index) {
  for (const VoiceChannelMember& r : GetMembers())
    SendCall(kCloseLocalStream, r.station, DOCallContext::kFlagToTargetStation | kOneWay, {index});
  SendCall(kReleaseStream, DOHandle(), DOCallContext::kFlagToMaster | kOneWay, {index});
}

// The master closes the streams of members that are gone.
bool VoiceChannel::CloseLocalStream(uint8_t index, DOHandle station) {
  DOHandle owner;
  {
    ScopedSchedulerLock hold;
    Slot* slot = GetSlot(index);
    if (slot == nullptr) return false;
    if (slot->open == 0) return true;  // closed already
    if (station != StationOfMember(slot->owner) && station != GetMasterStation())
      return Refuse("a close of another station's stream", station);
    if (slot->protocol != nullptr) slot->protocol->Flush();
    owner = slot->owner;
  }
  if (m_eventHandler != nullptr) m_eventHandler->OnStreamClosed(index, owner);
  FlushStream(index);
  ScopedSchedulerLock hold;
  if (Slot* slot = GetSlot(index)) {
    slot->owner = DOHandle();
    slot->open = 0;
  }
  return true;
}

// The master's own station releases the streams of members that are gone.
bool VoiceChannel::ReleaseStream(uint8_t index, DOHandle station) {
  ScopedSchedulerLock hold;
  Slot* slot = GetSlot(index);
  if (slot == nullptr) return false;
  if (slot->available != 0) return true;  // not handed out: nothing to count back
  if (station != slot->grantee && station != LocalStation())
    return Refuse("a release of a stream handed to another station", station);
  slot->available = 1;
  slot->grantee = DOHandle();
  if (m_streamsInUse > 0) --m_streamsInUse;
  return true;
}

void VoiceChannel::ReclaimStreams() {
  const DOHandle local = LocalStation();
  for (uint8_t i = 0; i < m_dsChannelInfo.m_byNbStreams; ++i) {
    const DOHandle owner = GetStreamOwner(i);
    if (owner.IsNull() || GetMemberStation(owner) != local) continue;
    std::vector<uint8_t> args = U32Arg(owner);
    args.push_back(i);
    SendCall(kReclaimStream, DOHandle(), DOCallContext::kFlagToMaster | kOneWay, args);
  }
}

// The new master counts a reclaimed stream as handed out, so that it is not
// handed out twice and its release counts back what was counted.
bool VoiceChannel::ReclaimStream(DOHandle owner, uint8_t index, DOHandle station) {
  ScopedSchedulerLock hold;
  Slot* slot = GetSlot(index);
  if (slot == nullptr) return false;
  if (owner.IsNull() || StationOfMember(owner) != station)
    return Refuse("a reclaim for another station's member", station);
  if (slot->open != 0 && slot->owner != owner) return Refuse("a reclaim of another member's stream", station);
  slot->grantee = station;
  slot->owner = owner;
  slot->open = 1;
  slot->nextSend = Time(Time::GetTime().GetValue() + slot->sendInterval);
  if (slot->available != 0) {
    slot->available = 0;
    ++m_streamsInUse;
  }
  return true;
}

DOHandle VoiceChannel::GetStreamOwner(uint8_t index) const {
  ScopedSchedulerLock hold;
  Slot* slot = GetSlot(index);
  return slot != nullptr && slot->open != 0 ? slot->owner : DOHandle();
}

bool VoiceChannel::IsStreamOpen(uint8_t index) const {
  ScopedSchedulerLock hold;
  Slot* slot = GetSlot(index);
  return slot != nullptr && slot->open != 0;
}

// --- the data path

void VoiceChannel::CreateStreams() {
  ScopedSchedulerLock hold;
  Codec* codec = GetCodecInstance();
  const uint8_t frequency = m_dsChannelInfo.m_byTransmissionFrequency == 0 ? 1 : m_dsChannelInfo.m_byTransmissionFrequency;
  for (uint8_t i = 0; i < m_dsChannelInfo.m_byNbStreams && i < kMaxStreams; ++i) {
    if (m_streams[i] != nullptr) continue;
    auto* slot = new (kUnit, 3) Slot;
    slot->index = i;
    slot->sendInterval = 1000u / frequency;
    if (codec != nullptr) slot->protocol = new (kUnit, 3) StreamingProtocol(codec, m_prebufferMs);
    m_streams[i] = slot;
  }
}

bool VoiceChannel::WriteStream(uint8_t index, const void* samples) {
  ScopedSchedulerLock hold;
  Slot* slot = GetSlot(index);
  if (slot == nullptr || samples == nullptr) return true;
  if (slot->protocol != nullptr) {
    Buffer packet(1024);
    if (slot->protocol->EncodePacket(static_cast<const int16_t*>(samples), packet))
      slot->outgoing.Write(packet.GetData(), packet.GetSize());
  } else {
    slot->outgoing.Write(samples, m_dsChannelInfo.m_uiPacketSize);
  }
  return true;
}

void VoiceChannel::FlushStream(uint8_t index) {
  std::vector<uint8_t> args;
  std::vector<VoiceChannelMember> members;
  {
    ScopedSchedulerLock hold;
    Slot* slot = GetSlot(index);
    if (slot == nullptr || slot->outgoing.GetSize() == 0) return;
    const uint32_t size = slot->outgoing.GetSize();
    args.reserve(5 + size);
    args.push_back(index);
    for (int i = 0; i < 4; ++i) args.push_back(static_cast<uint8_t>(size >> (8 * i)));
    args.insert(args.end(), slot->outgoing.GetData(), slot->outgoing.GetData() + size);
    slot->outgoing.Clear();
    members = m_dsChannelMembers.m_dsMemberList;
  }
  const DOHandle local = LocalStation();
  DOHandle last;
  for (const VoiceChannelMember& r : members) {
    if (r.station == local || r.station == last) continue;
    if (SendCall(kHandleVoicePacket, r.station,
                 DOCallContext::kFlagToTargetStation | DOCallContext::kFlagUnreliable | kOneWay |
                     DOCallContext::kFlagNoBundling | DOCallContext::kFlagMarked,
                 args))
      last = r.station;
  }
}

bool VoiceChannel::ReadVoicePacket(Message& in, uint8_t& index, Buffer& data) {
  uint32_t length = 0;
  if (!in.ExtractUInt8(index) || !in.ExtractUInt32(length)) return false;
  if (length > kMaxVoiceBatch || length > in.GetBytesLeft()) return false;
  std::vector<uint8_t> bytes(length);
  if (length != 0 && !in.ExtractUInt8Array(bytes.data(), length)) return false;
  data.Clear();
  data.Write(bytes.data(), length);
  return true;
}

void VoiceChannel::HandleVoicePacket(uint8_t index, const Buffer& data, DOHandle sender) {
  ScopedSchedulerLock hold;
  Slot* slot = GetSlot(index);
  if (slot == nullptr || slot->open == 0) return;
  // Only the stream owner's station talks on it.
  if (GetMemberStation(slot->owner) != sender) return;
  if (slot->protocol != nullptr) {
    const uint32_t size = slot->protocol->GetPacketSize();
    if (size == 0) return;
    for (uint32_t at = 0; at + size <= data.GetSize(); at += size) {
      Buffer packet(size);
      packet.Write(data.GetData() + at, size);
      slot->protocol->ReceivePacket(packet);
    }
    return;
  }
  const uint32_t unit = m_dsChannelInfo.m_uiPacketSize;
  if (unit == 0 || m_eventHandler == nullptr) return;  // nowhere to put raw audio
  for (uint32_t at = 0; at + unit <= data.GetSize(); at += unit)
    m_eventHandler->OnVoiceData(index, slot->owner, data.GetData() + at, unit);
}

void VoiceChannel::TakeUpRequests() {
  CallContextRegister* calls = CallContextRegister::GetInstance();
  for (size_t i = 0; i < m_requests.size();) {
    Request* r = m_requests[i];
    if (!CallContext::IsFinal(r->rmc->GetState())) {
      ++i;
      continue;
    }
    m_requests.erase(m_requests.begin() + static_cast<std::ptrdiff_t>(i));
    const bool ok = r->rmc->GetState() == CallContext::kCallSuccess;
    r->rmc->ReleaseRef();
    const bool granted = r->kind == Request::kStream && ok && r->answer < m_dsChannelInfo.m_byNbStreams;
    if (granted) OpenStream(r->answer, r->member);
    // A caller that let go finds nothing here; a stream granted to it is
    // closed by the membership check once its member has gone. A join it
    // no longer wants is undone: its member went to another channel while
    // the answer was on its way.
    if (CallContext* caller = calls != nullptr ? calls->Find(r->callerId) : nullptr) {
      if (r->kind == Request::kJoin) {
        *r->out = ok && r->answer != 0 ? 1 : 0;
        caller->SetState(ok ? CallContext::kCallSuccess : CallContext::kCallFailure);
      } else {
        if (granted) *r->out = r->answer;
        caller->SetState(granted ? CallContext::kCallSuccess : CallContext::kCallFailure);
      }
    } else if (r->kind == Request::kJoin && ok && r->answer != 0) {
      LeaveChannel(r->member);
    }
    delete r;
  }
}

void VoiceChannel::Update() {
  TakeUpRequests();
  const Time now = Time::GetTime();
  if (IsADuplicationMaster() && now.GetValue() >= m_nextMembershipCheck) {
    m_nextMembershipCheck = now.GetValue() + kMembershipCheckMs;
    CheckMembers();
  }
  if (GetCodecInstance() != nullptr && m_eventHandler != nullptr) {
    if (m_playback.size() != m_dsChannelInfo.m_uiPacketSize) m_playback.assign(m_dsChannelInfo.m_uiPacketSize, 0);
    const DOHandle local = LocalStation();
    for (uint8_t i = 0; i < m_dsChannelInfo.m_byNbStreams; ++i) {
      DOHandle owner;
      bool played = false;
      {
        // Received packets are stored under the same lock, maybe on the
        // kit's thread.
        ScopedSchedulerLock hold;
        Slot* slot = GetSlot(i);
        if (slot == nullptr || slot->open == 0 || slot->protocol == nullptr) continue;
        owner = slot->owner;
        if (GetMemberStation(owner) == local) continue;  // a station never plays its own voice
        if (m_playback.size() < slot->protocol->GetSamplesPerPacket() * 2u) continue;
        played = slot->protocol->GetPacket(reinterpret_cast<int16_t*>(m_playback.data())) ==
                 StreamingProtocol::kPacketWritten;
      }
      if (played) m_eventHandler->OnVoiceData(i, owner, m_playback.data(), static_cast<uint32_t>(m_playback.size()));
    }
  }
  for (uint8_t i = 0; i < m_dsChannelInfo.m_byNbStreams; ++i) {
    bool due = false;
    {
      ScopedSchedulerLock hold;
      Slot* slot = GetSlot(i);
      if (slot == nullptr || slot->open == 0) continue;
      if (slot->nextSend.GetValue() < now.GetValue()) {
        slot->nextSend = Time(slot->nextSend.GetValue() + slot->sendInterval);
        due = true;
      }
    }
    if (due) FlushStream(i);
  }
}

void VoiceChannel::CheckMembers() {
  if (!IsInStore()) return;
  bool removed = false;
  {
    ScopedSchedulerLock hold;
    auto& list = m_dsChannelMembers.m_dsMemberList;
    for (size_t i = 0; i < list.size();) {
      DORef ref(list[i].member);
      if (ref.GetTypedObject(DOClass::kAnyClass) != nullptr) {
        ++i;
        continue;
      }
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      removed = true;
    }
  }
  if (removed) MembersChangedOnMaster();
  for (uint8_t i = 0; i < m_dsChannelInfo.m_byNbStreams; ++i) {
    const DOHandle owner = GetStreamOwner(i);
    if (!owner.IsNull() && !IsMember(owner)) CloseStream(i);
  }
}

void VoiceChannel::OnOperationEnd(DOOperation* operation) {
  switch (operation->GetType()) {
    case AddToStoreOperation::kType:
      CreateStreams();
      break;
    case ChangeMasterStationOperation::kType:
      if (IsADuplica()) ReclaimStreams();
      break;
    case UpdateDataSetOperation::kType:
      if (operation->ConcernsDataSet(2)) NotifyMembersChanged();
      break;
    default:
      break;
  }
}

}  // namespace Kit
