// The MPEG library's program-stream demultiplexer: splits a program stream
// (packs, a system header, PES packets) into its video elementary stream and
// one PCM audio stream, handing each packet's payload to a callback.
//
// Movie audio travels in private stream 1 (0xBD): the first payload byte of
// each packet is the audio channel, the rest is the channel's data. Video is
// stream 0xE0. Only MPEG-2 packs and PES headers are read; anything else in a
// packet's place (no start code, an unknown code, an MPEG-1 packet, a length
// that runs past the packet) is an error that stops the stream.
#pragma once
#include <cstdint>

namespace console::ipu {

inline constexpr uint8_t kVideoStreamId = 0xE0;
inline constexpr uint8_t kPrivateStream1 = 0xBD;
inline constexpr uint8_t kPaddingStream = 0xBE;
inline constexpr uint8_t kPackCode = 0xBA;
inline constexpr uint8_t kSystemHeaderCode = 0xBB;
inline constexpr uint8_t kProgramEndCode = 0xB9;
// The longest packet: a 16-bit length after a 6-byte prefix.
inline constexpr uint32_t kMaxPacketBytes = 6 + 0xFFFF;

struct DemuxCallbacks {
  // Each gets one packet's payload; false refuses it (the demultiplexer then
  // stops before that packet, which stays unconsumed).
  bool (*video)(void* context, const uint8_t* data, uint32_t size) = nullptr;
  bool (*audio)(void* context, const uint8_t* data, uint32_t size) = nullptr;
  void* context = nullptr;
};

enum class DemuxStatus : uint8_t {
  NeedData,  // everything whole has been taken; the rest needs more bytes
  Refused,   // a callback refused a packet
  End,       // the program end code
  Error,     // malformed stream (see Error())
};

class ProgramStreamDemuxer {
 public:
  ProgramStreamDemuxer() = default;
  ProgramStreamDemuxer(const DemuxCallbacks& callbacks, uint8_t audioChannel);

  // Takes whole packs and packets from data; *consumed gets the bytes taken.
  // A packet cut off at the end is left for the next call with more bytes.
  DemuxStatus Feed(const uint8_t* data, uint32_t size, uint32_t* consumed);

  // The last error's text (empty when none).
  const char* Error() const { return error_; }
  // Stream bytes taken so far (where an error lies).
  uint64_t Offset() const { return offset_; }

 private:
  DemuxStatus Fail(const char* fmt, ...);
  // One item at data (size bytes available): its whole length in *length, 0
  // when more bytes are needed.
  DemuxStatus Measure(const uint8_t* data, uint32_t size, uint32_t* length);
  DemuxStatus Deliver(const uint8_t* packet, uint32_t length);

  DemuxCallbacks callbacks_;
  uint8_t audioChannel_ = 0;
  uint64_t offset_ = 0;
  char error_[128] = {};
};

}  // namespace console::ipu
