// The root transport: the process's streams (at most 16) and the routing of
// received datagrams to them by destination stream byte. Every datagram is
// checked (kit/Plugins/RUDPHeader.h) before it is routed; one that fails, or
// that no stream is registered for, is dropped with a report and counted.
// Delivery runs under the transport's lock, so a stream unregistered
// meanwhile (by another thread) is never called afterwards.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kit/Core/CriticalSection.h"
#include "kit/Plugins/RUDPHeader.h"
#include "kit/Plugins/Stream.h"

namespace Kit {

class RootTransport : public RootObject {
 public:
  static constexpr int kMaxStreams = 16;

  struct Counters {
    uint32_t received = 0;   // datagrams given to Route
    uint32_t refused = 0;    // failed the datagram check
    uint32_t unrouted = 0;   // no stream for the destination byte
    uint32_t delivered = 0;  // handed to a stream
    uint32_t returned = 0;   // the stream answered false; released here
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

  Counters GetCounters();

 private:
  struct Entry {
    Stream* stream = nullptr;
    uint8_t streamByte = 0;
  };
  Entry* Find(uint8_t streamByte);

  const ChecksumSeeds& m_seeds;
  CriticalSection m_lock;
  Entry m_streams[kMaxStreams];
  Counters m_counters;
};

}  // namespace Kit
