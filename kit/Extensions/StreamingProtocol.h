// The codec session of one voice stream. The sending side codes packets of
// samples into [u8 source, u8 sequence, codec bytes]; the receiving side
// keeps up to 100 packets in a table by their running sequence count and
// plays them back at the codec's pace after a prebuffer delay, giving
// silence for a packet that did not come.
#pragma once
#include <cstdint>

#include "kit/Core/Buffer.h"
#include "kit/Core/MemoryManager.h"
#include "kit/Core/Time.h"
#include "kit/Extensions/Codec.h"

namespace Kit {

class StreamingProtocol : public RootObject {
 public:
  static constexpr uint32_t kTableSize = 100;
  static constexpr uint32_t kHeaderSize = 2;
  // GetPacket's answers.
  static constexpr int32_t kNotYet = 0;
  static constexpr int32_t kPacketWritten = 2;

  // The codec must outlive the protocol.
  StreamingProtocol(Codec* codec, uint32_t prebufferMs);
  StreamingProtocol(const StreamingProtocol&) = delete;
  StreamingProtocol& operator=(const StreamingProtocol&) = delete;
  virtual ~StreamingProtocol();

  // Restarts both sequence counts and the playback clock (now + prebuffer)
  // for the stream of this source byte.
  virtual void Start(uint8_t source);
  // Appends one packet coded from GetSamplesPerPacket samples.
  virtual bool EncodePacket(const int16_t* samples, Buffer& out);
  // kNotYet before the next playback time; otherwise writes one packet of
  // samples (decoded, or silence) and answers kPacketWritten.
  virtual int32_t GetPacket(int16_t* samples);
  // Frees every buffered packet.
  virtual void Flush();
  // Keeps a received packet for playback. False for a packet that is too
  // short, from another source, or older than the playback position.
  virtual bool ReceivePacket(const Buffer& packet);
  virtual uint32_t GetPacketSize() const;
  // The playback delay of the next Start.
  void SetPrebufferTime(uint32_t ms) { m_prebufferMs = ms; }

  uint32_t GetSamplesPerPacket() const;
  int64_t GetPlaybackPosition() const { return m_position; }
  // The running count a received sequence byte extends to (a jump of more
  // than 128 back or forth is taken as a wrap).
  int64_t ExtendSequence(uint8_t sequence) const;

 private:
  struct Slot {
    Buffer* packet = nullptr;  // the codec bytes
    int64_t count = -1;
  };
  void FreeSlot(Slot& slot);

  Codec* m_codec;
  uint32_t m_prebufferMs;
  void* m_encoder = nullptr;
  void* m_decoder = nullptr;
  uint8_t m_source = 0;
  uint8_t m_sendSequence = 0;
  int64_t m_lastCount = -1;  // the highest count received
  int64_t m_position = 0;    // the next count to play
  Time m_start;
  Time m_nextPlayback;
  Slot m_table[kTableSize];
};

}  // namespace Kit
