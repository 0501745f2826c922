// The RUDP transport: connections over one RUDP stream type of the root
// transport, with reliable, ordered and fragmented delivery, resends timed
// by the measured round trip, keep-alive pings and fault time-outs.
//
// Each side of a connection picks a random connection number, and every
// packet after the request carries the receiver's: a packet that names no
// connection of this transport with its sender, a forged or a replayed one,
// is dropped and counted. A connection request makes no state until the
// requester has shown that it receives at its address, by echoing a cookie
// (a keyed hash of its address, port, stream and number, valid a few
// seconds); the cookie's answer is never larger than the request.
//
// Reliable packets (connection request and reply, reliable data,
// disconnection) carry a sequence; the receiver acknowledges every one it
// gets, duplicates included, with what it holds (cumulative and selective),
// and hands them on in sequence order once, holding early ones within a
// window. A packet sent three transmissions before one that has been
// acknowledged is taken for lost and sent again at once; the rest wait for
// the resend time-out. A message larger than one payload is split into
// fragments, each its own reliable packet, and joined again on the far
// side. docs/rudp_packets.md gives the rules.
//
// The transport is serviced by Service (a periodic job of the kit
// scheduler once opened on the root transport, or the caller): resends,
// pings and time-outs happen there.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "kit/Core/CriticalSection.h"
#include "kit/Core/Time.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/RefusalTrace.h"
#include "kit/Plugins/RootTransport.h"
#include "kit/Plugins/Transport.h"

namespace Kit {

class RUDPServiceJob;
class RUDPTransport;

// Where the transport's datagrams go: the root transport, or a test's
// injection point.
class RUDPDatagramSink : public RootObject {
 public:
  virtual ~RUDPDatagramSink() = default;
  virtual bool SendPacket(uint8_t type, uint8_t sourcePort, uint8_t destinationPort, const PacketOut& packet) = 0;
};

// Counters of datagrams sent and received, since the last reset.
class RUDPStatistics {
 public:
  enum Counter : uint32_t { kBytesSent = 0, kBytesReceived = 1, kPacketsSent = 2, kPacketsReceived = 3 };
  enum Kind : uint32_t { kAverage = 2, kMinimum = 3, kMaximum = 4, kTotal = 5 };
  // One datagram of `bytes` sent or received.
  void CountSent(uint32_t bytes);
  void CountReceived(uint32_t bytes);
  // 0 for an unknown counter or kind.
  uint64_t Get(uint32_t counter, uint32_t kind) const;
  void Reset();

 private:
  struct Figure {
    uint64_t total = 0, count = 0;
    uint64_t minimum = 0, maximum = 0;
    void Add(uint64_t value);
  };
  Figure m_figures[4];
};

// The round-trip estimate of one end point and the resend time-out it
// gives (RFC 6298): the smoothed round trip and its variation; before the
// first measurement the estimate is the transport's setting.
class RoundTripEstimator {
 public:
  static constexpr uint32_t kMinTimeout = 20;
  static constexpr uint32_t kMaxTimeout = 2000;
  // The service period: a time-out is never finer.
  static constexpr uint32_t kGranularity = 10;
  explicit RoundTripEstimator(uint32_t initialMs);
  void AddSample(uint32_t ms);
  uint32_t GetMean() const { return m_srtt8 / 8; }
  uint32_t GetDeviation() const { return m_rttvar4 / 4; }
  bool IsMeasured() const { return m_measured; }
  // The time-out after `backoffs` expiries without a fresh acknowledgement:
  // mean + max(granularity, 4 deviations), doubled per backoff, within
  // [kMinTimeout, kMaxTimeout].
  uint32_t GetTimeout(uint32_t backoffs) const;

 private:
  uint32_t m_srtt8;    // the smoothed round trip, 8ths of a ms
  uint32_t m_rttvar4;  // its variation, 4ths of a ms
  bool m_measured = false;
};

class RUDPEndPoint : public EndPoint {
 public:
  RUDPEndPoint(RUDPTransport* transport, const StationURL& url, uint32_t address, uint16_t port, uint8_t streamPort);
  int GetState() const override;
  bool SetOption(uint32_t id, uint32_t value) override;
  bool GetOption(uint32_t id, uint32_t& value) const override;
  uint32_t GetRoundTripTime() const override;
  uint32_t GetRoundTripDeviation() const override;
  bool GetConnectionReply(Buffer& out) const override;

  struct Counters {
    uint32_t resent = 0;      // reliable packets sent again, for either reason below
    uint32_t fastResent = 0;  // sent again because later ones were acknowledged
    uint32_t timeouts = 0;    // resend time-outs
    uint32_t duplicates = 0;  // reliable packets received again (acknowledged, not delivered)
    uint32_t early = 0;       // held until the packets before them came
    uint32_t pings = 0;       // keep-alives sent
    uint32_t refused = 0;     // dropped: outside the window, bad fragments
    uint32_t heldBack = 0;    // not taken while messages wait for a handler
  };
  Counters GetCounters() const { return m_counters; }
  // When the last packet from the peer came.
  Time GetLastHeard() const { return m_lastHeard; }

