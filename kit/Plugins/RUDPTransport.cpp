#include "kit/Plugins/RUDPTransport.h"

#include <algorithm>

#include "kit/Core/Job.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/Plugins/EndPointEventHandler.h"
#include "kit/Plugins/Network.h"

namespace Kit {

namespace {

// Distance of sequence a after b, safe across the 16-bit wrap.
int16_t SequenceAfter(uint16_t a, uint16_t b) { return static_cast<int16_t>(static_cast<uint16_t>(a - b)); }

uint32_t Elapsed(const Time& now, const Time& since) {
  const int32_t ms = now.Difference(since);
  return ms < 0 ? 0 : static_cast<uint32_t>(ms);
}

}  // namespace

// Runs the transport's Service on the kit scheduler. The transport detaches
// it (under the scheduler lock) before it goes; a detached job ends.
class RUDPServiceJob : public PeriodicJob {
 public:
  explicit RUDPServiceJob(RUDPTransport* transport) : PeriodicJob("RUDPTransport::Service"), m_transport(transport) {
    SetPeriod(RUDPTransport::kServicePeriodMs);
  }
  void Execute() override {
    if (m_transport == nullptr) {
      SetState(kComplete);
      return;
    }
    m_transport->Service();
  }
  void Detach() { m_transport = nullptr; }

 private:
  RUDPTransport* m_transport;
};

class RUDPTransport::RootSink : public RUDPDatagramSink {
 public:
  RootSink(RootTransport& root, uint16_t udpPort) : m_root(root), m_udpPort(udpPort) {}
  bool SendPacket(uint8_t type, uint8_t sourcePort, uint8_t destinationPort, const PacketOut& packet) override {
    return m_root.Send(m_udpPort, type, sourcePort, destinationPort, packet);
  }

