#include "kit/Plugins/RUDPTransport.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstring>

#include "kit/Plugins/CryptoLibrary.h"
#include "kit/Core/Job.h"
#include "kit/Core/Log.h"
#include "kit/Core/Platform.h"
#include "kit/Core/ProductInfo.h"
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

void Put32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const uint8_t* in) {
  return in[0] | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 24);
}

constexpr uint32_t kMaxBackoff = 16;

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

RoundTripEstimator::RoundTripEstimator(uint32_t initialMs) : m_srtt8(initialMs * 8), m_rttvar4(initialMs * 2) {}

void RoundTripEstimator::AddSample(uint32_t ms) {
  ms = std::min<uint32_t>(ms, 60000);
  if (!m_measured) {
    // The first measurement replaces the setting.
    m_measured = true;
    m_srtt8 = ms * 8;
    m_rttvar4 = ms * 2;
    return;
  }
  // RTTVAR gains 1/4 of |SRTT - R|, SRTT 1/8 of R - SRTT.
  const int32_t error = static_cast<int32_t>(ms * 8) - static_cast<int32_t>(m_srtt8);
  const uint32_t magnitude = static_cast<uint32_t>(error < 0 ? -error : error) / 2;  // in 4ths
  m_rttvar4 = m_rttvar4 - m_rttvar4 / 4 + magnitude / 4;
  m_srtt8 = static_cast<uint32_t>(static_cast<int32_t>(m_srtt8) + error / 8);
}

