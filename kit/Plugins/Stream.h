// Streams of the root transport and the packets they receive. A stream is
// registered for one stream byte, (type << 4) | port; the root transport
// hands it every checked datagram addressed to that byte.
#pragma once
#include <cstdint>

#include "kit/Core/Buffer.h"
#include "kit/Plugins/RUDPHeader.h"

namespace Kit {

// A received packet: the checked header, the payload and the sender's
// IPv4 address and UDP port (host order).
class PacketIn : public RootObject {
 public:
  PacketIn(const RUDPHeader& header, const uint8_t* payload, uint32_t size, uint32_t address, uint16_t port);
  virtual ~PacketIn() = default;
  // Packets are released through here, by whoever consumed them.
  virtual void Release() { delete this; }

  const RUDPHeader& GetHeader() const { return m_header; }
  const Buffer& GetPayload() const { return m_payload; }
  uint32_t GetSourceAddress() const { return m_address; }
  uint16_t GetSourcePort() const { return m_port; }

 private:
  RUDPHeader m_header;
  Buffer m_payload;
  uint32_t m_address;
  uint16_t m_port;
};

// An outgoing packet: its type, flags and payload, the header fields a
// connection fills (sequence, acknowledgement, fragment), and the IPv4
// address and UDP port it goes to (host order).
class PacketOut : public RootObject {
 public:
  PacketOut(RUDPPacketType type, uint8_t flags, const uint8_t* payload, uint32_t size);
  virtual ~PacketOut() = default;
  virtual void Release() { delete this; }

  void SetDestination(uint32_t address, uint16_t port) {
    m_address = address;
    m_port = port;
  }
  uint32_t GetDestinationAddress() const { return m_address; }
  uint16_t GetDestinationPort() const { return m_port; }
  RUDPHeader& GetHeader() { return m_header; }
  const RUDPHeader& GetHeader() const { return m_header; }
  const Buffer& GetPayload() const { return m_payload; }

  // The datagram from source to destination stream byte, sealed with the
  // seed, into out (replacing what it held). False, out empty, when the
  // payload does not fit one datagram.
  bool WriteDatagram(uint8_t source, uint8_t destination, uint8_t seed, Buffer& out) const;

 private:
  RUDPHeader m_header;
  Buffer m_payload;
  uint32_t m_address = 0;
  uint16_t m_port = 0;
};

class Stream : public RootObject {
 public:
  virtual ~Stream() = default;
  // True when the stream consumed the packet and released it; on false the
  // transport releases it.
  virtual bool ProcessPacket(PacketIn* packet) = 0;
};

}  // namespace Kit