 private:
  RootTransport& m_root;
  uint16_t m_udpPort;
};

// --- statistics -------------------------------------------------------------

void RUDPStatistics::Figure::Add(uint64_t value) {
  minimum = count == 0 ? value : std::min(minimum, value);
  maximum = std::max(maximum, value);
  total += value;
  ++count;
}

void RUDPStatistics::CountSent(uint32_t bytes) {
  m_figures[kBytesSent].Add(bytes);
  m_figures[kPacketsSent].Add(1);
}

void RUDPStatistics::CountReceived(uint32_t bytes) {
  m_figures[kBytesReceived].Add(bytes);
  m_figures[kPacketsReceived].Add(1);
}

uint64_t RUDPStatistics::Get(uint32_t counter, uint32_t kind) const {
  if (counter > kPacketsReceived) return 0;
  const Figure& f = m_figures[counter];
  switch (kind) {
    case kAverage: return f.count == 0 ? 0 : f.total / f.count;
    case kMinimum: return f.minimum;
    case kMaximum: return f.maximum;
    case kTotal: return f.total;
    default: return 0;
  }
}

void RUDPStatistics::Reset() {
  for (Figure& f : m_figures) f = Figure();
}

// --- round-trip estimate ------------------------------------------------------

RoundTripEstimator::RoundTripEstimator(uint32_t initialMs) : m_mean(initialMs), m_deviation(initialMs / 2) {}

void RoundTripEstimator::AddSample(uint32_t ms) {
  // The usual smoothing: mean gains 1/8 of the error, deviation 1/4.
  const uint32_t error = ms > m_mean ? ms - m_mean : m_mean - ms;
  m_deviation = (3 * m_deviation + error) / 4;
  m_mean = (7 * m_mean + ms) / 8;
}

uint32_t RoundTripEstimator::GetTimeout(uint32_t sends) const {
  uint64_t timeout = std::max<uint64_t>(kMinTimeout, uint64_t(m_mean) + 4 * uint64_t(m_deviation));
  // Each send after the first doubles the wait.
  for (uint32_t i = 1; i < sends && timeout < kMaxTimeout; ++i) timeout *= 2;
  return static_cast<uint32_t>(std::min<uint64_t>(timeout, kMaxTimeout));
}

// --- end point ------------------------------------------------------------------

RUDPEndPoint::RUDPEndPoint(RUDPTransport* transport, const StationURL& url, uint32_t address, uint16_t port,
                           uint8_t streamPort)
    : EndPoint(transport, url), m_address(address), m_port(port), m_streamPort(streamPort), m_rtt(0),
      m_faultTimeout(0), m_keepAlive(0) {}

int RUDPEndPoint::GetState() const { return m_state; }

bool RUDPEndPoint::SetOption(uint32_t id, uint32_t value) {
  if (id == kOptionFaultTimeout) m_faultTimeout = value;
  else if (id == kOptionKeepAlive) m_keepAlive = value;
  else return false;
  return true;
}

bool RUDPEndPoint::GetOption(uint32_t id, uint32_t& value) const {
  if (id == kOptionFaultTimeout) value = m_faultTimeout;
  else if (id == kOptionKeepAlive) value = m_keepAlive;
  else return false;
  return true;
}

uint32_t RUDPEndPoint::GetRoundTripTime() const { return m_rtt.GetMean(); }
uint32_t RUDPEndPoint::GetRoundTripDeviation() const { return m_rtt.GetDeviation(); }

// --- transport: set-up ------------------------------------------------------------

RUDPTransport::RUDPTransport(uint8_t streamType) : m_streamType(streamType & 0x0F) {}

RUDPTransport::~RUDPTransport() {
  Close();
  for (RUDPEndPoint* ep : m_endPoints) {
    EndConnection(*ep, EndPoint::kNotConnected, Result(Result::kFailure), 0);
    delete ep;
  }
}

bool RUDPTransport::Open(RootTransport& root, uint16_t udpPort, uint8_t streamPort) {
  if (m_sink != nullptr) return false;
  if (!root.RegisterStream(this, m_streamType, streamPort)) return false;
  m_root = &root;
  m_rootSink = new RootSink(root, udpPort);
  m_sink = m_rootSink;
  m_streamPort = streamPort & 0x0F;
  if (Scheduler::GetInstance() != nullptr) {
    m_job = new RUDPServiceJob(this);
    m_job->AcquireRef();  // the transport's, beside the scheduler's
    Scheduler::GetInstance()->Queue(m_job);
  }
  return true;
}

bool RUDPTransport::Open(RUDPDatagramSink* sink, uint8_t streamPort) {
  if (m_sink != nullptr || sink == nullptr) return false;
  m_sink = sink;
  m_streamPort = streamPort & 0x0F;
  return true;
}

void RUDPTransport::Close() {
  if (m_job != nullptr) {
    {
      ScopedSchedulerLock hold;
      m_job->Detach();
    }
    m_job->ReleaseRef();
    m_job = nullptr;
  }
  // After this no delivery reaches the transport.
  if (m_root != nullptr) m_root->UnregisterStream(m_streamType, m_streamPort);
  ScopedCS hold(m_lock);
  m_root = nullptr;
  m_sink = nullptr;
  delete m_rootSink;
  m_rootSink = nullptr;
}

Result RUDPTransport::Terminate() {
  {
    ScopedCS hold(m_lock);
    for (RUDPEndPoint* ep : m_endPoints) {
      if (ep->m_state == EndPoint::kConnected) Emit(*ep, RUDPPacketType::kDisconnect, 0, ep->m_nextSend, 0, 0, nullptr, 0);
      EndConnection(*ep, EndPoint::kNotConnected, Result(Result::kFailure), 0);
    }
  }
  Close();
  return Result(Result::kSuccess);
}

bool RUDPTransport::IsStreamTypeValid(uint32_t type) const { return type >= 1 && type <= 7 && type != 5; }

Result RUDPTransport::SetOption(uint32_t id, uint32_t value) {
  ScopedCS hold(m_lock);
  switch (id) {
    case kOptionResendLimit: m_resendLimit = std::max<uint32_t>(value, 1); break;
    case kOptionFaultTimeout: m_faultTimeout = value; break;
    case kOptionKeepAlive: m_keepAlive = value; break;
    case kOptionRoundTrip: m_roundTrip = value; break;
    default: return Result(kUnknownOption);
  }
  return Result(Result::kSuccess);
}

Result RUDPTransport::GetOption(uint32_t id, uint32_t& value) const {
  ScopedCS hold(m_lock);
  switch (id) {
    case kOptionResendLimit: value = m_resendLimit; break;
    case kOptionFaultTimeout: value = m_faultTimeout; break;
    case kOptionKeepAlive: value = m_keepAlive; break;
    case kOptionRoundTrip: value = m_roundTrip; break;
    default: return Result(kUnknownOption);
  }
  return Result(Result::kSuccess);
}

// --- end points -------------------------------------------------------------------

EndPoint* RUDPTransport::CreateEndPoint(const StationURL& url) {
  if (!IsURLOfScheme(url)) return nullptr;
  uint32_t address = 0;
  uint16_t port = 0;
  url.GetInetAddress(address, port);
  const uint8_t streamPort = url.HasKey("sid") ? static_cast<uint8_t>(url.GetStreamID() & 0x0F) : m_streamPort;
  ScopedCS hold(m_lock);
  auto* ep = new RUDPEndPoint(this, url, address, port, streamPort);
  ep->SetConnectionID(m_nextConnectionID++);
  ep->m_rtt = RoundTripEstimator(m_roundTrip);
  ep->m_faultTimeout = m_faultTimeout;
  ep->m_keepAlive = m_keepAlive;
  ep->AddRef();  // the transport's
  ep->AddRef();  // the caller's
  m_endPoints.push_back(ep);
  return ep;
}

RUDPEndPoint* RUDPTransport::Owned(EndPoint* endPoint) {
  for (RUDPEndPoint* ep : m_endPoints) {
    if (ep == endPoint) return ep;
  }
  return nullptr;
}

RUDPEndPoint* RUDPTransport::Find(uint32_t address, uint16_t port, uint8_t streamPort) {
  // A live connection with the sender before any ended one.
  RUDPEndPoint* ended = nullptr;
  for (RUDPEndPoint* ep : m_endPoints) {
    if (ep->m_address != address || ep->m_port != port || ep->m_streamPort != streamPort) continue;
    if (ep->m_state != EndPoint::kNotConnected && ep->m_state != EndPoint::kFaulty) return ep;
    if (ended == nullptr) ended = ep;
  }
  return ended;
}

EndPoint* RUDPTransport::AcquireEndPoint(EndPoint* endPoint) {
  ScopedCS hold(m_lock);
  RUDPEndPoint* ep = Owned(endPoint);
  if (ep != nullptr) ep->AddRef();
  return ep;
}

EndPoint* RUDPTransport::AcquireEndPointByConnectionID(uint32_t id) {
  ScopedCS hold(m_lock);
  return AcquireEndPoint(FindEndPointByConnectionID(id));
}

EndPoint* RUDPTransport::FindEndPointByConnectionID(uint32_t id) {
  ScopedCS hold(m_lock);
  for (RUDPEndPoint* ep : m_endPoints) {
    if (ep->GetConnectionID() == id) return ep;
  }
  return nullptr;
}

EndPoint* RUDPTransport::FindEndPointByUserData(uint64_t data) {
  ScopedCS hold(m_lock);
  for (RUDPEndPoint* ep : m_endPoints) {
    if (ep->GetUserData() == data) return ep;
  }
  return nullptr;
}

EndPoint* RUDPTransport::FindEndPointByFarStation(uint32_t handle) {
  ScopedCS hold(m_lock);
  for (RUDPEndPoint* ep : m_endPoints) {
    if (ep->m_incoming && ep->GetFarStation() == handle) return ep;
  }
  return nullptr;
}

void RUDPTransport::ReleaseEndPoint(EndPoint* endPoint) {
  ScopedCS hold(m_lock);
  RUDPEndPoint* ep = Owned(endPoint);
  // The transport's own reference stays until the end point is reaped.
  if (ep != nullptr && ep->GetReferenceCount() > 1) ep->DropRef();
}

uint32_t RUDPTransport::GetEndPointCount() {
  ScopedCS hold(m_lock);
  return static_cast<uint32_t>(m_endPoints.size());
}

void RUDPTransport::Reap() {
  auto dead = [](RUDPEndPoint* ep) {
    return ep->GetReferenceCount() <= 1 && !ep->IsInUse() &&
           (ep->m_state == EndPoint::kNotConnected || ep->m_state == EndPoint::kFaulty);
  };
  for (auto it = m_endPoints.begin(); it != m_endPoints.end();) {
    if (dead(*it)) {
      EndConnection(**it, (*it)->m_state, Result(Result::kFailure), 0);
      delete *it;
      it = m_endPoints.erase(it);
    } else {
      ++it;
    }
  }
}

uint32_t RUDPTransport::GetLocalURLCount() {
  RootTransport* root = m_root;
  return root == nullptr ? 0 : root->GetLocalURLCount();
}

StationURL* RUDPTransport::GetLocalURL(uint32_t index) {
  RootTransport* root = m_root;
  StationURL url;
  if (root == nullptr || !root->GetLocalURL(index, url)) return nullptr;
  url.SetStreamType(m_streamType);
  url.SetStreamID(m_streamPort);
  return new StationURL(url);
}

void RUDPTransport::ResetStatistics() {
  ScopedCS hold(m_lock);
  m_statistics.Reset();
}

uint64_t RUDPTransport::GetStatistic(uint32_t counter, uint32_t kind) {
  ScopedCS hold(m_lock);
  return m_statistics.Get(counter, kind);
}

RUDPTransport::Counters RUDPTransport::GetCounters() {
  ScopedCS hold(m_lock);
  return m_counters;
}

// --- sending ------------------------------------------------------------------------

bool RUDPTransport::Emit(RUDPEndPoint& ep, RUDPPacketType type, uint8_t flags, uint16_t sequence, uint8_t fragment,
                         uint8_t count, const uint8_t* payload, uint32_t size) {
  if (m_sink == nullptr) return false;
  PacketOut packet(type, flags, payload, size);
  RUDPHeader& header = packet.GetHeader();
  header.sequence = sequence;
  header.fragment = fragment;
  header.fragmentCount = count;
  packet.SetDestination(ep.m_address, ep.m_port);
  ep.m_lastSent = Time::GetTime();
  if (!m_sink->SendPacket(m_streamType, m_streamPort, ep.m_streamPort, packet)) return false;
  m_statistics.CountSent(static_cast<uint32_t>(kRUDPHeaderSize + size));
  return true;
}

void RUDPTransport::EmitAck(RUDPEndPoint& ep, uint16_t sequence) {
  if (m_sink == nullptr) return;
  PacketOut packet(RUDPPacketType::kAck, kRUDPFlagHasAck, nullptr, 0);
  packet.GetHeader().ack = sequence;
  packet.SetDestination(ep.m_address, ep.m_port);
  ep.m_lastSent = Time::GetTime();
  if (m_sink->SendPacket(m_streamType, m_streamPort, ep.m_streamPort, packet)) {
    m_statistics.CountSent(static_cast<uint32_t>(kRUDPHeaderSize));
  }
}

void RUDPTransport::QueueReliable(RUDPEndPoint& ep, RUDPPacketType type, uint8_t flags, uint8_t fragment,
                                  uint8_t count, const uint8_t* payload, uint32_t size) {
  RUDPEndPoint::Outgoing out{type, static_cast<uint8_t>(flags | kRUDPFlagReliable), ep.m_nextSend++, fragment,
                             count, Buffer(size == 0 ? 1 : size), 0, Time()};
  if (size != 0) out.payload.Write(payload, size);
  ep.m_queued.push_back(std::move(out));
}

void RUDPTransport::PumpQueue(RUDPEndPoint& ep) {
  while (ep.m_inFlight.size() < kSendWindow && !ep.m_queued.empty()) {
    // The peer holds at most a receive window past the oldest packet not yet
    // acknowledged; one sent further ahead is refused there and only burns
    // its resends until the end point faults.
    if (!ep.m_inFlight.empty() &&
        SequenceAfter(ep.m_queued.front().sequence, ep.m_inFlight.front().sequence) >= kReceiveWindow) {
      return;
    }
    ep.m_inFlight.push_back(std::move(ep.m_queued.front()));
    ep.m_queued.pop_front();
    RUDPEndPoint::Outgoing& out = ep.m_inFlight.back();
    out.sends = 1;
    out.lastSent = Time::GetTime();
    // A datagram the link refuses now is sent again at the resend time.
    Emit(ep, out.type, out.flags, out.sequence, out.fragment, out.fragmentCount, out.payload.GetData(),
         out.payload.GetSize());
  }
}

Result RUDPTransport::SendOnEndPoint(EndPoint* endPoint, const Buffer& message, uint32_t options) {
  ScopedCS hold(m_lock);
  RUDPEndPoint* ep = Owned(endPoint);
  if (ep == nullptr || ep->m_state != EndPoint::kConnected) return Result(Result::kFailure);
  const uint8_t flags = (options & EndPoint::kSendMarked) ? kRUDPFlagMarked : 0;
  const uint32_t size = message.GetSize();
  if (!(options & EndPoint::kSendReliable)) {
    if (size > kRUDPMaxPayload) return Result(EndPoint::kMessageTooLarge);
    Emit(*ep, RUDPPacketType::kData, flags, ep->m_nextSend, 0, 0, message.GetData(), size);
    return Result(Result::kSuccess);
  }
  if (size > kMaxMessage) return Result(EndPoint::kMessageTooLarge);
  if (size <= kRUDPMaxPayload) {
    QueueReliable(*ep, RUDPPacketType::kData, flags, 0, 0, message.GetData(), size);
  } else {
    const uint32_t count = (size + kRUDPMaxPayload - 1) / kRUDPMaxPayload;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t offset = i * static_cast<uint32_t>(kRUDPMaxPayload);
      const uint32_t part = std::min<uint32_t>(static_cast<uint32_t>(kRUDPMaxPayload), size - offset);
      QueueReliable(*ep, RUDPPacketType::kData, flags, static_cast<uint8_t>(i), static_cast<uint8_t>(count),
                    message.GetData() + offset, part);
    }
  }
  PumpQueue(*ep);
  return Result(Result::kSuccess);
}