uint32_t RoundTripEstimator::GetTimeout(uint32_t backoffs) const {
  uint64_t timeout = GetMean() + std::max<uint64_t>(kGranularity, m_rttvar4);  // 4 deviations
  timeout = std::max<uint64_t>(timeout, kMinTimeout);
  for (uint32_t i = 0; i < backoffs && timeout < kMaxTimeout; ++i) timeout *= 2;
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

bool RUDPEndPoint::GetConnectionReply(Buffer& out) const {
  ScopedCS hold(static_cast<RUDPTransport*>(GetTransport())->m_lock);
  if (m_reply.GetSize() == 0) return false;
  out = m_reply;
  return true;
}

// --- transport: set-up ------------------------------------------------------------

RUDPTransport::RUDPTransport(uint8_t streamType) : m_streamType(streamType & 0x0F) {
  // The cookies' key: another station must not be able to make them.
  Platform::RandomBytes(m_cookieKey, sizeof m_cookieKey);
}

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
    // The reference new gives is the transport's (Close lets it go); the
    // scheduler takes its own while the job is queued.
    m_job = new RUDPServiceJob(this);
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

const char* RUDPTransport::GetRefusalName(uint32_t refusal) {
  static const char* const kNames[kRefusalCount] = {
      "malformed", "no connection", "wrong sender", "stale cookie",
      "outside the window", "bad fragment", "bad acknowledgement", "unexpected",
      "rejected", "over the limit",
  };
  return refusal < kRefusalCount ? kNames[refusal] : "unknown";
}

// --- end points -------------------------------------------------------------------

uint32_t RUDPTransport::NewConnectionNumber() {
  for (;;) {
    const uint32_t n = GetRandomUInt32();
    if (n == 0 || FindByNumber(n) != nullptr) continue;
    bool lingering = false;
    for (const Lingering& l : m_lingering) lingering = lingering || l.number == n;
    if (!lingering) return n;
  }
}

RUDPEndPoint* RUDPTransport::NewEndPoint(const StationURL& url, const Peer& peer) {
  auto* ep = new RUDPEndPoint(this, url, peer.address, peer.port, peer.streamPort);
  ep->SetConnectionID(NewConnectionNumber());
  ep->m_rtt = RoundTripEstimator(m_roundTrip);
  for (const KnownRoundTrip& known : m_roundTrips) {
    if (known.address == peer.address) ep->m_rtt = known.estimate;
  }
  ep->m_faultTimeout = m_faultTimeout;
  ep->m_keepAlive = m_keepAlive;
  ep->AddRef();  // the transport's
  m_endPoints.push_back(ep);
  return ep;
}

EndPoint* RUDPTransport::CreateEndPoint(const StationURL& url) {
  if (!IsURLOfScheme(url)) return nullptr;
  uint32_t address = 0;
  uint16_t port = 0;
  url.GetInetAddress(address, port);
  const uint8_t streamPort = url.HasKey("sid") ? static_cast<uint8_t>(url.GetStreamID() & 0x0F) : m_streamPort;
  ScopedCS hold(m_lock);
  RUDPEndPoint* ep = NewEndPoint(url, Peer{address, port, streamPort});
  ep->AddRef();  // the caller's
  return ep;
}

RUDPEndPoint* RUDPTransport::Owned(EndPoint* endPoint) {
  for (RUDPEndPoint* ep : m_endPoints) {
    if (ep == endPoint) return ep;
  }
  return nullptr;
}

RUDPEndPoint* RUDPTransport::FindLive(const Peer& peer) {
  for (RUDPEndPoint* ep : m_endPoints) {
    if (ep->IsLive() && ep->IsFrom(peer.address, peer.port, peer.streamPort)) return ep;
  }
  return nullptr;
}

RUDPEndPoint* RUDPTransport::FindByNumber(uint32_t number) {
  for (RUDPEndPoint* ep : m_endPoints) {
    if (ep->GetConnectionID() == number) return ep;
  }
  return nullptr;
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
  return id == 0 ? nullptr : FindByNumber(id);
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

uint32_t RUDPTransport::EndConnectionOfOtherStation(const StationURL& url, uint32_t farStation) {
  if (!IsURLOfScheme(url)) return 0;
  uint32_t address = 0;
  uint16_t port = 0;
  if (!url.GetInetAddress(address, port)) return 0;
  const uint8_t streamPort = url.HasKey("sid") ? static_cast<uint8_t>(url.GetStreamID() & 0x0F) : m_streamPort;
  ScopedCS hold(m_lock);
  RUDPEndPoint* old = FindLive(Peer{address, port, streamPort});
  if (old == nullptr || old->GetFarStation() == 0 || old->GetFarStation() == farStation) return 0;
  const uint32_t ended = old->GetFarStation();
  // Nothing is sent: the earlier instance is gone, and the new one knows
  // no such connection.
  EndConnection(*old, EndPoint::kFaulty, Result(Result::kFailure), EndPoint::kEventFaulty);
  return ended;
}

bool RUDPTransport::MarkFaulty(EndPoint* endPoint) {
  ScopedCS hold(m_lock);
  RUDPEndPoint* ep = Owned(endPoint);
  if (ep == nullptr) return false;
  if (ep->m_state != EndPoint::kFaulty) {
    ep->m_faultSignalled = true;
    EndConnection(*ep, EndPoint::kFaulty, Result(Result::kFailure), 0);
  }
  return true;
}

void RUDPTransport::Reap() {
  auto dead = [](RUDPEndPoint* ep) { return ep->GetReferenceCount() <= 1 && !ep->IsInUse() && !ep->IsLive(); };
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

bool RUDPTransport::SendPacket(const Peer& to, PacketOut& packet) {
  if (m_sink == nullptr) return false;
  packet.SetDestination(to.address, to.port);
  if (!m_sink->SendPacket(m_streamType, m_streamPort, to.streamPort, packet)) return false;
  m_statistics.CountSent(static_cast<uint32_t>(packet.GetHeader().Size() + packet.GetPayload().GetSize()));
  return true;
}

bool RUDPTransport::Emit(RUDPEndPoint& ep, RUDPPacketType type, uint8_t flags, uint16_t sequence, uint8_t fragment,
                         uint8_t count, const uint8_t* payload, uint32_t size) {
  PacketOut packet(type, flags, payload, size);
  RUDPHeader& header = packet.GetHeader();
  header.sequence = sequence;
  header.fragment = fragment;
  header.fragmentCount = count;
  // A request names the requester's own number: the far side has none yet.
  header.connection = type == RUDPPacketType::kConnect ? ep.GetConnectionID() : ep.m_peerConnectionID;
  ep.m_lastSent = Time::GetTime();
  return SendPacket(Peer{ep.m_address, ep.m_port, ep.m_streamPort}, packet);
}

bool RUDPTransport::EmitOutgoing(RUDPEndPoint& ep, RUDPEndPoint::Outgoing& out, const Time& now) {
  out.lastSent = now;
  out.order = ++ep.m_sendOrder;
  return Emit(ep, out.type, out.flags, out.sequence, out.fragment, out.fragmentCount, out.payload.GetData(),
              out.payload.GetSize());
}

void RUDPTransport::EmitAck(RUDPEndPoint& ep, uint16_t sequence) {
  // Before the reply names the peer's number there is nothing to address
  // an acknowledgement to; the first one after it covers what came before.
  if (ep.m_peerConnectionID == 0) return;
  PacketOut packet(RUDPPacketType::kAck, kRUDPFlagHasAck, nullptr, 0);
  RUDPHeader& header = packet.GetHeader();
  header.ack = sequence;
  header.connection = ep.m_peerConnectionID;
  header.cumulative = ep.m_nextReceive;
  for (const auto& held : ep.m_early) {
    const int16_t d = SequenceAfter(held.first, ep.m_nextReceive);
    if (d >= 1 && d <= static_cast<int16_t>(kRUDPSelectiveBits)) header.selective |= 1u << (d - 1);
  }
  ep.m_lastSent = Time::GetTime();
  SendPacket(Peer{ep.m_address, ep.m_port, ep.m_streamPort}, packet);
}

void RUDPTransport::SendControl(const Peer& to, RUDPPacketType type, uint32_t connection, const uint8_t* payload,
                                uint32_t size) {
  PacketOut packet(type, 0, payload, size);
  packet.GetHeader().connection = connection;
  SendPacket(to, packet);
}

void RUDPTransport::QueueReliable(RUDPEndPoint& ep, RUDPPacketType type, uint8_t flags, uint8_t fragment,
                                  uint8_t count, const uint8_t* payload, uint32_t size) {
  RUDPEndPoint::Outgoing out{type,  static_cast<uint8_t>(flags | kRUDPFlagReliable), ep.m_nextSend++, fragment,
                             count, Buffer(size == 0 ? 1 : size), 0, Time(), 0};
  if (size != 0) out.payload.Write(payload, size);
  ep.m_queued.push_back(std::move(out));
}

void RUDPTransport::PumpQueue(RUDPEndPoint& ep) {
  const Time now = Time::GetTime();
  while (ep.m_inFlight.size() < kSendWindow && !ep.m_queued.empty()) {
    // The peer holds at most a receive window past the oldest packet not yet
    // acknowledged; one sent further ahead is refused there and only burns
    // its resends until the end point faults.
    if (!ep.m_inFlight.empty() &&
        SequenceAfter(ep.m_queued.front().sequence, ep.m_inFlight.front().sequence) >= kReceiveWindow) {
      return;
    }
    // The resend timer runs while anything is in flight.
    if (ep.m_inFlight.empty()) ep.m_timerStart = now;
    ep.m_inFlight.push_back(std::move(ep.m_queued.front()));
    ep.m_queued.pop_front();
    RUDPEndPoint::Outgoing& out = ep.m_inFlight.back();
    out.sends = 1;
    // A datagram the link refuses now is sent again at the resend time.
    EmitOutgoing(ep, out, now);
  }
}

bool RUDPTransport::Resend(RUDPEndPoint& ep, RUDPEndPoint::Outgoing& out, const Time& now, bool fast) {
  if (out.sends >= m_resendLimit) {
    GiveUp(ep, out);
    return false;
  }
  ++out.sends;
  ++ep.m_counters.resent;
  if (fast) ++ep.m_counters.fastResent;
  EmitOutgoing(ep, out, now);
  return true;
}

void RUDPTransport::GiveUp(RUDPEndPoint& ep, const RUDPEndPoint::Outgoing& out) {
  // A request or disconnection that is never acknowledged leaves the end
  // point unconnected; a reliable stream that cannot get through is broken,
  // and its handler is told.
  if (out.type == RUDPPacketType::kConnect) {
    EndConnection(ep, EndPoint::kNotConnected, Result(Result::kFailure), 0);
  } else if (out.type == RUDPPacketType::kDisconnect) {
    EndConnection(ep, EndPoint::kNotConnected, Result(Result::kSuccess), 0);
  } else {
    EventLog::GetInstance()->Print("RUDP: end point faulty: sequence %u sent %u times unacknowledged", out.sequence,
                                   out.sends);
    EndConnection(ep, EndPoint::kFaulty, Result(Result::kFailure), EndPoint::kEventFaulty);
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
  if (data.GetSize() > kRUDPMaxUserPayload) return Result(EndPoint::kMessageTooLarge);
  if (m_sink == nullptr) return Result(Result::kFailure);
  uint32_t address = 0xFFFFFFFFu;
  uint16_t port = Network::GetKitPort();
  if (url.HasKey("address") && !url.GetInetAddress(address, port)) return Result(Result::kFailure);
  if (url.HasKey("port")) port = url.GetPort();
  const uint8_t streamPort = url.HasKey("sid") ? static_cast<uint8_t>(url.GetStreamID() & 0x0F) : m_streamPort;
  PacketOut packet(RUDPPacketType::kUser, 0, data.GetData(), data.GetSize());
  return Result(SendPacket(Peer{address, port, streamPort}, packet) ? Result::kSuccess : Result::kFailure);
}

// --- connecting and disconnecting ------------------------------------------------------

Result RUDPTransport::ConnectEndPoint(EndPoint* endPoint, const Buffer* data, const StationURL* url,
                                      EndPointCallback callback, uint64_t context, uint32_t timeoutMs) {
  ScopedCS hold(m_lock);
  RUDPEndPoint* ep = Owned(endPoint);
  if (ep == nullptr || m_sink == nullptr) return Result(Result::kFailure);
  if (ep->IsLive()) return Result(Result::kFailure);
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
  // One live connection per peer stream: a peer's request from a stream
  // that has one is taken for the peer starting again.
  RUDPEndPoint* other = FindLive(Peer{ep->m_address, ep->m_port, ep->m_streamPort});
  if (other != nullptr && other != ep) return Result(Result::kFailure);
  // A fresh connection: both directions start at sequence 0, under a
  // number that no packet of an earlier connection carries.
  EndConnection(*ep, EndPoint::kConnecting, Result(Result::kFailure), 0);
  if (ep->m_numberUsed) ep->SetConnectionID(NewConnectionNumber());
  ep->m_numberUsed = true;
  ep->m_peerConnectionID = 0;
  ep->m_reply.Clear();
  ep->m_incoming = false;
  ep->m_nextSend = 0;
  ep->m_nextReceive = 0;
  ep->m_backoff = 0;
  ep->m_faultSignalled = false;
  ep->m_lastHeard = Time::GetTime();
  ep->m_deadline = timeoutMs == 0 ? Time() : Time::GetTime() + timeoutMs;
  ep->m_callback = callback;
  ep->m_context = context;
  // The request: a cookie (none yet: the far side answers with one), then
  // the connection data.
  const uint32_t size = data == nullptr ? 0 : data->GetSize();
  uint8_t request[kRUDPMaxPayload] = {};
  if (size != 0) std::memcpy(request + kRUDPCookieSize, data->GetData(), size);
  QueueReliable(*ep, RUDPPacketType::kConnect, 0, 0, 0, request, static_cast<uint32_t>(kRUDPCookieSize + size));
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
  const bool ending = ep.IsLive() && (state == EndPoint::kNotConnected || state == EndPoint::kFaulty);
  if (ending && ep.m_peerConnectionID != 0) Linger(ep, Time::GetTime());
  if (ending) RememberRoundTrip(ep);
  ep.m_state = state;
  ep.m_inFlight.clear();
  ep.m_queued.clear();
  for (auto& held : ep.m_early) held.second->Release();
  ep.m_early.clear();
  ep.m_assembly.Clear();
  ep.m_assemblyCount = ep.m_assemblyNext = 0;
  ep.m_deadline = Time();
  // Messages that already came stay for a handler still to be set, unless
  // the end point starts over.
  if (state == EndPoint::kConnecting) {
    ep.m_parked.clear();
    ep.m_parkedBytes = 0;
  }
  Complete(ep, result);
  if (code == 0) return;
  if (code == EndPoint::kEventFaulty) {
    if (ep.m_faultSignalled) return;
    ep.m_faultSignalled = true;
  }
  ep.SignalEvent(code);
}

// --- cookies and ended connections --------------------------------------------------------

void RUDPTransport::MakeCookie(uint64_t slot, const Peer& peer, uint32_t number, uint8_t* out) const {
  uint8_t input[16];
  Put32(input, static_cast<uint32_t>(slot));
  Put32(input + 4, peer.address);
  input[8] = static_cast<uint8_t>(peer.port);
  input[9] = static_cast<uint8_t>(peer.port >> 8);
  input[10] = peer.streamPort;
  input[11] = m_streamType;
  Put32(input + 12, number);
  uint8_t digest[EVP_MAX_MD_SIZE] = {};
  unsigned int length = 0;
  StartCryptoLibrary();
  HMAC(EVP_sha256(), m_cookieKey, sizeof m_cookieKey, input, sizeof input, digest, &length);
  std::memcpy(out, digest, kRUDPCookieSize);
}

bool RUDPTransport::IsCookieGood(const uint8_t* cookie, const Peer& peer, uint32_t number, const Time& now) const {
  const uint64_t slot = static_cast<uint64_t>(now.GetValue()) / kCookieSlotMs;
  uint8_t expected[kRUDPCookieSize];
  for (uint64_t s : {slot, slot - 1}) {
    MakeCookie(s, peer, number, expected);
    if (std::memcmp(cookie, expected, kRUDPCookieSize) == 0) return true;
  }
  return false;
}

void RUDPTransport::Linger(const RUDPEndPoint& ep, const Time& now) {
  while (!m_lingering.empty() && (m_lingering.size() >= kMaxLingering || m_lingering.front().until <= now)) {
    m_lingering.pop_front();
  }
  m_lingering.push_back(Lingering{ep.GetConnectionID(), ep.m_peerConnectionID,
                                  Peer{ep.m_address, ep.m_port, ep.m_streamPort}, now + kLingerMs});
}

void RUDPTransport::RememberRoundTrip(const RUDPEndPoint& ep) {
  if (!ep.m_rtt.IsMeasured()) return;
  for (auto it = m_roundTrips.begin(); it != m_roundTrips.end(); ++it) {
    if (it->address == ep.m_address) {
      m_roundTrips.erase(it);
      break;
    }
  }
  if (m_roundTrips.size() >= kMaxKnownRoundTrips) m_roundTrips.pop_front();
  m_roundTrips.push_back(KnownRoundTrip{ep.m_address, ep.m_rtt});
}

const RUDPTransport::Lingering* RUDPTransport::FindLingering(uint32_t number, const Peer& peer, const Time& now) {
  for (const Lingering& l : m_lingering) {
    if (l.number == number && l.until > now && l.peer.address == peer.address && l.peer.port == peer.port &&
        l.peer.streamPort == peer.streamPort) {
      return &l;
    }
  }
  return nullptr;
}

const RUDPTransport::Lingering* RUDPTransport::FindLingeringRequest(uint32_t peerNumber, const Peer& peer,
                                                                   const Time& now) {
  for (const Lingering& l : m_lingering) {
    if (l.peerNumber == peerNumber && l.until > now && l.peer.address == peer.address && l.peer.port == peer.port &&
        l.peer.streamPort == peer.streamPort) {
      return &l;
    }
  }
  return nullptr;
}

// --- receiving ----------------------------------------------------------------------------

void RUDPTransport::Refuse(Refusal refusal, const Peer& from, const char* why) {
  ++m_counters.refused;
  ++m_counters.refusedBy[refusal];
  uint32_t held = 0;
  if (!m_trace.Allow(from.address, from.port, Time::GetTime(), &held)) return;
  EventLog::GetInstance()->Print("RUDP: dropped a packet from %u.%u.%u.%u:%u: %s (and %u more not shown)",
                                 from.address >> 24, (from.address >> 16) & 0xFF, (from.address >> 8) & 0xFF,
                                 from.address & 0xFF, from.port, why, held);
}

bool RUDPTransport::ProcessPacket(PacketIn* packet) {
  ScopedCS hold(m_lock);
  ++m_counters.received;
  const RUDPHeader& header = packet->GetHeader();
  m_statistics.CountReceived(static_cast<uint32_t>(header.Size() + packet->GetPayload().GetSize()));
  const Peer from{packet->GetSourceAddress(), packet->GetSourcePort(), StreamPortOf(header.source)};
  switch (header.type) {
    case RUDPPacketType::kUser:
      if (GetEventHandler() != nullptr) GetEventHandler()->OnConnectionlessMessage(packet);
      break;
    case RUDPPacketType::kConnect: OnConnectRequest(packet, from); break;
    default: OnConnectionPacket(packet, from); return true;  // it keeps or releases the packet
  }
  packet->Release();
  return true;
}

void RUDPTransport::OnConnectRequest(PacketIn* packet, const Peer& from) {
  const RUDPHeader& header = packet->GetHeader();
  const Buffer& payload = packet->GetPayload();
  if (!(header.flags & kRUDPFlagReliable) || header.sequence != 0 || header.fragmentCount != 0 ||
      header.connection == 0 || payload.GetSize() < kRUDPCookieSize) {
    Refuse(kRefusedMalformed, from, "a malformed connection request");
    return;
  }
  const Time now = Time::GetTime();
  // The request of a connection made already: the reply was lost or is on
  // its way. It goes again at once if it is still unacknowledged.
  for (RUDPEndPoint* ep : m_endPoints) {
    if (!ep->m_incoming || !ep->IsLive() || ep->m_peerConnectionID != header.connection ||
        !ep->IsFrom(from.address, from.port, from.streamPort)) {
      continue;
    }
    ++ep->m_counters.duplicates;
    ep->m_lastHeard = now;
    if (!ep->m_inFlight.empty() && ep->m_inFlight.front().type == RUDPPacketType::kConnectReply) {
      Resend(*ep, ep->m_inFlight.front(), now, false);
    }
    return;
  }
  if (FindLingeringRequest(header.connection, from, now) != nullptr) {
    Refuse(kRefusedNoConnection, from, "a late request of an ended connection");
    return;
  }
  const uint8_t* cookie = payload.GetData();
  if (!IsCookieGood(cookie, from, header.connection, now)) {
    // No state until the requester shows it receives at its address: it
    // is sent a cookie, no longer than its request, to echo.
    bool none = true;
    for (size_t i = 0; i < kRUDPCookieSize; ++i) none = none && cookie[i] == 0;
    if (!none) Refuse(kRefusedStaleCookie, from, "a connection request with a stale or forged cookie");
    uint8_t fresh[kRUDPCookieSize];
    MakeCookie(static_cast<uint64_t>(now.GetValue()) / kCookieSlotMs, from, header.connection, fresh);
    ++m_counters.challenged;
    SendControl(from, RUDPPacketType::kChallenge, header.connection, fresh, kRUDPCookieSize);
    return;
  }
  Accept(packet, from);
}

void RUDPTransport::Accept(PacketIn* packet, const Peer& from) {
  const RUDPHeader& header = packet->GetHeader();
  // A request from a peer stream that has a live connection: the peer
  // started again, and that connection is over.
  for (RUDPEndPoint* old = FindLive(from); old != nullptr; old = FindLive(from)) {
    EndConnection(*old, EndPoint::kFaulty, Result(Result::kFailure), EndPoint::kEventFaulty);
  }
  // One address opens a few connections, one per station and stream; a
  // source that opens them without end holds no more than its share.
  uint32_t open = 0;
  for (const RUDPEndPoint* ep : m_endPoints) open += ep->m_incoming && ep->IsLive() && ep->m_address == from.address;
  if (open >= kMaxIncomingPerAddress) {
    ++m_counters.overLimit;
    ++m_counters.rejected;
    Refuse(kRefusedOverLimit, from, "a connection request from an address that holds the most connections it may");
    SendControl(from, RUDPPacketType::kDisconnect, header.connection, nullptr, 0);
    return;
  }
  StationURL url;
  url.SetInetAddress(from.address, from.port);
  url.SetStreamType(m_streamType);
  url.SetStreamID(from.streamPort);
  RUDPEndPoint* ep = NewEndPoint(url, from);
  ep->m_numberUsed = true;
  ep->m_incoming = true;
  ep->m_peerConnectionID = header.connection;
  ep->m_state = EndPoint::kConnecting;
  ep->m_lastHeard = Time::GetTime();
  const Buffer& payload = packet->GetPayload();
  Buffer data(payload.GetSize());
  data.Write(payload.GetData() + kRUDPCookieSize, payload.GetSize() - static_cast<uint32_t>(kRUDPCookieSize));
  Buffer reply(kRUDPMaxPayload);
  TransportEventHandler* handler = GetEventHandler();
  const bool accepted =
      handler != nullptr && handler->OnConnectionRequest(ep, data, reply) && reply.GetSize() <= kMaxReplyData;
  if (!accepted) {
    ++m_counters.rejected;
    Refuse(kRefusedRejected, from, "a connection request its handler refused");
    // Tells the requester at once, unreliably: a lost refusal is answered
    // again when the request comes again.
    Emit(*ep, RUDPPacketType::kDisconnect, 0, 0, 0, 0, nullptr, 0);
    ep->m_state = EndPoint::kNotConnected;
    return;
  }
  ++m_counters.accepted;
  ep->m_nextReceive = 1;  // the request was sequence 0
  ep->m_state = EndPoint::kConnected;
  uint8_t answer[kRUDPMaxPayload];
  Put32(answer, ep->GetConnectionID());
  if (reply.GetSize() != 0) std::memcpy(answer + 4, reply.GetData(), reply.GetSize());
  QueueReliable(*ep, RUDPPacketType::kConnectReply, 0, 0, 0, answer, 4 + reply.GetSize());
  PumpQueue(*ep);
  ep->SignalEvent(EndPoint::kEventConnected);
}

void RUDPTransport::OnConnectionPacket(PacketIn* packet, const Peer& from) {
  const RUDPHeader& header = packet->GetHeader();
  const Time now = Time::GetTime();
  const bool reliable = (header.flags & kRUDPFlagReliable) != 0;
  RUDPEndPoint* ep = FindByNumber(header.connection);
  if (ep == nullptr || !ep->IsLive()) {
    if (header.type == RUDPPacketType::kDisconnect && reliable) {
      // The peer ended the connection here, and did not hear that it was
      // acknowledged: it is acknowledged and answered again.
      if (const Lingering* l = FindLingering(header.connection, from, now)) {
        PacketOut ack(RUDPPacketType::kAck, kRUDPFlagHasAck, nullptr, 0);
        ack.GetHeader().ack = header.sequence;
        ack.GetHeader().cumulative = static_cast<uint16_t>(header.sequence + 1);
        ack.GetHeader().connection = l->peerNumber;
        SendPacket(from, ack);
        SendControl(from, RUDPPacketType::kDisconnect, l->peerNumber, nullptr, 0);
        packet->Release();
        return;
      }
    }
    if (header.type == RUDPPacketType::kConnectReply && packet->GetPayload().GetSize() >= 4 &&
        (ep == nullptr || ep->IsFrom(from.address, from.port, from.streamPort))) {
      // A request of a connection this side no longer has was taken late:
      // the far side is told at once that there is none.
      ++m_counters.resets;
      SendControl(from, RUDPPacketType::kDisconnect, Get32(packet->GetPayload().GetData()), nullptr, 0);
    }
    // The peer of a connection that ended here sends on: it is told, once
    // for each packet, so that its side ends too instead of waiting for
    // its fault time-out (a disconnection is never answered, so two ended
    // sides do not answer each other).
    if (header.type != RUDPPacketType::kDisconnect) {
      if (const Lingering* l = FindLingering(header.connection, from, now)) {
        ++m_counters.resets;
        SendControl(from, RUDPPacketType::kDisconnect, l->peerNumber, nullptr, 0);
      }
    }
    Refuse(kRefusedNoConnection, from, ep == nullptr ? "no connection has its number" : "its connection has ended");
    packet->Release();
    return;
  }
  if (!ep->IsFrom(from.address, from.port, from.streamPort)) {
    Refuse(kRefusedWrongSender, from, "its connection is with another sender");
    packet->Release();
    return;
  }
  ep->m_lastHeard = now;
  if (header.flags & kRUDPFlagHasAck) {
    OnAck(*ep, header, from);
    if (!ep->IsLive()) {  // the ack ended a disconnection, or the resend limit the connection
      packet->Release();
      return;
    }
  }
  if (header.type == RUDPPacketType::kChallenge) {
    OnChallenge(*ep, packet, from);
    packet->Release();
    return;
  }
  if (header.type == RUDPPacketType::kConnectReply && !TakeReply(*ep, packet, from)) {
    packet->Release();
    return;
  }
  if (reliable) {
    OnReliable(*ep, packet, from);
    return;
  }
  OnUnreliable(*ep, packet, from);
  packet->Release();
}

void RUDPTransport::OnUnreliable(RUDPEndPoint& ep, PacketIn* packet, const Peer& from) {
  const RUDPHeader& header = packet->GetHeader();
  switch (header.type) {
    case RUDPPacketType::kAck:
    case RUDPPacketType::kPing: break;
    case RUDPPacketType::kData:
      if (header.fragmentCount != 0) Refuse(kRefusedBadFragment, from, "an unreliable fragment");
      else if (ep.m_state != EndPoint::kConnected) Refuse(kRefusedUnexpected, from, "data before the connection reply");
      else Deliver(ep, header, packet->GetPayload().GetData(), packet->GetPayload().GetSize());
      break;
    case RUDPPacketType::kDisconnect:
      // The peer refused our request, has no such connection (any more), or
      // has taken our disconnection, and everything sent before it.
      if (ep.m_state == EndPoint::kConnecting) {
        EndConnection(ep, EndPoint::kNotConnected, Result(Result::kFailure), 0);
      } else if (ep.m_state == EndPoint::kDisconnecting) {
        EndConnection(ep, EndPoint::kNotConnected, Result(Result::kSuccess), 0);
      } else {
        EndConnection(ep, EndPoint::kNotConnected, Result(Result::kFailure), EndPoint::kEventDisconnected);
      }
      break;
    default: Refuse(kRefusedMalformed, from, "an unreliable control packet"); break;
  }
}

void RUDPTransport::OnChallenge(RUDPEndPoint& ep, PacketIn* packet, const Peer& from) {
  const Buffer& payload = packet->GetPayload();
  if (payload.GetSize() != kRUDPCookieSize) {
    Refuse(kRefusedMalformed, from, "a malformed cookie");
    return;
  }
  if (ep.m_state != EndPoint::kConnecting || ep.m_incoming || ep.m_inFlight.empty() ||
      ep.m_inFlight.front().type != RUDPPacketType::kConnect) {
    Refuse(kRefusedUnexpected, from, "a cookie for no pending request");
    return;
  }
  RUDPEndPoint::Outgoing& request = ep.m_inFlight.front();
  uint8_t* cookie = request.payload.GetData();
  if (std::memcmp(cookie, payload.GetData(), kRUDPCookieSize) == 0) return;  // the same one again
  const Time now = Time::GetTime();
  // A request answered at once: a round trip to start the estimate from.
  if (request.sends == 1) ep.m_rtt.AddSample(Elapsed(now, request.lastSent));
  std::memcpy(cookie, payload.GetData(), kRUDPCookieSize);
  // The request with the cookie is a new one: it goes at once, and gets
  // its own resends.
  request.sends = 1;
  ep.m_timerStart = now;
  ep.m_backoff = 0;
  EmitOutgoing(ep, request, now);
}

bool RUDPTransport::TakeReply(RUDPEndPoint& ep, PacketIn* packet, const Peer& from) {
  const Buffer& payload = packet->GetPayload();
  if (payload.GetSize() < 4 || ep.m_incoming) {
    Refuse(kRefusedMalformed, from, "a malformed or misdirected connection reply");
    return false;
  }
  const uint32_t number = Get32(payload.GetData());
  if (ep.m_state == EndPoint::kConnecting) {
    if (number == 0) {
      Refuse(kRefusedMalformed, from, "a connection reply without a number");
      return false;
    }
    // The reply answers the request (and times it, when sent once); what
    // follows the number is the accepting side's reply data.
    ep.m_peerConnectionID = number;
    ep.m_reply.Clear();
    if (payload.GetSize() > 4) ep.m_reply.Write(payload.GetData() + 4, payload.GetSize() - 4);
    if (!ep.m_inFlight.empty() && ep.m_inFlight.front().type == RUDPPacketType::kConnect) {
      const RUDPEndPoint::Outgoing& request = ep.m_inFlight.front();
      if (request.sends == 1) ep.m_rtt.AddSample(Elapsed(Time::GetTime(), request.lastSent));
      ep.m_inFlight.pop_front();
    }
    if (ep.m_inFlight.empty()) ep.m_timerStart = Time::GetTime();
    ep.m_backoff = 0;
    return true;
  }
  if (number == ep.m_peerConnectionID) return true;  // a duplicate: acknowledged again
  // A second connection of the far side for this request: it is not ours.
  ++m_counters.resets;
  SendControl(from, RUDPPacketType::kDisconnect, number, nullptr, 0);
  Refuse(kRefusedUnexpected, from, "a reply of another connection");
  return false;
}

void RUDPTransport::OnAck(RUDPEndPoint& ep, const RUDPHeader& header, const Peer& from) {
  // Everything before the cumulative sequence must have been sent.
  const uint16_t sentEnd = ep.m_queued.empty() ? ep.m_nextSend : ep.m_queued.front().sequence;
  if (SequenceAfter(header.cumulative, sentEnd) > 0) {
    Refuse(kRefusedBadAck, from, "an acknowledgement of what was never sent");
    return;
  }
  const Time now = Time::GetTime();
  uint64_t newest = 0;
  bool fresh = false, unambiguous = false;
  for (auto it = ep.m_inFlight.begin(); it != ep.m_inFlight.end();) {
    const int16_t d = SequenceAfter(it->sequence, header.cumulative);
    const bool acked = it->sequence == header.ack || d < 0 ||
                       (d >= 1 && d <= static_cast<int16_t>(kRUDPSelectiveBits) && ((header.selective >> (d - 1)) & 1));
    if (!acked) {
      ++it;
      continue;
    }
    // Only a packet sent once is surely acknowledged for the send it was
    // last given: it alone gives a round-trip sample (the packet that drew
    // the acknowledgement) and tells which sends came before it.
    if (it->sends == 1) {
      if (it->sequence == header.ack) ep.m_rtt.AddSample(Elapsed(now, it->lastSent));
      newest = std::max(newest, it->order);
      unambiguous = true;
    }
    fresh = true;
    it = ep.m_inFlight.erase(it);
  }
  if (!fresh) return;
  // A fresh acknowledgement restarts the timer and makes the time-out the
  // estimate's again. Before the first measurement only one of a packet
  // sent once does: a setting below the real round trip would otherwise
  // have every packet sent twice, and none would ever be measured.
  if (unambiguous || ep.m_rtt.IsMeasured()) ep.m_backoff = 0;
  ep.m_timerStart = now;
  // A disconnection is over only when it and everything sent before it
  // have been acknowledged.
  if (ep.m_state == EndPoint::kDisconnecting && ep.m_inFlight.empty() && ep.m_queued.empty()) {
    EndConnection(ep, EndPoint::kNotConnected, Result(Result::kSuccess), 0);
    return;
  }
  for (RUDPEndPoint::Outgoing& out : ep.m_inFlight) {
    if (out.order + kLossThreshold <= newest && !Resend(ep, out, now, true)) return;
  }
  PumpQueue(ep);
}

void RUDPTransport::OnReliable(RUDPEndPoint& ep, PacketIn* packet, const Peer& from) {
  const RUDPHeader& header = packet->GetHeader();
  const int16_t ahead = SequenceAfter(header.sequence, ep.m_nextReceive);
  if (header.type == RUDPPacketType::kAck || header.type == RUDPPacketType::kPing ||
      header.type == RUDPPacketType::kChallenge) {
    Refuse(kRefusedMalformed, from, "a reliable control packet");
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
    Refuse(kRefusedOutsideWindow, from, "a sequence beyond the receive window");
    packet->Release();
    return;
  }
  // Messages wait for a handler up to a limit; past it, data is not taken
  // (nor acknowledged) and comes again later.
  if (header.type == RUDPPacketType::kData && ep.GetEventHandler() == nullptr &&
      ep.m_parkedBytes >= kMaxParkedBytes) {
    ++ep.m_counters.heldBack;
    packet->Release();
    return;
  }
  const uint16_t sequence = header.sequence;  // the packet may be released below
  if (ahead > 0) {
    if (!ep.m_early.emplace(sequence, packet).second) {
      ++ep.m_counters.duplicates;
      packet->Release();
    } else {
      ++ep.m_counters.early;
    }
    EmitAck(ep, sequence);
    return;
  }
  // In order: this one, then whatever waited for it.
  while (packet != nullptr) {
    ++ep.m_nextReceive;
    Deliver(ep, packet, from);
    packet->Release();
    packet = nullptr;
    if (!ep.IsLive()) return;
    auto next = ep.m_early.find(ep.m_nextReceive);
    if (next != ep.m_early.end()) {
      packet = next->second;
      ep.m_early.erase(next);
    }
  }
  EmitAck(ep, sequence);
}

void RUDPTransport::Deliver(RUDPEndPoint& ep, PacketIn* packet, const Peer& from) {
  const RUDPHeader& header = packet->GetHeader();
  switch (header.type) {
    case RUDPPacketType::kConnectReply:
      if (ep.m_state != EndPoint::kConnecting || ep.m_incoming) {
        Refuse(kRefusedUnexpected, from, "an unexpected connection reply");
        return;
      }
      ep.m_state = EndPoint::kConnected;
      ep.m_deadline = Time();
      Complete(ep, Result(Result::kSuccess));
      ep.SignalEvent(EndPoint::kEventConnected);
      return;
    case RUDPPacketType::kData: DeliverData(ep, packet, from); return;
    case RUDPPacketType::kDisconnect:
      // Acknowledged, and answered with a disconnection of this side, before
      // it ends the connection: either ends the peer's wait, so that one
      // loss does not cost it a resend time-out.
      EmitAck(ep, header.sequence);
      Emit(ep, RUDPPacketType::kDisconnect, 0, ep.m_nextSend, 0, 0, nullptr, 0);
      EndConnection(ep, EndPoint::kNotConnected, Result(Result::kFailure), EndPoint::kEventDisconnected);
      return;
    default: Refuse(kRefusedMalformed, from, "a connection request inside a connection"); return;
  }
}

void RUDPTransport::DeliverData(RUDPEndPoint& ep, PacketIn* packet, const Peer& from) {
  const RUDPHeader& header = packet->GetHeader();
  const Buffer& payload = packet->GetPayload();
  if (ep.m_state == EndPoint::kConnecting) {
    Refuse(kRefusedUnexpected, from, "data before the connection reply");
    return;
  }
  auto drop = [&](const char* why) {
    ++ep.m_counters.refused;
    Refuse(kRefusedBadFragment, from, why);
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
  // A message that comes before the end point has a handler (the
  // connecting side gets its end point only when the connection is made)
  // waits for one, and those after it wait behind it.
  if (ep.GetEventHandler() == nullptr || !ep.m_parked.empty()) {
    RUDPEndPoint::Parked parked{header, Buffer(size == 0 ? 1 : size)};
    if (size != 0) parked.message.Write(data, size);
    ep.m_parked.push_back(std::move(parked));
    ep.m_parkedBytes += size;
    FlushParked(ep);
    return;
  }
  PacketIn message(header, data, size, ep.m_address, ep.m_port);
  ep.GetEventHandler()->OnMessageReceived(&ep, &message);
}

// Runs at every service and delivery: what waited goes to the handler
// once there is one, in order.
void RUDPTransport::FlushParked(RUDPEndPoint& ep) {
  while (!ep.m_parked.empty() && ep.GetEventHandler() != nullptr) {
    RUDPEndPoint::Parked parked = std::move(ep.m_parked.front());
    ep.m_parked.pop_front();
    ep.m_parkedBytes -= parked.message.GetSize();
    PacketIn message(parked.header, parked.message.GetData(), parked.message.GetSize(), ep.m_address, ep.m_port);
    ep.GetEventHandler()->OnMessageReceived(&ep, &message);
  }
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
  FlushParked(ep);
  const int state = ep.m_state;
  if (!ep.IsLive()) return;
  if (state == EndPoint::kConnecting && ep.m_deadline != Time() && now >= ep.m_deadline) {
    EndConnection(ep, EndPoint::kNotConnected, Result(Result::kFailure), 0);
    return;
  }
  if (state != EndPoint::kConnecting && ep.m_faultTimeout != 0 && Elapsed(now, ep.m_lastHeard) >= ep.m_faultTimeout) {
    EventLog::GetInstance()->Print("RUDP: end point faulty: nothing heard for %u ms", Elapsed(now, ep.m_lastHeard));
    EndConnection(ep, EndPoint::kFaulty, Result(Result::kFailure), EndPoint::kEventFaulty);
    return;
  }
  if (!ep.m_inFlight.empty()) {
    const uint32_t timeout = ep.m_rtt.GetTimeout(ep.m_backoff);
    if (Elapsed(now, ep.m_timerStart) >= timeout) {
      // The oldest packet goes again, and every other one out for a whole
      // time-out; the next wait is twice as long until an acknowledgement.
      ++ep.m_counters.timeouts;
      bool first = true;
      for (RUDPEndPoint::Outgoing& out : ep.m_inFlight) {
        if ((first || Elapsed(now, out.lastSent) >= timeout) && !Resend(ep, out, now, false)) return;
        first = false;
      }
      ep.m_backoff = std::min(ep.m_backoff + 1, kMaxBackoff);
      ep.m_timerStart = now;
    }
  }
  if (ep.m_state == EndPoint::kConnected && ep.m_keepAlive != 0 && Elapsed(now, ep.m_lastSent) >= ep.m_keepAlive) {
    ++ep.m_counters.pings;
    Emit(ep, RUDPPacketType::kPing, 0, ep.m_nextSend, 0, 0, nullptr, 0);
  }
}

}  // namespace Kit
