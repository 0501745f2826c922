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

class Stream : public RootObject {
 public:
  virtual ~Stream() = default;
  // True when the stream consumed the packet and released it; on false the
  // transport releases it.
  virtual bool ProcessPacket(PacketIn* packet) = 0;
};

}  // namespace Kit