 private:
  friend class RUDPTransport;
  struct Outgoing {
    RUDPPacketType type;
    uint8_t flags;
    uint16_t sequence;
    uint8_t fragment, fragmentCount;
    Buffer payload;
    uint32_t sends = 0;
    Time lastSent;
    uint64_t order = 0;  // of its last transmission on the connection
  };
  // A message that came before the end point had a handler.
  struct Parked {
    RUDPHeader header;
    Buffer message;
  };
  bool IsFrom(uint32_t address, uint16_t port, uint8_t streamPort) const {
    return m_address == address && m_port == port && m_streamPort == streamPort;
  }
  bool IsLive() const { return m_state != kNotConnected && m_state != kFaulty; }

  uint32_t m_address;
  uint16_t m_port;
  uint8_t m_streamPort;  // the peer's stream port
  RoundTripEstimator m_rtt;
  uint32_t m_faultTimeout;
  uint32_t m_keepAlive;
  uint16_t m_nextSend = 0;
  uint16_t m_nextReceive = 0;
  std::deque<Outgoing> m_inFlight;  // sent, not yet acknowledged
  std::deque<Outgoing> m_queued;    // waiting for room in the window
  std::map<uint16_t, PacketIn*> m_early;  // received ahead of m_nextReceive
  // The resend timer: started by a send into an empty window and by every
  // fresh acknowledgement; each expiry without one doubles the time-out.
  Time m_timerStart;
  uint32_t m_backoff = 0;
  uint64_t m_sendOrder = 0;
  // The message being joined from fragments.
  Buffer m_assembly{0};
  uint8_t m_assemblyCount = 0;
  uint8_t m_assemblyNext = 0;
  std::deque<Parked> m_parked;
  uint32_t m_parkedBytes = 0;
  Time m_lastHeard;
  Time m_lastSent;
  Time m_deadline;  // of a connection attempt; 0: none
  EndPointCallback m_callback = nullptr;
  uint64_t m_context = 0;
  bool m_faultSignalled = false;
  bool m_incoming = false;
  bool m_numberUsed = false;  // a connection has been made or tried under the number
  Counters m_counters;
  Buffer m_reply{0};  // the accepting side's reply data
};

class RUDPTransport : public Transport {
 public:
  // Options.
  static constexpr uint32_t kOptionResendLimit = 257;
  static constexpr uint32_t kOptionFaultTimeout = 259;
  static constexpr uint32_t kOptionKeepAlive = 260;
  static constexpr uint32_t kOptionRoundTrip = 262;  // the estimator's first estimate, ms
  static constexpr uint32_t kDefaultResendLimit = 10;
  static constexpr uint32_t kDefaultFaultTimeout = 10000;
  static constexpr uint32_t kDefaultKeepAlive = 1000;
  static constexpr uint32_t kDefaultRoundTrip = 100;
  // Reliable packets in flight per end point; the rest wait.
  static constexpr uint32_t kSendWindow = 32;
  // How far ahead of the next expected sequence a packet is held.
  static constexpr uint16_t kReceiveWindow = 128;
  // A packet sent this many transmissions before one that is acknowledged
  // is taken for lost (the link may swap neighbours, not more).
  static constexpr uint32_t kLossThreshold = 3;
  // The largest reliable message: 255 fragments of one payload.
  static constexpr uint32_t kMaxMessage = 255 * kRUDPMaxPayload;
  // The largest connection data a request carries (after its cookie), and
  // reply data a reply carries (after the acceptor's number).
  static constexpr uint32_t kMaxConnectionData = kRUDPMaxPayload - kRUDPCookieSize;
  static constexpr uint32_t kMaxReplyData = kRUDPMaxPayload - 4;
  // Messages kept for an end point without a handler; past this its
  // reliable data is not taken (the peer sends it again later).
  static constexpr uint32_t kMaxParkedBytes = 2 * kMaxMessage;
  static constexpr uint32_t kServicePeriodMs = 10;
  // A cookie is made for a time slot and taken in that slot and the next.
  static constexpr uint32_t kCookieSlotMs = 2000;
  // An ended connection is remembered this long: its peer's resent
  // disconnection is acknowledged, and its request is not taken again.
  static constexpr uint32_t kLingerMs = 10000;
  static constexpr uint32_t kMaxLingering = 256;
  // Round trips measured to this many peer addresses are kept: a new
  // connection to one starts from it instead of the setting.
  static constexpr uint32_t kMaxKnownRoundTrips = 64;
  // Connections that one address may hold open here (it opened them): a
  // source that opens them without end is refused past this.
  static constexpr uint32_t kMaxIncomingPerAddress = 16;

