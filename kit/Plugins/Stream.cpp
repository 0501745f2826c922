#include "kit/Plugins/Stream.h"

namespace Kit {

PacketIn::PacketIn(const RUDPHeader& header, const uint8_t* payload, uint32_t size, uint32_t address, uint16_t port)
    : m_header(header), m_payload(size == 0 ? 1 : size), m_address(address), m_port(port) {
  if (size != 0) m_payload.Write(payload, size);
}

}  // namespace Kit
