#include "kit/Plugins/RootTransport.h"

#include "kit/Core/Log.h"

namespace Kit {

RootTransport::RootTransport(const ChecksumSeeds& seeds) : m_seeds(seeds) {}

RootTransport::~RootTransport() = default;

RootTransport::Entry* RootTransport::Find(uint8_t streamByte) {
  for (Entry& e : m_streams) {
    if (e.stream != nullptr && e.streamByte == streamByte) return &e;
  }
  return nullptr;
}

bool RootTransport::RegisterStream(Stream* stream, uint8_t type, uint8_t port) {
  if (stream == nullptr) return false;
  const uint8_t streamByte = StreamByte(type, port);
  ScopedCS lock(m_lock);
  if (Find(streamByte) != nullptr) {
    EventLog::Log(EventLog::kError, "Stream %d:%d is already registered", type, port);
    return false;
  }
  for (Entry& e : m_streams) {
    if (e.stream == nullptr) {
      e.stream = stream;
      e.streamByte = streamByte;
      return true;
    }
  }
  EventLog::Log(EventLog::kError,
                "There are no more streams available.  The limit of 16 streams per process has been reached");
  return false;
}

void RootTransport::UnregisterStream(uint8_t type, uint8_t port) {
  ScopedCS lock(m_lock);
  if (Entry* e = Find(StreamByte(type, port))) e->stream = nullptr;
}

Stream* RootTransport::FindStream(uint8_t streamByte) {
  ScopedCS lock(m_lock);
  Entry* e = Find(streamByte);
  return e != nullptr ? e->stream : nullptr;
}

bool RootTransport::PrepareDatagram(uint8_t type, uint8_t sourcePort, uint8_t destinationPort,
                                    const PacketOut& packet, Buffer& out) const {
  return packet.WriteDatagram(StreamByte(type, sourcePort), StreamByte(type, destinationPort), m_seeds.Get(type), out);
}

bool RootTransport::Route(const uint8_t* datagram, size_t size, uint32_t address, uint16_t port) {
  ScopedCS lock(m_lock);
  ++m_counters.received;
  RUDPHeader header;
  const RUDPCheck check = CheckRUDPDatagram(datagram, size, m_seeds, header);
  if (check != RUDPCheck::kGood) {
    ++m_counters.refused;
    EventLog::Log(EventLog::kWarning, "Dropped a datagram of %u bytes from port %u: %s", static_cast<unsigned>(size),
                  port, RUDPCheckText(check));
    return false;
  }
  Entry* e = Find(header.destination);
  if (e == nullptr) {
    ++m_counters.unrouted;
    EventLog::Log(EventLog::kNotice, "Dropped a datagram for stream byte 0x%02X: no stream", header.destination);
    return false;
  }
  auto* packet = new PacketIn(header, datagram + kRUDPHeaderSize, static_cast<uint32_t>(size - kRUDPHeaderSize),
                              address, port);
  ++m_counters.delivered;
  if (!e->stream->ProcessPacket(packet)) {
    ++m_counters.returned;
    packet->Release();
  }
  return true;
}

RootTransport::Counters RootTransport::GetCounters() {
  ScopedCS lock(m_lock);
  return m_counters;
}

}  // namespace Kit