Result RUDPTransport::SendBroadcast(const Buffer& data) {
  return SendTo(StationURL(), data);  // an empty address: the broadcast address
}

Result RUDPTransport::SendTo(const StationURL& url, const Buffer& data) {
  ScopedCS hold(m_lock);
  if (data.GetSize() > kRUDPMaxPayload) return Result(EndPoint::kMessageTooLarge);
  if (m_sink == nullptr) return Result(Result::kFailure);
  uint32_t address = 0xFFFFFFFFu;
  uint16_t port = Network::GetKitPort();
  if (url.HasKey("address") && !url.GetInetAddress(address, port)) return Result(Result::kFailure);
  if (url.HasKey("port")) port = url.GetPort();
  const uint8_t streamPort = url.HasKey("sid") ? static_cast<uint8_t>(url.GetStreamID() & 0x0F) : m_streamPort;
  PacketOut packet(RUDPPacketType::kUser, 0, data.GetData(), data.GetSize());
  packet.SetDestination(address, port);
  if (!m_sink->SendPacket(m_streamType, m_streamPort, streamPort, packet)) return Result(Result::kFailure);
  m_statistics.CountSent(static_cast<uint32_t>(kRUDPHeaderSize + data.GetSize()));
  return Result(Result::kSuccess);
}

