// The streams' frame step: voices start once the first upload is confirmed,
// reads keep going, and each channel's 32 KB SPU buffer, played as an
// endless loop, gets the 16 KB half the voice has left refilled from the
// channel's ring. Underruns skip the refill; a stream that does not loop
// stops once its last audio has played out.
#include <algorithm>

#include "audiodrv/SoundProtocol.h"
#include "vrkSound/ps2/SoundDriverLink.h"
#include "vrkSound/ps2/Streams.h"

namespace vrk {
namespace {

using audiodrv::StreamUploadList;

// The SPU offset of the half due for a refill, or -1 when none is.
int32_t DueHalf(const StreamChannel& c, int32_t* newUploadedTo) {
  const int32_t off = static_cast<int32_t>(SND_VoiceAddress(c.voice) - c.spuBuffer);
  if (off > kStreamHalf && (c.uploadedTo == kStreamSpuBuffer || c.uploadedTo == 0)) {
    *newUploadedTo = kStreamHalf;
    return 0;
  }
  if (off < kStreamHalf && c.uploadedTo == kStreamHalf) {
    *newUploadedTo = kStreamSpuBuffer;
    return kStreamHalf;
  }
  return -1;
}

void Refill(StreamStruct* s, int32_t spuOffset, int32_t newUploadedTo) {
  const int32_t channels = s->channels == 2 ? 2 : 1;
  StreamUploadList list;
  list.count = channels;
  list.tag = static_cast<uint32_t>(s->id);
  for (int32_t i = 0; i < channels; ++i) {
    const StreamChannel& c = s->channel[i];
    list.records[i] = {static_cast<uint32_t>(kStreamHalf), std::min(c.remaining, kStreamHalf), c.ring,
                       c.consumed, c.spuBuffer, static_cast<uint32_t>(spuOffset),
                       static_cast<uint32_t>(s->ringSize)};
  }
  uint8_t message[StreamUploadList::kSize];
  list.Encode(message);
  GetSoundLink().PostMessage(audiodrv::SNDMSG_STREAMUPLOAD, message, sizeof message);
  for (int32_t i = 0; i < channels; ++i) {
    StreamChannel& c = s->channel[i];
    c.remaining -= kStreamHalf;
    c.uploadedTo = newUploadedTo;
    c.consumed += static_cast<uint32_t>(kStreamHalf);
  }
}

void UpdateStream(StreamStruct* s) {
  bool justStarted = false;
  if (s->uploadsDone != 0 && s->state == STREAM_STARTING) {
    StartStreamVoices(s);
    justStarted = s->state == STREAM_PLAYING;
  }
  if (s->state == STREAM_CUED || s->state == STREAM_STARTING || s->state == STREAM_PLAYING) {
    ContinueStreamLoad(s);
  } else if (s->state == STREAM_LOADING && (s->flags & STREAM_LOAD_PENDING) == 0 &&
             (s->flags & STREAM_FIRST_DATA) != 0) {
    StartStreamLoad(s);  // the first read came back empty: again
  }
  // Less than one half waiting in the ring while more audio is due: the
  // voice goes on over what the buffer holds until the ring catches up.
  const StreamChannel& left = s->channel[0];
  if (WaitingInRing(left) < kStreamHalf && left.remaining >= kStreamHalf) return;
  // A voice lost and not yet handled by the owner has no position to read,
  // nor has one keyed on this frame: the address reported for its number is
  // still the previous user's until the module has run the key-on.
  if (s->state != STREAM_PLAYING || left.voice == -1 || justStarted) return;
  int32_t newUploadedTo = 0;
  const int32_t spuOffset = DueHalf(left, &newUploadedTo);
  if (spuOffset < 0) return;
  if (left.remaining <= -kStreamHalf) {
    if (s->loopStart == -1) SNDSTRM_StopStream(s);
    return;
  }
  Refill(s, spuOffset, newUploadedTo);
}

}  // namespace

void SNDSTRM_Update() {
  for (int32_t i = 0; i < kMaxSoundStreams; ++i) {
    StreamStruct* s = SNDSTRM_GetStream(i);
    if (s->inUse == 0 || s->state == STREAM_IDLE) continue;
    UpdateStream(s);
  }
}

}  // namespace vrk
