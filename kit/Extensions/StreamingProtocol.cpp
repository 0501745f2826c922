#include "kit/Extensions/StreamingProtocol.h"

#include <cstring>

namespace Kit {

StreamingProtocol::StreamingProtocol(Codec* codec, uint32_t prebufferMs) : m_codec(codec), m_prebufferMs(prebufferMs) {
  if (m_codec == nullptr) return;
  m_encoder = m_codec->CreateEncoder();
  m_decoder = m_codec->CreateDecoder();
}

StreamingProtocol::~StreamingProtocol() {
  Flush();
  if (m_codec == nullptr) return;
  if (m_encoder != nullptr) m_codec->DestroyEncoder(m_encoder);
  if (m_decoder != nullptr) m_codec->DestroyDecoder(m_decoder);
}

uint32_t StreamingProtocol::GetSamplesPerPacket() const {
  return m_codec == nullptr ? 0 : m_codec->GetSamplesPerPacket();
}

uint32_t StreamingProtocol::GetPacketSize() const {
  return kHeaderSize + (m_codec == nullptr ? 0 : m_codec->GetBytesPerPacket());
}

void StreamingProtocol::Start(uint8_t source) {
  Flush();
  m_source = source;
  m_sendSequence = 0;
  m_lastCount = -1;
  m_position = 0;
  m_start = Time::GetTime() + m_prebufferMs;
  m_nextPlayback = m_start;
}

bool StreamingProtocol::EncodePacket(const int16_t* samples, Buffer& out) {
  if (m_codec == nullptr || m_encoder == nullptr || samples == nullptr) return false;
  const uint32_t bytes = m_codec->GetBytesPerPacket();
  const uint32_t at = out.GetSize();
  if (!out.SetSize(at + kHeaderSize + bytes)) return false;
  uint8_t* packet = out.GetData() + at;
  packet[0] = m_source;
  packet[1] = m_sendSequence++;
  m_codec->Encode(m_encoder, samples, packet + kHeaderSize);
  return true;
}

int32_t StreamingProtocol::GetPacket(int16_t* samples) {
  if (m_codec == nullptr || samples == nullptr) return kNotYet;
  if (Time::GetTime() < m_nextPlayback) return kNotYet;
  const uint32_t count = m_codec->GetSamplesPerPacket();
  Slot& slot = m_table[m_position % kTableSize];
  // A slot may hold a packet a whole table ahead: only this position's plays.
  if (slot.packet != nullptr && slot.count == m_position && m_decoder != nullptr) {
    m_codec->Decode(m_decoder, slot.packet->GetData(), samples);
  } else {
    std::memset(samples, 0, count * sizeof(int16_t));
  }
  if (slot.count == m_position) FreeSlot(slot);
  ++m_position;
  const uint32_t rate = m_codec->GetFormat().samplingRate;
  const int64_t elapsed = rate == 0 ? 0 : m_position * static_cast<int64_t>(count) * 1000 / rate;
  m_nextPlayback = m_start + elapsed;
  return kPacketWritten;
}

void StreamingProtocol::FreeSlot(Slot& slot) {
  delete slot.packet;
  slot.packet = nullptr;
  slot.count = -1;
}

void StreamingProtocol::Flush() {
  for (Slot& slot : m_table) FreeSlot(slot);
}

int64_t StreamingProtocol::ExtendSequence(uint8_t sequence) const {
  const uint32_t step = static_cast<uint8_t>(sequence - static_cast<uint8_t>(m_lastCount));
  return m_lastCount + (step <= 128 ? static_cast<int64_t>(step) : static_cast<int64_t>(step) - 256);
}

bool StreamingProtocol::ReceivePacket(const Buffer& packet) {
  if (m_codec == nullptr) return false;
  // Packets come from the network: a short one or another talker's is dropped.
  const uint32_t bytes = m_codec->GetBytesPerPacket();
  if (packet.GetSize() < kHeaderSize + bytes || packet.GetData()[0] != m_source) return false;
  const int64_t count = ExtendSequence(packet.GetData()[1]);
  if (count < m_position) return false;
  if (count > m_lastCount) m_lastCount = count;
  auto* copy = new Buffer(bytes == 0 ? 1 : bytes);
  if (copy == nullptr || !copy->Write(packet.GetData() + kHeaderSize, bytes, 0)) {
    delete copy;
    return false;
  }
  Slot& slot = m_table[count % kTableSize];
  FreeSlot(slot);  // a reused slot gives up its old packet
  slot.packet = copy;
  slot.count = count;
  return true;
}

}  // namespace Kit