// --- connecting and disconnecting ------------------------------------------------------

Result RUDPTransport::ConnectEndPoint(EndPoint* endPoint, const Buffer* data, const StationURL* url,
                                      EndPointCallback callback, uint64_t context, uint32_t timeoutMs) {
  ScopedCS hold(m_lock);
  RUDPEndPoint* ep = Owned(endPoint);
  if (ep == nullptr || m_sink == nullptr) return Result(Result::kFailure);
  if (ep->m_state != EndPoint::kNotConnected && ep->m_state != EndPoint::kFaulty) return Result(Result::kFailure);
  if (data != nullptr && data->GetSize() > kMaxConnectionData) return Result(EndPoint::kMessageTooLarge);
  if (url != nullptr) {
    if (!IsURLOfScheme(*url)) return Result(Result::kFailure);
    uint32_t address = 0;
    uint16_t port = 0;
    if (!url->GetInetAddress(address, port)) return Result(Result::kFailure);
    ep->m_streamPort = url->HasKey("sid") ? static_cast<uint8_t>(url->GetStreamID() & 0x0F) : m_streamPort;
    ep->m_address = address;
    ep->m_port = port;
    ep->SetURL(*url);
  }
  // Packets name no connection beyond their addresses: a second live
  // connection with the same peer stream could not be told apart.
  for (RUDPEndPoint* other : m_endPoints) {
    if (other != ep && other->m_address == ep->m_address && other->m_port == ep->m_port &&
        other->m_streamPort == ep->m_streamPort && other->m_state != EndPoint::kNotConnected &&
        other->m_state != EndPoint::kFaulty) {
      return Result(Result::kFailure);
    }
  }
  // A fresh connection: both directions start at sequence 0.
  EndConnection(*ep, EndPoint::kConnecting, Result(Result::kFailure), 0);
  ep->m_nextSend = 0;
  ep->m_nextReceive = 0;
  ep->m_faultSignalled = false;
  ep->m_lastHeard = Time::GetTime();
  ep->m_deadline = timeoutMs == 0 ? Time() : Time::GetTime() + timeoutMs;
  ep->m_callback = callback;
  ep->m_context = context;
  const uint32_t size = data == nullptr ? 0 : data->GetSize();
  QueueReliable(*ep, RUDPPacketType::kConnect, 0, 0, 0, size == 0 ? nullptr : data->GetData(), size);
  PumpQueue(*ep);
  return Result(Result::kSuccess);
}

