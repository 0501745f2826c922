// Music files in the sequencer's eight music slots. A music file image holds
// the sequences, the instrument bank (programs, instruments, layers) and the
// sample records; the samples' ADPCM data follows the image and is streamed
// into SPU RAM as it arrives. The image is checked whole when a slot takes it,
// so every record the player reads later lies inside it.
//
// Image layout (little-endian, offsets from the image's start): u32 version at
// 8 (276), reverb return volume at 12 and reverb mode at 16 (-1 leaves them),
// sequence count at 24, the label table's offset at 44, sample, instrument
// and program counts at 48, 52, 56, then from 60 the sequence table {id,
// offset}, the instrument offsets, the program offsets and the 52-byte
// sample records.
#pragma once
#include <cstdint>

namespace vrk {

struct MidiSong;
struct SndSample;

inline constexpr int kMusicSlots = 8;
inline constexpr int kMusicSongSlots = 8;
inline constexpr uint32_t kMusicFileVersion = 276;
inline constexpr uint32_t kMusicHeaderBytes = 60;
inline constexpr uint32_t kMusicSampleRecordBytes = 52;
inline constexpr uint32_t kMusicLayerBytes = 104;
inline constexpr uint32_t kMusicZoneBytes = 12;
inline constexpr uint32_t kMusicInstrumentHeaderBytes = 24;
inline constexpr uint32_t kMusicProgramHeaderBytes = 32;
inline constexpr uint32_t kMusicSequenceHeaderBytes = 16;
inline constexpr uint32_t kMusicMaxTracks = 32;
// A file may name at most as many samples as the driver has sample records.
inline constexpr uint32_t kMusicMaxSamples = 2048;
inline constexpr uint32_t kMusicNameChars = 255;

// One layer of an instrument as the voices use it.
struct MusicLayer {
  int32_t fineTune;  // 1/256 semitone
  int32_t reverbSend;  // 0 ... 100
  float pan;           // 0 left ... 1 right
  int32_t keyToHold;
  int32_t keyToDecay;
  float delay, attack, hold, decay, sustain, release;  // volume envelope
  float attenuation;  // steps of 0.375 dB
  float vibratoDelay, vibratoRate, vibratoDepth;
  uint32_t rootKey;  // used below 128
  int8_t keyLow, keyHigh, velocityLow, velocityHigh;
  uint32_t sample;   // index into the sample records
  float priority;    // 0 ... 1
  float pitchDelay, pitchAttack, pitchHold, pitchDecay, pitchSustain, pitchRelease, pitchDepth;
};

// One sample record.
struct MusicSampleInfo {
  char name[24];
  uint32_t size;   // bytes of ADPCM data (twice the record's field)
  int32_t rate;    // Hz
  int32_t tuning;  // bits 0-7 fine tune, from bit 8 the root key
};

struct MusicSlot {
  const uint8_t* header;  // the file image (owned by the music asset)
  uint32_t imageSize;
  uint32_t sampleRecords;  // offsets of the resolved tables
  uint32_t instrumentTable;
  uint32_t programTable;
  uint32_t labelTable;  // the last block of the image: its entries run to the end
  uint32_t labelCount;
  uint32_t sequenceCount;
  uint32_t sampleCount;
  uint32_t instrumentCount;
  uint32_t programCount;
  float timeStep;  // this frame's, seconds
  uint8_t taken;
  uint8_t playing;
  uint32_t defaultVolumeType;  // 0 music
  char name[kMusicNameChars + 1];
  uint32_t uploaded;       // bytes of the current sample
  uint32_t currentSample;  // index of the sample being uploaded
  MidiSong* songs[kMusicSongSlots];
  SndSample* handles[kMusicMaxSamples];  // the driver samples, null until uploaded
};

// Start-up (the sound manager's): clears the slots, builds the song and
// track pools and the tables, clears the pause flag. Shutdown empties the
// pools.
void MusicInit();
void MusicShutdown();
// Clears the 48 music voice records and builds the lookup tables.
void InitMusicVoicesAndTables();

// The slot of that index, or null outside 0 ... 7.
MusicSlot* GetMusicSlot(int32_t index);
// The first slot that is not taken, or -1.
int32_t FindFreeMusicSlot();
// Takes slot `index` for the image of `size` bytes (kept by the caller while
// the slot is taken). Null with a report when the index is -1, the slot is
// taken, or the image's tables do not lie inside it; a version other than
// 276 is reported and the file is used.
MusicSlot* LoadMusicSlot(int32_t index, const uint8_t* image, uint32_t size, const char* name);
// Uploads sample data as it arrives, in pieces of any length; every byte is
// consumed (data past the last sample is ignored).
uint32_t UploadMusicSamples(MusicSlot* slot, const uint8_t* data, uint32_t length);
// Stops the slot's music and voices, frees its songs and samples and gives
// the slot up; nothing for null or a slot not taken.
void UnloadMusicSlot(MusicSlot* slot);
void ReleaseMusicSlotSounds(MusicSlot* slot);

// Reads of a taken slot's image; the load checked the tables they name.
uint32_t MusicWord(const MusicSlot& slot, uint32_t offset);
// Entry i of the sequence table: its id and the offset of its header.
uint32_t MusicSequenceId(const MusicSlot& slot, uint32_t i);
uint32_t MusicSequenceOffset(const MusicSlot& slot, uint32_t i);
uint32_t MusicProgramOffset(const MusicSlot& slot, uint32_t i);
uint32_t MusicInstrumentOffset(const MusicSlot& slot, uint32_t i);
MusicLayer ReadMusicLayer(const MusicSlot& slot, uint32_t offset);
// False outside the sample count.
bool ReadMusicSample(const MusicSlot& slot, uint32_t i, MusicSampleInfo& out);

// The assertion report of the music code: "%s(%d): Assertion '%s' failed.\n".
void MusicAssertFailed(const char* source, int line, const char* expression);

}  // namespace vrk