  // Why a received packet was dropped.
  enum Refusal : uint32_t {
    kRefusedMalformed = 0,   // a request or control packet not as the protocol has it
    kRefusedNoConnection,    // names no connection of this transport (or an ended one)
    kRefusedWrongSender,     // names a connection with another peer
    kRefusedStaleCookie,     // a request whose cookie is not, or no longer, ours
    kRefusedOutsideWindow,   // a sequence beyond the receive window
    kRefusedBadFragment,     // a fragment that disagrees with its message
    kRefusedBadAck,          // acknowledges what was never sent
    kRefusedUnexpected,      // a reply, challenge or data the connection's state does not expect
    kRefusedRejected,        // a connection request the handler refused
    kRefusedOverLimit,       // a connection request from an address that holds kMaxIncomingPerAddress
    kRefusalCount
  };
  static const char* GetRefusalName(uint32_t refusal);

  struct Counters {
    uint32_t received = 0;    // packets given to ProcessPacket
    uint32_t refused = 0;     // dropped, all reasons
    uint32_t accepted = 0;    // incoming connections accepted
    uint32_t rejected = 0;    // incoming connections refused
    uint32_t services = 0;    // Service runs
    uint32_t challenged = 0;  // requests answered with a cookie
    uint32_t resets = 0;      // packets of connections this side no longer has, answered with a disconnection
    uint32_t overLimit = 0;   // requests refused: their address holds kMaxIncomingPerAddress connections
    uint32_t refusedBy[kRefusalCount] = {};
  };

  explicit RUDPTransport(uint8_t streamType);
  ~RUDPTransport() override;

  // Registers as stream (type, streamPort) of the root transport, sending
  // from its UDP port udpPort, and services itself with a scheduler job
  // when there is a kit scheduler. False when the stream cannot be
  // registered or the transport is open.
  bool Open(RootTransport& root, uint16_t udpPort, uint8_t streamPort);
  // Sends through sink instead (serviced by the caller).
  bool Open(RUDPDatagramSink* sink, uint8_t streamPort);
  void Close();
  uint8_t GetStreamType() const { return m_streamType; }
  uint8_t GetStreamPort() const { return m_streamPort; }

  bool ProcessPacket(PacketIn* packet) override;
  void Service() override;
  const char* GetScheme() const override { return "rudp"; }
  EndPoint* CreateEndPoint(const StationURL& url) override;
  EndPoint* AcquireEndPointByConnectionID(uint32_t id) override;
  EndPoint* AcquireEndPoint(EndPoint* endPoint) override;
  EndPoint* FindEndPointByUserData(uint64_t data) override;
  EndPoint* FindEndPointByConnectionID(uint32_t id) override;
  void ReleaseEndPoint(EndPoint* endPoint) override;
  Result Terminate() override;
  Result SendBroadcast(const Buffer& data) override;
  Result SendTo(const StationURL& url, const Buffer& data) override;
  bool IsStreamTypeValid(uint32_t type) const override;
  Result SetOption(uint32_t id, uint32_t value) override;
  Result GetOption(uint32_t id, uint32_t& value) const override;
  uint32_t GetLocalURLCount() override;
  StationURL* GetLocalURL(uint32_t index) override;
  EndPoint* FindEndPointByFarStation(uint32_t handle) override;
  Result ConnectEndPoint(EndPoint* endPoint, const Buffer* data, const StationURL* url, EndPointCallback callback,
                         uint64_t context, uint32_t timeoutMs) override;
  Result DisconnectEndPoint(EndPoint* endPoint, EndPointCallback callback, uint64_t context) override;
  Result SendOnEndPoint(EndPoint* endPoint, const Buffer& message, uint32_t options) override;

  // A station started again at the address of an earlier instance: the
  // live connection with the peer stream that url names ends as a fault
  // (its handler is told) unless it is the connection of farStation or of
  // no known station. Answers the far station of the connection ended, or 0.
  uint32_t EndConnectionOfOtherStation(const StationURL& url, uint32_t farStation);
  // A connection that ended without its station's leave counts as faulty
  // from now on; its handler is not told again. False for an end point not
  // of this transport.
  bool MarkFaulty(EndPoint* endPoint);

  const RUDPStatistics& GetStatistics() const { return m_statistics; }
  void ResetStatistics();
  uint64_t GetStatistic(uint32_t counter, uint32_t kind);
  Counters GetCounters();
  uint32_t GetEndPointCount();

 private:
  friend class RUDPEndPoint;  // reads its reply data under the lock
  class RootSink;
  // The sender of a received packet.
  struct Peer {
    uint32_t address;
    uint16_t port;
    uint8_t streamPort;
  };
  // A connection that ended, for a while.
  struct Lingering {
    uint32_t number, peerNumber;
    Peer peer;
    Time until;
  };
  struct KnownRoundTrip {
    uint32_t address;
    RoundTripEstimator estimate;
  };