Result RUDPTransport::DisconnectEndPoint(EndPoint* endPoint, EndPointCallback callback, uint64_t context) {
  ScopedCS hold(m_lock);
  RUDPEndPoint* ep = Owned(endPoint);
  if (ep == nullptr) return Result(Result::kFailure);
  if (ep->m_state == EndPoint::kDisconnecting) return Result(Result::kFailure);
  if (ep->m_state != EndPoint::kConnected) {
    // Nothing to tell the peer: a pending connection ends here.
    if (ep->m_state == EndPoint::kConnecting) EndConnection(*ep, EndPoint::kNotConnected, Result(Result::kFailure), 0);
    if (callback != nullptr) callback(ep, context, Result(Result::kSuccess));
    return Result(Result::kSuccess);
  }
  ep->m_state = EndPoint::kDisconnecting;
  ep->m_callback = callback;
  ep->m_context = context;
  QueueReliable(*ep, RUDPPacketType::kDisconnect, 0, 0, 0, nullptr, 0);
  PumpQueue(*ep);
  return Result(Result::kSuccess);
}

void RUDPTransport::Complete(RUDPEndPoint& ep, const Result& result) {
  EndPointCallback callback = ep.m_callback;
  ep.m_callback = nullptr;
  if (callback != nullptr) callback(&ep, ep.m_context, result);
}

