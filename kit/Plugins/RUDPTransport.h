// The RUDP transport: connections over one RUDP stream type of the root
// transport, with reliable, ordered and fragmented delivery, resends with a
// round-trip estimate, keep-alive pings and fault time-outs.
//
// Reliable packets (connection request and reply, reliable data,
// disconnection) carry a sequence; the receiver acknowledges every one it
// gets, duplicates included, and hands them on in sequence order once,
// holding early ones within a window. A message larger than one payload is
// split into fragments, each its own reliable packet, and joined again on
// the far side. docs/rudp_packets.md gives the rules.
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

// The round-trip estimate of one end point (smoothed mean and deviation,
// in ms) and the resend time-out it gives.
class RoundTripEstimator {
 public:
  static constexpr uint32_t kMinTimeout = 20;
  static constexpr uint32_t kMaxTimeout = 2000;
  explicit RoundTripEstimator(uint32_t initialMs);
  void AddSample(uint32_t ms);
  uint32_t GetMean() const { return m_mean; }
  uint32_t GetDeviation() const { return m_deviation; }
  // The time to wait before sending a packet again after `sends` sends.
  uint32_t GetTimeout(uint32_t sends) const;

 private:
  uint32_t m_mean;
  uint32_t m_deviation;
};

class RUDPEndPoint : public EndPoint {
 public:
  RUDPEndPoint(RUDPTransport* transport, const StationURL& url, uint32_t address, uint16_t port, uint8_t streamPort);
  int GetState() const override;
  bool SetOption(uint32_t id, uint32_t value) override;
  bool GetOption(uint32_t id, uint32_t& value) const override;
  uint32_t GetRoundTripTime() const override;
  uint32_t GetRoundTripDeviation() const override;

  struct Counters {
    uint32_t resent = 0;      // reliable packets sent again
    uint32_t duplicates = 0;  // reliable packets received again (acknowledged, not delivered)
    uint32_t early = 0;       // held until the packets before them came
    uint32_t pings = 0;       // keep-alives sent
    uint32_t refused = 0;     // dropped: outside the window, bad fragments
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
  };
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
  std::map<uint16_t, PacketIn*> m_early;  // by sequence distance from m_nextReceive
  // The message being joined from fragments.
  Buffer m_assembly{0};
  uint8_t m_assemblyCount = 0;
  uint8_t m_assemblyNext = 0;
  bool m_marked = false;
  Time m_lastHeard;
  Time m_lastSent;
  Time m_deadline;  // of a connection attempt; 0: none
  EndPointCallback m_callback = nullptr;
  uint64_t m_context = 0;
  bool m_faultSignalled = false;
  bool m_incoming = false;
  Counters m_counters;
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
  // The largest reliable message: 255 fragments of one payload.
  static constexpr uint32_t kMaxMessage = 255 * kRUDPMaxPayload;
  // The largest connection data a request or reply carries.
  static constexpr uint32_t kMaxConnectionData = kRUDPMaxPayload;
  static constexpr uint32_t kServicePeriodMs = 10;

  struct Counters {
    uint32_t received = 0;   // packets given to ProcessPacket
    uint32_t refused = 0;    // dropped with a report
    uint32_t accepted = 0;   // incoming connections accepted
    uint32_t rejected = 0;   // incoming connections refused
    uint32_t services = 0;   // Service runs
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

  const RUDPStatistics& GetStatistics() const { return m_statistics; }
  void ResetStatistics();
  uint64_t GetStatistic(uint32_t counter, uint32_t kind);
  Counters GetCounters();
  uint32_t GetEndPointCount();

 private:
  class RootSink;
  RUDPEndPoint* Find(uint32_t address, uint16_t port, uint8_t streamPort);
  RUDPEndPoint* Owned(EndPoint* endPoint);
  void Refuse(const char* why);
  bool Emit(RUDPEndPoint& ep, RUDPPacketType type, uint8_t flags, uint16_t sequence, uint8_t fragment,
            uint8_t count, const uint8_t* payload, uint32_t size);
  void EmitAck(RUDPEndPoint& ep, uint16_t sequence);
  void QueueReliable(RUDPEndPoint& ep, RUDPPacketType type, uint8_t flags, uint8_t fragment, uint8_t count,
                     const uint8_t* payload, uint32_t size);
  void PumpQueue(RUDPEndPoint& ep);
  void OnAck(RUDPEndPoint& ep, uint16_t sequence);
  void OnReliable(RUDPEndPoint& ep, PacketIn* packet);
  void Deliver(RUDPEndPoint& ep, PacketIn* packet);
  void DeliverData(RUDPEndPoint& ep, PacketIn* packet);
  void Deliver(RUDPEndPoint& ep, const RUDPHeader& header, const uint8_t* data, uint32_t size);
  void OnConnectRequest(PacketIn* packet);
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
  uint32_t m_nextConnectionID = 1;
  uint32_t m_resendLimit = kDefaultResendLimit;
  uint32_t m_faultTimeout = kDefaultFaultTimeout;
  uint32_t m_keepAlive = kDefaultKeepAlive;
  uint32_t m_roundTrip = kDefaultRoundTrip;
  RUDPStatistics m_statistics;
  Counters m_counters;
};

}  // namespace Kit
