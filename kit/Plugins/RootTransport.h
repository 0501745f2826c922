// The root transport: the process's UDP ports, its streams (at most 16)
// and the routing of received datagrams to them by destination stream byte.
// Every datagram is checked (kit/Plugins/RUDPHeader.h) before it is routed;
// one that fails, or that no stream is registered for, is dropped and
// counted, with a report at most once a second for each sender. Delivery runs under the transport's lock, so a stream
// unregistered meanwhile (by another thread) is never called afterwards.
//
// Ports are sockets of the platform's datagram link (kit/Core/DatagramLink.h:
// the network module's link on the console, POSIX sockets on a host). What
// arrives on them is received either by the "Transport Thread" (use-threads
// on, the default) or by a periodic job of the kit scheduler, so that
// packets arrive inside the scheduler's dispatch (use-threads off).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/Core/CriticalSection.h"
#include "kit/Core/Thread.h"
#include "kit/Plugins/RUDPHeader.h"
#include "kit/Plugins/RefusalTrace.h"
#include "kit/Plugins/StationURL.h"
#include "kit/Plugins/Stream.h"

namespace Kit {

class RootTransportReceiveJob;

class RootTransport : public RootObject {
 public:
  static constexpr int kMaxStreams = 16;
  // The transport thread's priority.
  static constexpr int kThreadPriority = 1;
  // How long the transport thread sleeps when nothing came, and the receive
  // job's period, in ms.
  static constexpr uint32_t kIdleMs = 1;
  static constexpr uint32_t kReceivePeriodMs = 5;
  // StartListen(0) tries this many ports upward from the kit port.
  static constexpr int kPortCandidates = 64;
  // The flag every URL of the local list carries: a port this process
  // listens on.
  static constexpr uint32_t kURLFlagListening = 2;

  struct Counters {
    uint32_t received = 0;   // datagrams given to Route
    uint32_t refused = 0;    // failed the datagram check
    uint32_t unrouted = 0;   // no stream for the destination byte
    uint32_t delivered = 0;  // handed to a stream
    uint32_t returned = 0;   // the stream answered false; released here
    uint32_t sent = 0;       // datagrams handed to the link
    uint32_t unsent = 0;     // Send refused: no such port, too large, or the link refused
  };

  // The seeds are the network object's; the transport reads them.
  explicit RootTransport(const ChecksumSeeds& seeds);
  virtual ~RootTransport();

  // Routes datagrams for (type << 4) | port to the stream. False, with the
  // kit's error report, when 16 streams are registered, or when the byte
  // already has a stream.
  bool RegisterStream(Stream* stream, uint8_t type, uint8_t port);
  void UnregisterStream(uint8_t type, uint8_t port);
  Stream* FindStream(uint8_t streamByte);

  // The datagram of a packet sent on one stream type from a source to a
  // destination stream port, sealed with that type's seed. False when the
  // packet does not fit one datagram.
  bool PrepareDatagram(uint8_t type, uint8_t sourcePort, uint8_t destinationPort, const PacketOut& packet,
                       Buffer& out) const;

  // Checks one received datagram and hands it to its stream.
  bool Route(const uint8_t* datagram, size_t size, uint32_t address, uint16_t port);

  // Whether ports opened from now on are served by the transport thread
  // (true, the default) or by the scheduler's receive job. Set before the
  // first port opens.
  static void UseThreads(bool on);
  static bool GetUseThreads();

  // Opens UDP `port` on the station's address; port 0 picks a free one.
  // The port really bound goes to *chosen. False, with the kit's error
  // report, when the port cannot be bound (another process holds it), when
  // no candidate is free, or when use-threads is off and there is no kit
  // scheduler to receive on. A port already open answers true.
  bool StartListen(uint16_t port, uint16_t* chosen = nullptr);
  // Closes the port and drops its URL; the last one stops the receiving.
  void StopListen(uint16_t port);
  bool IsListening(uint16_t port);
  // Sends packet from local `port` to its destination, from stream byte
  // (type << 4) | sourcePort to (type << 4) | destinationPort. The caller
  // keeps the packet. False when the port is not open, the packet does not
  // fit one datagram or the link refuses it.
  bool Send(uint16_t port, uint8_t type, uint8_t sourcePort, uint8_t destinationPort, const PacketOut& packet);
  // The largest payload one packet of a connection carries.
  static uint32_t GetMaxMessageSize() { return kRUDPMaxPayload; }

  // The station URLs of the open ports, the newest first; read under the
  // transport's lock. False for an index beyond the list.
  uint32_t GetLocalURLCount();
  bool GetLocalURL(uint32_t index, StationURL& out);
  // Puts url at the front of that list unless it is first already (the
  // public URL a back end gave this station); true when it was added.
  bool PutLocalURLFirst(const StationURL& url);

  // Whether the transport thread runs.
  bool HasTransportThread();
  // Receives and routes whatever the link holds now (until *stop, when
  // given): the datagrams routed.
  uint32_t ServiceReceive(const volatile bool* stop = nullptr);

  Counters GetCounters();

 private:
  struct Port {
    uint16_t port = 0;
    int socket = 0;
  };
  // Binds one port: the socket (> 0) or a negative code.
  int OpenSocket(uint16_t port);
  // The transport thread and its own stop flag: a thread told to stop from
  // inside its own delivery ends by itself, while a new one may start.
  struct TransportThread {
    explicit TransportThread(RootTransport* t) : transport(t) {}
    Thread thread{"Transport Thread"};
    RootTransport* transport;
    volatile bool stop = false;
  };
  bool StartReceiving();
  void StopReceiving();
  // Deletes a thread that was told to stop from inside itself, once it has
  // ended (not from that thread).
  void ReapRetired();
  static void ThreadBody(void* self);

  struct Entry {
    Stream* stream = nullptr;
    uint8_t streamByte = 0;
  };
  Entry* Find(uint8_t streamByte);

  const ChecksumSeeds& m_seeds;
  // Routing: the stream table and delivery.
  CriticalSection m_lock;
  Entry m_streams[kMaxStreams];
  Counters m_counters;
  RefusalTrace m_trace;  // what was dropped, without flooding the log
  std::atomic<uint32_t> m_sent{0}, m_unsent{0};
  // The ports and their URLs. Lock order: m_lock (a stream may send while
  // it is given a packet), m_portsLock, m_linkLock; receiving takes
  // m_linkLock alone and routes after leaving it.
  CriticalSection m_portsLock;
  std::vector<Port> m_ports;
  std::vector<StationURL> m_urls;  // newest first
  // The network module's link, one caller at a time.
  CriticalSection m_linkLock;
  // Receiving: the thread or the job, whichever use-threads chose.
  TransportThread* m_thread = nullptr;
  TransportThread* m_retired = nullptr;
  RootTransportReceiveJob* m_job = nullptr;

  static bool s_useThreads;
};

}  // namespace Kit