void RUDPTransport::EndConnection(RUDPEndPoint& ep, int state, const Result& result, uint32_t code) {
  ep.m_state = state;
  ep.m_inFlight.clear();
  ep.m_queued.clear();
  for (auto& held : ep.m_early) held.second->Release();
  ep.m_early.clear();
  ep.m_assembly.Clear();
  ep.m_assemblyCount = ep.m_assemblyNext = 0;
  ep.m_deadline = Time();
  Complete(ep, result);
  if (code == 0) return;
  if (code == EndPoint::kEventFaulty) {
    if (ep.m_faultSignalled) return;
    ep.m_faultSignalled = true;
  }
  ep.SignalEvent(code);
}

// --- receiving ----------------------------------------------------------------------------

void RUDPTransport::Refuse(const char* why) {
  ++m_counters.refused;
  EventLog::GetInstance()->Print("RUDP: dropped a packet: %s", why);
}

bool RUDPTransport::ProcessPacket(PacketIn* packet) {
  ScopedCS hold(m_lock);
  ++m_counters.received;
  const RUDPHeader& header = packet->GetHeader();
  m_statistics.CountReceived(static_cast<uint32_t>(kRUDPHeaderSize + packet->GetPayload().GetSize()));
  RUDPEndPoint* ep = Find(packet->GetSourceAddress(), packet->GetSourcePort(), StreamPortOf(header.source));
  // A request from the far side of a connection this station made means
  // the peer started again: that connection is over.
  if (header.type == RUDPPacketType::kConnect && ep != nullptr && !ep->m_incoming &&
      ep->m_state != EndPoint::kNotConnected && ep->m_state != EndPoint::kFaulty) {
    EndConnection(*ep, EndPoint::kFaulty, Result(Result::kFailure), EndPoint::kEventFaulty);
  }
  if (header.type == RUDPPacketType::kConnect &&
      (ep == nullptr || ep->m_state == EndPoint::kNotConnected || ep->m_state == EndPoint::kFaulty)) {
    OnConnectRequest(packet);
    packet->Release();
    return true;
  }
  if (header.type == RUDPPacketType::kUser) {
    if (GetEventHandler() != nullptr) GetEventHandler()->OnConnectionlessMessage(packet);
    packet->Release();
    return true;
  }
  if (ep == nullptr || ep->m_state == EndPoint::kNotConnected || ep->m_state == EndPoint::kFaulty) {
    Refuse("no connection with its sender");
    packet->Release();
    return true;
  }
  ep->m_lastHeard = Time::GetTime();
  if (header.flags & kRUDPFlagHasAck) OnAck(*ep, header.ack);
  if (ep->m_state == EndPoint::kNotConnected) {  // the ack ended a disconnection
    packet->Release();
    return true;
  }
  if (header.flags & kRUDPFlagReliable) {
    OnReliable(*ep, packet);
    return true;
  }
  switch (header.type) {
    case RUDPPacketType::kAck:
    case RUDPPacketType::kPing: break;
    case RUDPPacketType::kData:
      if (header.fragmentCount != 0) Refuse("an unreliable fragment");
      else if (ep->m_state == EndPoint::kConnected) Deliver(*ep, header, packet->GetPayload().GetData(), packet->GetPayload().GetSize());
      break;
    case RUDPPacketType::kDisconnect:
      // The peer refused our request.
      if (ep->m_state == EndPoint::kConnecting) EndConnection(*ep, EndPoint::kNotConnected, Result(Result::kFailure), 0);
      break;
    default: Refuse("an unreliable control packet"); break;
  }
  packet->Release();
  return true;
}

void RUDPTransport::OnConnectRequest(PacketIn* packet) {
  const RUDPHeader& header = packet->GetHeader();
  if (!(header.flags & kRUDPFlagReliable) || header.sequence != 0 || header.fragmentCount != 0) {
    Refuse("a malformed connection request");
    return;
  }
  StationURL url;
  url.SetInetAddress(packet->GetSourceAddress(), packet->GetSourcePort());
  url.SetStreamType(m_streamType);
  url.SetStreamID(StreamPortOf(header.source));
  auto* ep = new RUDPEndPoint(this, url, packet->GetSourceAddress(), packet->GetSourcePort(), StreamPortOf(header.source));
  ep->SetConnectionID(m_nextConnectionID++);
  ep->m_rtt = RoundTripEstimator(m_roundTrip);
  ep->m_faultTimeout = m_faultTimeout;
  ep->m_keepAlive = m_keepAlive;
  ep->m_incoming = true;
  ep->m_state = EndPoint::kConnecting;
  ep->m_lastHeard = Time::GetTime();
  ep->AddRef();
  m_endPoints.push_back(ep);
  Buffer reply(kRUDPMaxPayload);
  TransportEventHandler* handler = GetEventHandler();
  const bool accepted = handler != nullptr && handler->OnConnectionRequest(ep, packet->GetPayload(), reply) &&
                        reply.GetSize() <= kMaxConnectionData;
  if (!accepted) {
    ++m_counters.rejected;
    // Tells the requester at once, unreliably: a lost refusal is answered
    // again when the request comes again.
    Emit(*ep, RUDPPacketType::kDisconnect, 0, 0, 0, 0, nullptr, 0);
    ep->m_state = EndPoint::kNotConnected;
    return;
  }
  ++m_counters.accepted;
  EmitAck(*ep, 0);
  ep->m_nextReceive = 1;
  ep->m_state = EndPoint::kConnected;
  QueueReliable(*ep, RUDPPacketType::kConnectReply, 0, 0, 0, reply.GetSize() == 0 ? nullptr : reply.GetData(), reply.GetSize());
  PumpQueue(*ep);
  ep->SignalEvent(EndPoint::kEventConnected);
}