  RUDPEndPoint* Owned(EndPoint* endPoint);
  RUDPEndPoint* FindLive(const Peer& peer);
  RUDPEndPoint* FindByNumber(uint32_t number);
  uint32_t NewConnectionNumber();
  RUDPEndPoint* NewEndPoint(const StationURL& url, const Peer& peer);
  void Refuse(Refusal refusal, const Peer& from, const char* why);

  // Sending.
  bool SendPacket(const Peer& to, PacketOut& packet);
  bool Emit(RUDPEndPoint& ep, RUDPPacketType type, uint8_t flags, uint16_t sequence, uint8_t fragment,
            uint8_t count, const uint8_t* payload, uint32_t size);
  bool EmitOutgoing(RUDPEndPoint& ep, RUDPEndPoint::Outgoing& out, const Time& now);
  void EmitAck(RUDPEndPoint& ep, uint16_t sequence);
  void SendControl(const Peer& to, RUDPPacketType type, uint32_t connection, const uint8_t* payload, uint32_t size);
  void QueueReliable(RUDPEndPoint& ep, RUDPPacketType type, uint8_t flags, uint8_t fragment, uint8_t count,
                     const uint8_t* payload, uint32_t size);
  void PumpQueue(RUDPEndPoint& ep);
  // Sends a packet again; false when it reached the resend limit, which
  // ended the connection.
  bool Resend(RUDPEndPoint& ep, RUDPEndPoint::Outgoing& out, const Time& now, bool fast);
  void GiveUp(RUDPEndPoint& ep, const RUDPEndPoint::Outgoing& out);

  // Receiving.
  void OnConnectRequest(PacketIn* packet, const Peer& from);
  void Accept(PacketIn* packet, const Peer& from);
  void OnConnectionPacket(PacketIn* packet, const Peer& from);
  void OnChallenge(RUDPEndPoint& ep, PacketIn* packet, const Peer& from);
  bool TakeReply(RUDPEndPoint& ep, PacketIn* packet, const Peer& from);
  void OnUnreliable(RUDPEndPoint& ep, PacketIn* packet, const Peer& from);
  void OnAck(RUDPEndPoint& ep, const RUDPHeader& header, const Peer& from);
  void OnReliable(RUDPEndPoint& ep, PacketIn* packet, const Peer& from);
  void Deliver(RUDPEndPoint& ep, PacketIn* packet, const Peer& from);
  void DeliverData(RUDPEndPoint& ep, PacketIn* packet, const Peer& from);
  void Deliver(RUDPEndPoint& ep, const RUDPHeader& header, const uint8_t* data, uint32_t size);
  void FlushParked(RUDPEndPoint& ep);

  // Cookies and ended connections.
  void MakeCookie(uint64_t slot, const Peer& peer, uint32_t number, uint8_t* out) const;
  bool IsCookieGood(const uint8_t* cookie, const Peer& peer, uint32_t number, const Time& now) const;
  void Linger(const RUDPEndPoint& ep, const Time& now);
  void RememberRoundTrip(const RUDPEndPoint& ep);
  const Lingering* FindLingering(uint32_t number, const Peer& peer, const Time& now);
  const Lingering* FindLingeringRequest(uint32_t peerNumber, const Peer& peer, const Time& now);

  void ServiceEndPoint(RUDPEndPoint& ep, const Time& now);
  // The end of a connection: the new state, queues emptied, the callback
  // told, and the handler told with code (0: not told).
  void EndConnection(RUDPEndPoint& ep, int state, const Result& result, uint32_t code);
  void Complete(RUDPEndPoint& ep, const Result& result);
  void Reap();

  const uint8_t m_streamType;
  uint8_t m_streamPort = 0;
  RootTransport* m_root = nullptr;
  RUDPDatagramSink* m_sink = nullptr;
  RootSink* m_rootSink = nullptr;
  RUDPServiceJob* m_job = nullptr;
  mutable CriticalSection m_lock;
  std::vector<RUDPEndPoint*> m_endPoints;  // each holds one reference of the transport's
  std::deque<Lingering> m_lingering;       // oldest first
  std::deque<KnownRoundTrip> m_roundTrips;  // oldest first
  uint8_t m_cookieKey[32];
  uint32_t m_resendLimit = kDefaultResendLimit;
  uint32_t m_faultTimeout = kDefaultFaultTimeout;
  uint32_t m_keepAlive = kDefaultKeepAlive;
  uint32_t m_roundTrip = kDefaultRoundTrip;
  RUDPStatistics m_statistics;
  Counters m_counters;
  RefusalTrace m_trace;
};

}  // namespace Kit
