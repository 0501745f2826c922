#include "kit/Plugins/Stream.h"

#include <cstring>

namespace Kit {

PacketIn::PacketIn(const RUDPHeader& header, const uint8_t* payload, uint32_t size, uint32_t address, uint16_t port)
    : m_header(header), m_payload(size == 0 ? 1 : size), m_address(address), m_port(port) {
  if (size != 0) m_payload.Write(payload, size);
}

PacketOut::PacketOut(RUDPPacketType type, uint8_t flags, const uint8_t* payload, uint32_t size)
    : m_payload(size == 0 ? 1 : size) {
  m_header.type = type;
  m_header.flags = flags & kRUDPFlagMask;
  if (size != 0) m_payload.Write(payload, size);
}

bool PacketOut::WriteDatagram(uint8_t source, uint8_t destination, uint8_t seed, Buffer& out) const {
  out.Clear();
  const size_t headerSize = m_header.Size();
  if (m_payload.GetSize() > kRUDPMaxDatagram - headerSize) return false;
  RUDPHeader header = m_header;
  header.source = source;
  header.destination = destination;
  if (!out.SetSize(static_cast<uint32_t>(headerSize + m_payload.GetSize()))) return false;
  header.Write(out.GetData());
  if (m_payload.GetSize() != 0) {
    std::memcpy(out.GetData() + headerSize, m_payload.GetData(), m_payload.GetSize());
  }
  SealRUDPDatagram(seed, out.GetData(), out.GetSize());
  return true;
}

}  // namespace Kit