void RUDPTransport::OnAck(RUDPEndPoint& ep, uint16_t sequence) {
  for (auto it = ep.m_inFlight.begin(); it != ep.m_inFlight.end(); ++it) {
    if (it->sequence != sequence) continue;
    // Only a packet sent once gives a sample that is surely its own.
    if (it->sends == 1) ep.m_rtt.AddSample(Elapsed(Time::GetTime(), it->lastSent));
    ep.m_inFlight.erase(it);
    // Acknowledgements are selective: a disconnection is over only when it
    // and everything sent before it have been acknowledged.
    if (ep.m_state == EndPoint::kDisconnecting && ep.m_inFlight.empty() && ep.m_queued.empty()) {
      EndConnection(ep, EndPoint::kNotConnected, Result(Result::kSuccess), 0);
      return;
    }
    PumpQueue(ep);
    return;
  }
}

void RUDPTransport::OnReliable(RUDPEndPoint& ep, PacketIn* packet) {
  const RUDPHeader& header = packet->GetHeader();
  const int16_t ahead = SequenceAfter(header.sequence, ep.m_nextReceive);
  if (header.type == RUDPPacketType::kAck || header.type == RUDPPacketType::kPing) {
    Refuse("a reliable control packet");
    packet->Release();
    return;
  }
  if (ahead < 0) {
    // Already had: the ack was lost. Acknowledged again, not delivered.
    ++ep.m_counters.duplicates;
    EmitAck(ep, header.sequence);
    packet->Release();
    return;
  }
  if (ahead >= kReceiveWindow) {
    ++ep.m_counters.refused;
    Refuse("a sequence beyond the receive window");
    packet->Release();
    return;
  }
  EmitAck(ep, header.sequence);
  if (ahead > 0) {
    if (!ep.m_early.emplace(header.sequence, packet).second) {
      ++ep.m_counters.duplicates;
      packet->Release();
    } else {
      ++ep.m_counters.early;
    }
    return;
  }
  // In order: this one, then whatever waited for it.
  while (packet != nullptr) {
    ++ep.m_nextReceive;
    Deliver(ep, packet);
    packet->Release();
    packet = nullptr;
    if (ep.m_state != EndPoint::kConnected && ep.m_state != EndPoint::kConnecting &&
        ep.m_state != EndPoint::kDisconnecting) {
      return;
    }
    auto next = ep.m_early.find(ep.m_nextReceive);
    if (next != ep.m_early.end()) {
      packet = next->second;
      ep.m_early.erase(next);
    }
  }
}

void RUDPTransport::Deliver(RUDPEndPoint& ep, PacketIn* packet) {
  const RUDPHeader& header = packet->GetHeader();
  switch (header.type) {
    case RUDPPacketType::kConnectReply:
      if (ep.m_state != EndPoint::kConnecting || ep.m_incoming) {
        Refuse("an unexpected connection reply");
        return;
      }
      ep.m_state = EndPoint::kConnected;
      ep.m_deadline = Time();
      Complete(ep, Result(Result::kSuccess));
      ep.SignalEvent(EndPoint::kEventConnected);
      return;
    case RUDPPacketType::kData: DeliverData(ep, packet); return;
    case RUDPPacketType::kDisconnect:
      EndConnection(ep, EndPoint::kNotConnected, Result(Result::kFailure), EndPoint::kEventDisconnected);
      return;
    default: Refuse("a connection request inside a connection"); return;
  }
}

