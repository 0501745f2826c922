// Sound streams: long sounds played straight from their files. A stream's
// file is read in pieces of at most 32 KB into IOP buffers (StreamFile.h);
// the driver copies each piece into the stream's ring of IOP memory
// (StreamBufAllocator.h) and, when the EE asks, 16 KB blocks from the ring
// into a 32 KB buffer in sound memory that one voice per channel plays as an
// endless loop. The EE only sends addresses and counts; the audio never
// passes through EE memory (the 40 header bytes aside).
//
// There are four stream records. All stream code runs on the EE main thread:
// the operations, the frame update and the driver's replies.
#pragma once
#include <cstdint>

namespace vrk {

class AudioFile;
struct SndSample;
struct StreamStruct;

// Whoever created a stream ends it when its data stops coming or its voice
// is lost; StopNow frees the stream.
class SndStreamOwner {
 public:
  virtual void StopNow() = 0;

 protected:
  ~SndStreamOwner() = default;
};

using StreamStartedFunc = void (*)(StreamStruct* stream, int voice);
using StreamStoppedFunc = void (*)(int voice);

inline constexpr int32_t kMaxSoundStreams = 4;
inline constexpr int32_t kStreamNameBytes = 64;
inline constexpr int32_t kStreamHeaderBytes = 2048;      // before the audio in every stream file
inline constexpr int32_t kStreamFirstRead = 0x8800;      // the header and up to 32 KB of audio
inline constexpr int32_t kStreamRead = 0x8000;           // every later read
inline constexpr int32_t kStreamSpuBuffer = 0x8000;      // a channel's buffer in sound memory
inline constexpr int32_t kStreamHalf = 0x4000;           // one refill
inline constexpr int32_t kStreamRingMax = 0x20000;
inline constexpr int32_t kStreamRingMin = 0x8000;
inline constexpr int32_t kStreamInterleave = 1024;     // stereo: per-channel blocks, left first
inline constexpr uint32_t kStreamReadTimeout = 589824000;  // cycles: 2 s of the EE clock
inline constexpr int kStreamVoicePriority = 0x100;

enum StreamFlags : uint32_t {
  STREAM_PLAY_PENDING = 0x1,
  STREAM_FIRST_DATA = 0x2,
  STREAM_LOAD_PENDING = 0x4,
  STREAM_PAUSED = 0x20,
  STREAM_HEADER_PENDING = 0x40,
};

enum StreamState : int32_t {
  STREAM_IDLE = 0,
  STREAM_LOADING = 1,
  STREAM_CUED = 2,
  STREAM_STARTING = 3,
  STREAM_PLAYING = 4,
  STREAM_STOPPING = 5,
  STREAM_STOPPED = 6,
  STREAM_FREEING = 7,
};

struct StreamChannel {
  int32_t voice;       // -1 when none
  uint32_t spuBuffer;  // 0 when none
  SndSample* sample;
  int32_t uploadedTo;  // end of the half filled last: 0, 0x4000 or 0x8000
  uint32_t ring;       // IOP address of the ring block, 0 when none
  // Running byte counts, written into the ring and uploaded from it. They
  // count on modulo 2^32, which every ring size divides, so a stream that
  // loops for days keeps its place; WaitingInRing is their difference.
  uint32_t written;
  uint32_t consumed;
  int32_t remaining;   // audio still to upload; negative after the end
  StreamStruct* stream;
};

// Bytes written into the channel's ring and not yet uploaded; negative when
// the first upload took more than the file had.
inline int32_t WaitingInRing(const StreamChannel& c) { return static_cast<int32_t>(c.written - c.consumed); }

struct StreamStruct {
  char name[kStreamNameBytes];
  AudioFile* file;
  int32_t loopStart;  // bytes into the audio; -1 no loop
  int32_t position;   // file offset of the next read
  uint32_t flags;
  int32_t state;
  int32_t sampleRate;
  int32_t channels;
  int32_t fileSize;
  int32_t volumeLeft;  // 0x8000 is full
  int32_t volumeRight;
  int32_t reverb;
  int32_t ringSize;
  SndStreamOwner* owner;
  StreamStartedFunc startedCallback;
  StreamStoppedFunc stoppedCallback;
  int32_t id;  // the tag of the stream's upload messages
  int32_t uploadsDone;
  int32_t retries;
  uint32_t loadStart;  // cycle count at creation and after each good read
  StreamChannel channel[2];
  int32_t inUse;
  StreamStruct* next;
};

// The first 24 bytes of a stream file's 2048-byte header (32-bit
// little-endian words).
struct StreamHeader {
  static constexpr uint32_t kSize = 24;
  int32_t format;  // 0: channelCount holds the count minus one
  int32_t hertz;
  int32_t startLoop;  // samples; -1 no loop
  int32_t endLoop;
  int32_t channelCount;
  int32_t reverbVol;
};

// What a stream takes from its header.
struct StreamFormat {
  int32_t channels;
  int32_t sampleRate;
  int32_t loopStart;  // bytes into one channel's audio; -1 no loop
};

// Reads and checks a header of `size` bytes (at least StreamHeader::kSize)
// for a file of fileSize bytes: 1 or 2 channels after the format
// correction, a rate a voice can play, a loop start inside the audio. False
// with the reason in `why` otherwise.
bool ReadStreamHeader(const uint8_t* bytes, uint32_t size, int32_t fileSize, StreamFormat& format, const char*& why);

// ---- The stream layer as the sound manager drives it ----
// Start-up: the stream table and ringBlocks IOP ring blocks.
void SND_StartStreams(int32_t ringBlocks);
// Shutdown: waits for parked reads, gives the ring region back.
void SND_StopStreams();

// ---- The table and the operations ----
void SNDSTRM_Init();
void SNDSTRM_Shutdown();
// Null when no record is free, the file cannot be opened or is shorter than
// its header, or its first read cannot be queued.
StreamStruct* SNDSTRM_CreateStream(const char* path, SndStreamOwner* owner, uint8_t unused,
                                   StreamStartedFunc started, StreamStoppedFunc stopped);
void SNDSTRM_Play(StreamStruct* stream);
void SNDSTRM_StopStream(StreamStruct* stream);
void SNDSTRM_FreeStream(StreamStruct* stream);
void SNDSTRM_Pause(StreamStruct* stream);
void SNDSTRM_Resume(StreamStruct* stream);
void SNDSTRM_SetVolume(StreamStruct* stream, int left, int right);
void SNDSTRM_GetVolume(StreamStruct* stream, float* left, float* right);
void SNDSTRM_SetReverb(StreamStruct* stream, int level);
bool SNDSTRM_IsCued(const StreamStruct* stream);
bool SNDSTRM_IsPlaying(const StreamStruct* stream);
SndStreamOwner* SNDSTRM_GetOwner(const StreamStruct* stream);
float SNDSTRM_GetSampleRate(const StreamStruct* stream);
// The frame step (from SND_Update).
void SNDSTRM_Update();
// The lost-voice callback of every stream voice.
void StreamChannelLost(int voice);
// The driver's answer to an upload tagged with a stream id.
void CountStreamUpload(uint32_t tag);
// Records in use, and the record of index 0 to 3.
int32_t SNDSTRM_StreamsInUse();
StreamStruct* SNDSTRM_GetStream(int32_t index);

// ---- Within the stream code ----
StreamStruct* AllocStream();
void FreeStreamStruct(StreamStruct* stream);
void StartStreamVoices(StreamStruct* stream);
// Loading: the first read, the next read when the ring has room, and every
// read's completion.
bool StartStreamLoad(StreamStruct* stream);
void ContinueStreamLoad(StreamStruct* stream);
void SndStreamLoadCallback(const uint8_t* header, uint32_t buffer, int32_t bytes, void* user);

}  // namespace vrk
