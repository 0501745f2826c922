// Reading a stream's file into its IOP rings: the reads, the header and
// set-up on the first data, each delivery handed to the driver, and the
// retry and time-out rule for reads that come back empty.
#include <algorithm>

#include "audiodrv/SoundProtocol.h"
#include "foundation/DebugOutput.h"
#include "foundation/Timer.h"
#include "vrkSound/ps2/SampleUpload.h"
#include "vrkSound/ps2/SoundDriverLink.h"
#include "vrkSound/ps2/SpuRam.h"
#include "vrkSound/ps2/StreamBufAllocator.h"
#include "vrkSound/ps2/StreamFile.h"
#include "vrkSound/ps2/Streams.h"

namespace vrk {
namespace {

using audiodrv::StreamDataRecord;
using audiodrv::StreamUploadList;
using audiodrv::StreamUploadRecord;

constexpr uint32_t kSampleUserWord = 0xFF;

// Gives back everything the first data took, and ends the stream through
// its owner.
void FailStream(StreamStruct* s, uint32_t buffer) {
  for (StreamChannel& c : s->channel) {
    if (c.sample != nullptr) {
      SND_DumpSample(c.sample);
    } else if (c.spuBuffer != 0) {
      SND_FreeSRAM(c.spuBuffer);
    }
    c.sample = nullptr;
    c.spuBuffer = 0;
    if (c.ring != 0) StreamBufAllocator::Free(c.ring);
    c.ring = 0;
  }
  if (buffer != 0) FreeStreamIopBuffer(buffer);
  s->flags &= ~(STREAM_FIRST_DATA | STREAM_LOAD_PENDING);
  if (s->owner != nullptr) s->owner->StopNow();
}

// A channel's SPU buffer and the sample record over it.
bool TakeSpuBuffer(StreamChannel& c) {
  c.spuBuffer = SND_AllocStreamSRAM();
  if (c.spuBuffer == 0) return false;
  c.uploadedTo = 0;
  c.sample = SND_NewSample(c.spuBuffer, kStreamSpuBuffer, kSampleUserWord);
  return c.sample != nullptr;
}

// The header, the ring blocks and the SPU buffers of the first data; false
// when any is missing.
bool SetUpFirstData(StreamStruct* s, const uint8_t* header) {
  if ((s->flags & STREAM_HEADER_PENDING) != 0) {
    s->flags &= ~STREAM_HEADER_PENDING;
    StreamFormat format{};
    const char* why = "";
    if (!ReadStreamHeader(header, header != nullptr ? kStreamHeaderFetch : 0, s->fileSize, format, why)) {
      ReportError("ERROR: stream %s: bad header: %s; not played\n", s->name, why);
      return false;
    }
    s->loopStart = format.loopStart;
    s->channels = format.channels;
    s->sampleRate = format.sampleRate;
  }
  if (s->channels != 1 && s->channels != 2) return false;
  const auto ringSize = static_cast<uint32_t>(s->ringSize);
  s->channel[0].ring = StreamBufAllocator::Malloc(ringSize);
  if (s->channel[0].ring == 0) return false;
  if (s->channels == 2) {
    s->channel[1].ring = StreamBufAllocator::Malloc(ringSize);
    if (s->channel[1].ring == 0) return false;
  }
  if (!TakeSpuBuffer(s->channel[0])) return false;
  if (s->channels == 2) {
    if (s->loopStart != -1) s->loopStart *= 2;
    s->channel[0].remaining /= 2;
    s->channel[1].remaining /= 2;
    if (!TakeSpuBuffer(s->channel[1])) return false;
  }
  return true;
}

StreamUploadRecord FirstUpload(const StreamStruct* s, const StreamChannel& c, int32_t n) {
  return {static_cast<uint32_t>(n), std::min(c.remaining, n),      c.ring, c.consumed,
          c.spuBuffer,              0,                             static_cast<uint32_t>(s->ringSize)};
}

// Hands one delivery to the driver; false for a stream without a channel
// count (the buffer is then given back).
bool SendData(StreamStruct* s, uint32_t buffer, uint32_t offset, int32_t bytes) {
  const int32_t channels = s->channels;
  if (channels != 1 && channels != 2) {
    FreeStreamIopBuffer(buffer);
    return false;
  }
  StreamChannel& left = s->channel[0];
  StreamChannel& right = s->channel[1];
  const StreamDataRecord data{static_cast<uint32_t>(channels),
                              buffer,
                              offset,
                              static_cast<uint32_t>(bytes),
                              left.ring,
                              channels == 2 ? right.ring : 0u,
                              left.written,
                              channels == 2 ? right.written : 0u,
                              static_cast<uint32_t>(s->ringSize)};
  const int32_t perChannel = channels == 2 ? bytes / 2 : bytes;
  if ((s->flags & STREAM_FIRST_DATA) == 0) {
    uint8_t message[StreamDataRecord::kSize];
    data.Encode(message);
    GetSoundLink().PostMessage(audiodrv::SNDMSG_STREAMDATA, message, sizeof message);
    for (int32_t i = 0; i < channels; ++i) s->channel[i].written += static_cast<uint32_t>(perChannel);
    return true;
  }
  const int32_t n = channels == 2 ? std::max(perChannel, kStreamHalf) : std::max(perChannel, kStreamSpuBuffer);
  StreamUploadList list;
  list.count = channels;
  list.tag = static_cast<uint32_t>(s->id);
  for (int32_t i = 0; i < channels; ++i) list.records[i] = FirstUpload(s, s->channel[i], n);
  uint8_t message[audiodrv::kStreamDataUploadSize];
  list.Encode(message);
  data.Encode(message + StreamUploadList::kSize);
  GetSoundLink().PostMessage(audiodrv::SNDMSG_STREAMDATAUPLOAD, message, sizeof message);
  for (int32_t i = 0; i < channels; ++i) {
    StreamChannel& c = s->channel[i];
    c.remaining -= n;
    c.written += static_cast<uint32_t>(perChannel);
    c.consumed += static_cast<uint32_t>(n);
    c.uploadedTo = n;
  }
  s->state = (s->flags & STREAM_PLAY_PENDING) != 0 ? STREAM_STARTING : STREAM_CUED;
  return true;
}

}  // namespace

bool StartStreamLoad(StreamStruct* s) {
  const int32_t size = std::min(s->fileSize, kStreamFirstRead);
  if (!AudioFile::Read(s->file, 0, size, SndStreamLoadCallback, s)) return false;
  s->flags |= STREAM_LOAD_PENDING;
  return true;
}

void ContinueStreamLoad(StreamStruct* s) {
  if ((s->flags & STREAM_LOAD_PENDING) != 0) return;
  if (s->position == s->fileSize) {
    if (s->loopStart == -1) return;
    s->position = s->loopStart + kStreamHeaderBytes;
    const int32_t audio = s->fileSize - kStreamHeaderBytes;
    if (s->channels == 2) {
      s->channel[0].remaining += audio / 2;
      s->channel[1].remaining += audio / 2;
    } else {
      s->channel[0].remaining += audio;
    }
  }
  const int32_t waiting = WaitingInRing(s->channel[0]);
  const int32_t free = waiting < 0 ? s->ringSize : s->ringSize - waiting;
  if (free < kStreamRead) return;
  const int32_t size = std::min(s->fileSize - s->position, kStreamRead);
  if (AudioFile::Read(s->file, s->position, size, SndStreamLoadCallback, s)) s->flags |= STREAM_LOAD_PENDING;
}

void SndStreamLoadCallback(const uint8_t* header, uint32_t buffer, int32_t bytes, void* user) {
  auto* s = static_cast<StreamStruct*>(user);
  buffer &= 0x7FFFFFFFu;
  if (s->inUse == 0) {
    ReportError("SndStreamLoadCallback() on freed stream!\n");
    if (buffer != 0) FreeStreamIopBuffer(buffer);  // nobody else will give it back
    return;
  }
  if (s->state == STREAM_STOPPING || s->state == STREAM_FREEING) {
    if (buffer != 0) FreeStreamIopBuffer(buffer);
    if (s->state == STREAM_STOPPING) {
      s->state = STREAM_STOPPED;
      s->flags &= ~(STREAM_FIRST_DATA | STREAM_LOAD_PENDING);
    } else {
      FreeStreamStruct(s);
    }
    return;
  }
  if (buffer == 0) {
    // The plain 32-bit difference stays right across the counter's wrap.
    const uint32_t elapsed = GetCycleCount() - s->loadStart;
    if (elapsed < kStreamReadTimeout) {
      ++s->retries;
      s->flags &= ~STREAM_LOAD_PENDING;
    } else {
      s->flags &= ~(STREAM_FIRST_DATA | STREAM_LOAD_PENDING);
      if (s->owner != nullptr) s->owner->StopNow();
    }
    return;
  }
  s->position += bytes;
  uint32_t offset = 0;
  if (s->channel[0].ring == 0) {
    if (bytes < kStreamHeaderBytes || !SetUpFirstData(s, header)) {
      FailStream(s, buffer);
      return;
    }
    offset = kStreamHeaderBytes;
    bytes -= kStreamHeaderBytes;
    s->flags |= STREAM_FIRST_DATA;
  }
  SendData(s, buffer, offset, bytes);
  s->retries = 0;
  s->loadStart = GetCycleCount();
  s->flags &= ~(STREAM_FIRST_DATA | STREAM_LOAD_PENDING);
}

}  // namespace vrk