void RUDPTransport::DeliverData(RUDPEndPoint& ep, PacketIn* packet) {
  const RUDPHeader& header = packet->GetHeader();
  const Buffer& payload = packet->GetPayload();
  if (ep.m_state == EndPoint::kConnecting) {
    Refuse("data before the connection reply");
    return;
  }
  auto drop = [&](const char* why) {
    ++ep.m_counters.refused;
    Refuse(why);
    ep.m_assembly.Clear();
    ep.m_assemblyCount = ep.m_assemblyNext = 0;
  };
  if (header.fragmentCount == 0) {
    if (ep.m_assemblyCount != 0) drop("a whole message inside a split one");
    Deliver(ep, header, payload.GetData(), payload.GetSize());
    return;
  }
  if (header.fragment == 0) {
    if (ep.m_assemblyCount != 0) drop("a split message started again");
    ep.m_assemblyCount = header.fragmentCount;
    ep.m_assemblyNext = 0;
    ep.m_assembly.Clear();
  }
  if (header.fragment != ep.m_assemblyNext || header.fragmentCount != ep.m_assemblyCount) {
    drop("a fragment that disagrees with its message");
    return;
  }
  // Counts are at most 255 and payloads at most one datagram's: the join
  // never passes kMaxMessage.
  if (!ep.m_assembly.Write(payload.GetData(), payload.GetSize())) {
    drop("no memory for a split message");
    return;
  }
  if (++ep.m_assemblyNext < ep.m_assemblyCount) return;
  RUDPHeader whole = header;
  whole.fragment = whole.fragmentCount = 0;
  Buffer message(ep.m_assembly);
  ep.m_assembly.Clear();
  ep.m_assemblyCount = ep.m_assemblyNext = 0;
  Deliver(ep, whole, message.GetData(), message.GetSize());
}

void RUDPTransport::Deliver(RUDPEndPoint& ep, const RUDPHeader& header, const uint8_t* data, uint32_t size) {
  EndPointEventHandler* handler = ep.GetEventHandler();
  if (handler == nullptr) return;
  PacketIn message(header, data, size, ep.m_address, ep.m_port);
  handler->OnMessageReceived(&ep, &message);
}

// --- service ---------------------------------------------------------------------------------

void RUDPTransport::Service() {
  ScopedCS hold(m_lock);
  ++m_counters.services;
  const Time now = Time::GetTime();
  for (size_t i = 0; i < m_endPoints.size(); ++i) ServiceEndPoint(*m_endPoints[i], now);
  Reap();
}

void RUDPTransport::ServiceEndPoint(RUDPEndPoint& ep, const Time& now) {
  const int state = ep.m_state;
  if (state != EndPoint::kConnecting && state != EndPoint::kConnected && state != EndPoint::kDisconnecting) return;
  if (state == EndPoint::kConnecting && ep.m_deadline != Time() && now >= ep.m_deadline) {
    EndConnection(ep, EndPoint::kNotConnected, Result(Result::kFailure), 0);
    return;
  }
  if (state != EndPoint::kConnecting && ep.m_faultTimeout != 0 && Elapsed(now, ep.m_lastHeard) >= ep.m_faultTimeout) {
    EventLog::GetInstance()->Print("RUDP: end point faulty: nothing heard for %u ms", Elapsed(now, ep.m_lastHeard));
    EndConnection(ep, EndPoint::kFaulty, Result(Result::kFailure), EndPoint::kEventFaulty);
    return;
  }
  for (RUDPEndPoint::Outgoing& out : ep.m_inFlight) {
    if (Elapsed(now, out.lastSent) < ep.m_rtt.GetTimeout(out.sends)) continue;
    if (out.sends >= m_resendLimit) {
      // A request or disconnection that is never acknowledged leaves the
      // end point unconnected; a reliable stream that cannot get through
      // is broken, and its handler is told.
      if (out.type == RUDPPacketType::kConnect) {
        EndConnection(ep, EndPoint::kNotConnected, Result(Result::kFailure), 0);
      } else if (out.type == RUDPPacketType::kDisconnect) {
        EndConnection(ep, EndPoint::kNotConnected, Result(Result::kSuccess), 0);
      } else {
        EventLog::GetInstance()->Print("RUDP: end point faulty: sequence %u sent %u times unacknowledged",
                                       out.sequence, out.sends);
        EndConnection(ep, EndPoint::kFaulty, Result(Result::kFailure), EndPoint::kEventFaulty);
      }
      return;
    }
    ++out.sends;
    out.lastSent = now;
    ++ep.m_counters.resent;
    Emit(ep, out.type, out.flags, out.sequence, out.fragment, out.fragmentCount, out.payload.GetData(),
         out.payload.GetSize());
  }
  if (ep.m_state == EndPoint::kConnected && ep.m_keepAlive != 0 && Elapsed(now, ep.m_lastSent) >= ep.m_keepAlive) {
    ++ep.m_counters.pings;
    Emit(ep, RUDPPacketType::kPing, 0, ep.m_nextSend, 0, 0, nullptr, 0);
  }
}

}  // namespace Kit
