#include "vrkSound/ps2/Streams.h"

#include <cstddef>
#include <cstring>

#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "foundation/Timer.h"
#include "vrkSound/ps2/SampleUpload.h"
#include "vrkSound/ps2/StreamBufAllocator.h"
#include "vrkSound/ps2/StreamFile.h"
#include "vrkSound/ps2/Voices.h"

namespace vrk {
namespace {

StreamStruct g_streams[kMaxSoundStreams];
StreamStruct* g_freeStreams = nullptr;
int32_t g_streamIds = 0;
// Set while the stream code itself stops a voice or dumps a channel's
// sample: the lost callback that stop causes is not a lost voice.
bool g_ownStop = false;
// Held by SNDSTRM_FreeStream: a stopped callback that frees the same stream
// again does nothing.
bool g_freeing = false;

int32_t ChannelCount(const StreamStruct* s) { return s->channels == 1 || s->channels == 2 ? s->channels : 0; }

void StopStreamChannel(StreamChannel& c) {
  if (c.voice == -1) return;
  g_ownStop = true;
  SND_StopVoice(c.voice);
  g_ownStop = false;
  c.voice = -1;
}

void ReleaseStreamChannel(StreamChannel& c) {
  StopStreamChannel(c);
  g_ownStop = true;
  if (c.sample != nullptr) SND_DumpSample(c.sample);  // gives the SPU buffer back too
  c.sample = nullptr;
  g_ownStop = false;
  if (c.ring != 0) StreamBufAllocator::Free(c.ring);
  c.ring = 0;
  c.spuBuffer = 0;
}

// Keys one channel's voice on with the stream's settings; false when no
// voice could be had.
bool StartChannelVoice(StreamStruct* s, StreamChannel& c, int left, int right) {
  const int voice = SND_AllocChannel(-1, kStreamVoicePriority, StreamChannelLost);
  if (voice < 0) return false;
  c.voice = voice;
  SND_SetVoiceStreamed(voice, 1);
  SND_SetVoiceReverb(voice, s->reverb);
  SND_SetVoiceVolume(voice, left, right);
  SND_SetVoiceFreq(voice, static_cast<float>(s->sampleRate));
  SND_SetVoiceSample(voice, c.sample);
  SND_PlayVoice(voice);
  if ((s->flags & STREAM_PAUSED) != 0) SND_PauseVoice(voice);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The header.

bool ReadStreamHeader(const uint8_t* bytes, uint32_t size, int32_t fileSize, StreamFormat& format, const char*& why) {
  namespace wire = console::wire;
  if (bytes == nullptr || size < StreamHeader::kSize) {
    why = "no header";
    return false;
  }
  StreamHeader h;
  h.format = wire::GetI32(bytes + 0);
  h.hertz = wire::GetI32(bytes + 4);
  h.startLoop = wire::GetI32(bytes + 8);
  h.endLoop = wire::GetI32(bytes + 12);
  h.channelCount = wire::GetI32(bytes + 16);
  h.reverbVol = wire::GetI32(bytes + 20);
  int64_t channels = h.channelCount;
  if (h.format == 0) channels += 1;
  if (channels != 1 && channels != 2) {
    why = "the channel count is neither 1 nor 2";
    return false;
  }
  if (h.hertz < static_cast<int32_t>(kSndMinFrequency) || static_cast<float>(h.hertz) > kSndMaxFrequency) {
    why = "the sample rate is not one a voice can play";
    return false;
  }
  int64_t loop = -1;
  if (h.startLoop != -1) {
    // Bytes into one channel's audio, at the start of the frame that holds
    // the sample; a stereo loop starts at its interleave block, the first
    // place from which both channels can be told apart again. The whole
    // file's audio bounds it.
    loop = static_cast<int64_t>(h.startLoop) / 28 * 16;
    if (channels == 2) loop -= loop % kStreamInterleave;
    if (h.startLoop < 0 || loop * channels >= static_cast<int64_t>(fileSize) - kStreamHeaderBytes) {
      why = "the loop start lies outside the audio";
      return false;
    }
  }
  format.channels = static_cast<int32_t>(channels);
  format.sampleRate = h.hertz;
  format.loopStart = static_cast<int32_t>(loop);
  return true;
}

// ---------------------------------------------------------------------------
// The table.

void SNDSTRM_Init() {
  if (g_freeStreams != nullptr) return;
  // Records still in use stay out of the list.
  for (int32_t i = kMaxSoundStreams - 1; i >= 0; --i) {
    if (g_streams[i].inUse != 0) continue;
    g_streams[i].next = g_freeStreams;
    g_freeStreams = &g_streams[i];
  }
}

void SNDSTRM_Shutdown() {}

void SND_StartStreams(int32_t ringBlocks) {
  SNDSTRM_Init();
  StreamBufAllocator::Init(ringBlocks);
}

void SND_StopStreams() {
  SNDSTRM_Shutdown();
  FlushCancelledRequests();
  StreamBufAllocator::CleanUp();
}

StreamStruct* AllocStream() {
  StreamStruct* s = g_freeStreams;
  if (s == nullptr) {
    for (int32_t i = 0; i < kMaxSoundStreams; ++i)
      if (g_streams[i].inUse == 0) ReportError("Weird, we think we are out of streamstructs, but we're not.\n");
    return nullptr;
  }
  g_freeStreams = s->next;
  s->id = g_streamIds++;
  s->inUse = 1;
  s->next = nullptr;
  s->uploadsDone = 0;
  return s;
}

void FreeStreamStruct(StreamStruct* s) {
  s->inUse = 0;
  std::memset(static_cast<void*>(s), 0, offsetof(StreamStruct, inUse));
  s->next = g_freeStreams;
  g_freeStreams = s;
}

StreamStruct* SNDSTRM_GetStream(int32_t index) { return &g_streams[index]; }

int32_t SNDSTRM_StreamsInUse() {
  int32_t n = 0;
  for (const StreamStruct& s : g_streams) n += s.inUse != 0 ? 1 : 0;
  return n;
}

// ---------------------------------------------------------------------------
// The operations.

StreamStruct* SNDSTRM_CreateStream(const char* path, SndStreamOwner* owner, uint8_t /*unused*/,
                                   StreamStartedFunc started, StreamStoppedFunc stopped) {
  StreamStruct* s = AllocStream();
  if (s == nullptr) return nullptr;
  s->owner = owner;
  s->startedCallback = started;
  s->stoppedCallback = stopped;
  s->file = AudioFile::Open(path);
  if (s->file == nullptr) {
    FreeStreamStruct(s);
    return nullptr;
  }
  s->fileSize = AudioFile::GetSize(s->file);
  std::strncpy(s->name, path, kStreamNameBytes - 1);
  s->name[kStreamNameBytes - 1] = '\0';
  if (s->fileSize < kStreamHeaderBytes) {
    ReportError("ERROR: stream %s: %d bytes, shorter than its %d-byte header; not played\n", s->name, s->fileSize,
                kStreamHeaderBytes);
    AudioFile::Close(s->file);
    FreeStreamStruct(s);
    return nullptr;
  }
  for (StreamChannel& c : s->channel) {
    c = StreamChannel{-1, 0, nullptr, 0, 0, 0, 0, s->fileSize - kStreamHeaderBytes, s};
  }
  s->position = 0;
  s->volumeLeft = s->volumeRight = 0x8000;
  s->ringSize = kStreamRingMax;
  while (s->fileSize < s->ringSize / 2 && s->ringSize > kStreamRingMin) s->ringSize /= 2;
  s->flags = STREAM_FIRST_DATA | STREAM_HEADER_PENDING;
  s->state = STREAM_LOADING;
  s->retries = 0;
  s->loadStart = GetCycleCount();
  if (!StartStreamLoad(s)) {
    SNDSTRM_FreeStream(s);
    return nullptr;
  }
  return s;
}

void SNDSTRM_Play(StreamStruct* s) {
  if (s == nullptr) return;
  if ((s->flags & STREAM_FIRST_DATA) != 0) {
    s->flags |= STREAM_PLAY_PENDING;
  } else {
    s->state = STREAM_STARTING;
    s->flags &= ~STREAM_PLAY_PENDING;
  }
}

void StartStreamVoices(StreamStruct* s) {
  bool started;
  if (s->channels == 1) {
    started = StartChannelVoice(s, s->channel[0], s->volumeLeft, s->volumeRight);
  } else {
    started = StartChannelVoice(s, s->channel[0], s->volumeLeft, 0) &&
              StartChannelVoice(s, s->channel[1], 0, s->volumeRight);
  }
  if (!started) {
    // No voice to be had: what was started stops, and the next update tries
    // again.
    StopStreamChannel(s->channel[0]);
    StopStreamChannel(s->channel[1]);
    return;
  }
  if (s->startedCallback != nullptr) s->startedCallback(s, s->channel[0].voice);
  s->state = STREAM_PLAYING;
  s->flags &= ~STREAM_PLAY_PENDING;
}

void SNDSTRM_StopStream(StreamStruct* s) {
  if (s == nullptr) return;
  const int voice = s->channel[0].voice;
  const int32_t channels = ChannelCount(s);
  const auto stopped = s->stoppedCallback;
  for (int32_t i = 0; i < channels; ++i) StopStreamChannel(s->channel[i]);
  s->flags &= ~STREAM_PLAY_PENDING;
  if ((s->flags & STREAM_LOAD_PENDING) != 0) {
    s->state = STREAM_STOPPING;
    AudioFile::CancelAll(s->file);
  } else {
    s->state = STREAM_STOPPED;
  }
  // The owner may free the stream from its callback: the record is not
  // touched after it.
  if (voice != -1 && channels != 0 && stopped != nullptr) stopped(voice);
}

void SNDSTRM_FreeStream(StreamStruct* s) {
  if (s == nullptr) return;
  if (s->inUse == 0) {
    ReportError("Unallocated stream free %s\n", s->name);
    return;
  }
  if (g_freeing) return;
  g_freeing = true;
  AudioFile* file = s->file;  // the record may be released before the file is closed
  s->flags &= ~STREAM_PLAY_PENDING;
  const int voice = s->channel[0].voice;
  // A stream whose header never came may own channel 1's buffers all the
  // same: release both channels whatever the count.
  ReleaseStreamChannel(s->channel[0]);
  ReleaseStreamChannel(s->channel[1]);
  if (voice != -1 && s->stoppedCallback != nullptr) s->stoppedCallback(voice);
  if ((s->flags & STREAM_LOAD_PENDING) != 0) {
    s->state = STREAM_FREEING;
    AudioFile::CancelAll(file);  // the read's callback releases the record
  } else {
    FreeStreamStruct(s);
  }
  AudioFile::Close(file);
  g_freeing = false;
}

void SNDSTRM_Pause(StreamStruct* s) {
  if (s == nullptr) return;
  s->flags |= STREAM_PAUSED;
  for (const StreamChannel& c : s->channel)
    if (c.voice != -1) SND_PauseVoice(c.voice);
}

void SNDSTRM_Resume(StreamStruct* s) {
  if (s == nullptr) return;
  s->flags &= ~STREAM_PAUSED;
  for (const StreamChannel& c : s->channel)
    if (c.voice != -1) SND_ResumeVoice(c.voice);
}

void SNDSTRM_SetReverb(StreamStruct* s, int level) {
  s->reverb = level;
  for (const StreamChannel& c : s->channel)
    if (c.voice != -1) SND_SetVoiceReverb(c.voice, level);
}

void SNDSTRM_SetVolume(StreamStruct* s, int left, int right) {
  s->volumeLeft = left;
  s->volumeRight = right;
  if (s->channels == 1) {
    if (s->channel[0].voice != -1) SND_SetVoiceVolume(s->channel[0].voice, left, right);
  } else if (s->channels == 2) {
    if (s->channel[0].voice != -1) SND_SetVoiceVolume(s->channel[0].voice, left, 0);
    if (s->channel[1].voice != -1) SND_SetVoiceVolume(s->channel[1].voice, 0, right);
  }
}

void SNDSTRM_GetVolume(StreamStruct* s, float* left, float* right) {
  *left = *right = 0.0f;
  float l = 0.0f, r = 0.0f;
  if (s->channels == 1) {
    if (s->channel[0].voice != -1) SND_GetVoiceVolume(s->channel[0].voice, *left, *right);
  } else if (s->channels == 2) {
    if (s->channel[0].voice != -1) {
      SND_GetVoiceVolume(s->channel[0].voice, l, r);
      *left = l;
    }
    if (s->channel[1].voice != -1) {
      SND_GetVoiceVolume(s->channel[1].voice, l, r);
      *right = r;
    }
  }
}

bool SNDSTRM_IsCued(const StreamStruct* s) { return s != nullptr && s->uploadsDone != 0; }

bool SNDSTRM_IsPlaying(const StreamStruct* s) {
  return s != nullptr && s->state != STREAM_IDLE && s->state != STREAM_STOPPED;
}

SndStreamOwner* SNDSTRM_GetOwner(const StreamStruct* s) { return s->owner; }

float SNDSTRM_GetSampleRate(const StreamStruct* s) { return static_cast<float>(s->sampleRate); }

// ---------------------------------------------------------------------------
// The driver's and the voices' callbacks.

void StreamChannelLost(int voice) {
  if (g_ownStop) {
    g_ownStop = false;
    return;
  }
  for (StreamStruct& s : g_streams) {
    if (s.inUse == 0 || (s.channel[0].voice != voice && s.channel[1].voice != voice)) continue;
    GetDebugOutput()->Printf("Buffer under flow.  Probably playing garbage data in sram.\n");
    if (s.owner != nullptr) s.owner->StopNow();
    break;
  }
  GetDebugOutput()->Printf("StreamChannelLost()!\n");
  g_ownStop = false;
}

void CountStreamUpload(uint32_t tag) {
  for (StreamStruct& s : g_streams) {
    if (s.inUse != 0 && static_cast<uint32_t>(s.id) == tag) {
      ++s.uploadsDone;
      return;
    }
  }
}

}  // namespace vrk
