#include "console/ipu/ProgramStream.h"

#include <cstdarg>
#include <cstdio>

namespace console::ipu {
namespace {

uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

}  // namespace

ProgramStreamDemuxer::ProgramStreamDemuxer(const DemuxCallbacks& callbacks, uint8_t audioChannel)
    : callbacks_(callbacks), audioChannel_(audioChannel) {}

DemuxStatus ProgramStreamDemuxer::Fail(const char* fmt, ...) {
  char text[96];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  std::snprintf(error_, sizeof error_, "at byte %llu: %s", static_cast<unsigned long long>(offset_), text);
  return DemuxStatus::Error;
}

DemuxStatus ProgramStreamDemuxer::Measure(const uint8_t* data, uint32_t size, uint32_t* length) {
  *length = 0;
  if (size < 4) return DemuxStatus::NeedData;
  if (data[0] != 0 || data[1] != 0 || data[2] != 1)
    return Fail("no start code (%02x %02x %02x)", data[0], data[1], data[2]);
  const uint8_t code = data[3];
  if (code == kProgramEndCode) {
    *length = 4;
    return DemuxStatus::End;
  }
  if (code == kPackCode) {
    if (size < 14) return DemuxStatus::NeedData;
    if ((data[4] & 0xC0) != 0x40) return Fail("pack header is not MPEG-2 (0x%02x)", data[4]);
    *length = 14 + (data[13] & 7);
    return DemuxStatus::NeedData;
  }
  if (code < kSystemHeaderCode) return Fail("start code 0x%02x has no place in a program stream", code);
  if (size < 6) return DemuxStatus::NeedData;
  *length = 6 + Be16(data + 4);
  return DemuxStatus::NeedData;
}

DemuxStatus ProgramStreamDemuxer::Deliver(const uint8_t* packet, uint32_t length) {
  const uint8_t id = packet[3];
  const bool video = id == kVideoStreamId;
  if (!video && id != kPrivateStream1) return DemuxStatus::NeedData;  // other streams pass by
  if (length < 9 || (packet[6] & 0xC0) != 0x80) return Fail("stream 0x%02x packet has no MPEG-2 header", id);
  const uint32_t start = 9 + packet[8];
  if (start > length) return Fail("stream 0x%02x header of %u bytes overruns its %u-byte packet", id, start, length);
  const uint8_t* payload = packet + start;
  uint32_t payloadSize = length - start;
  if (video) {
    if (payloadSize == 0 || !callbacks_.video) return DemuxStatus::NeedData;
    return callbacks_.video(callbacks_.context, payload, payloadSize) ? DemuxStatus::NeedData : DemuxStatus::Refused;
  }
  if (payloadSize == 0) return Fail("private stream packet without its channel byte");
  if (payload[0] != audioChannel_ || payloadSize == 1 || !callbacks_.audio) return DemuxStatus::NeedData;
  return callbacks_.audio(callbacks_.context, payload + 1, payloadSize - 1) ? DemuxStatus::NeedData
                                                                           : DemuxStatus::Refused;
}

DemuxStatus ProgramStreamDemuxer::Feed(const uint8_t* data, uint32_t size, uint32_t* consumed) {
  uint32_t pos = 0;
  DemuxStatus status = DemuxStatus::NeedData;
  for (;;) {
    uint32_t length = 0;
    status = Measure(data + pos, size - pos, &length);
    if (status == DemuxStatus::Error || length == 0 || length > size - pos) break;
    if (status == DemuxStatus::End) {
      pos += length;
      offset_ += length;
      break;
    }
    if (data[pos + 3] != kPackCode) {
      status = Deliver(data + pos, length);
      if (status != DemuxStatus::NeedData) break;
    }
    pos += length;
    offset_ += length;
  }
  if (consumed) *consumed = pos;
  return status;
}

}  // namespace console::ipu
