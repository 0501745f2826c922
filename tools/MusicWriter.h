// The music compiler's back end: builds music file images (sequences with
// their embedded script commands, the label table, programs, instruments
// with their layers, sample records) and "musicbnk" chunk bodies (the image,
// then the samples' ADPCM data), little-endian, as the engine's music code
// reads them (vrkSound/MusicFile.h, vrkSound/MusicBank.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ChunkFileWriter.h"
#include "KeywordWriter.h"

namespace tools {

// The event data of one track. Every event is written with its delta time
// and a full status byte; Raw appends bytes as they stand (running status,
// damaged data).
class MusicTrackWriter {
 public:
  MusicTrackWriter& NoteOn(uint32_t delta, int channel, int key, int velocity);
  MusicTrackWriter& NoteOff(uint32_t delta, int channel, int key, int velocity = 64);
  MusicTrackWriter& KeyPressure(uint32_t delta, int channel, int key, int value);
  MusicTrackWriter& Control(uint32_t delta, int channel, int controller, int value);
  MusicTrackWriter& Program(uint32_t delta, int channel, int program);
  MusicTrackWriter& ChannelPressure(uint32_t delta, int channel, int value);
  // bend -8192 ... 8191.
  MusicTrackWriter& PitchBend(uint32_t delta, int channel, int bend);
  // A script command: 0xFF, the number, the argument count, the arguments.
  MusicTrackWriter& Command(uint32_t delta, uint8_t number, const std::vector<uint8_t>& args = {});
  // The end-of-track command (68).
  MusicTrackWriter& End(uint32_t delta = 0);
  // A skipped system event (0xF0, a length, the bytes).
  MusicTrackWriter& SystemEvent(uint32_t delta, const std::vector<uint8_t>& bytes);
  MusicTrackWriter& Delta(uint32_t delta);
  MusicTrackWriter& Raw(const std::vector<uint8_t>& bytes);

  // The byte position the next event starts at (for the label table).
  uint32_t Position() const { return static_cast<uint32_t>(bytes_.size()); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

struct MusicLayerDef {
  int32_t fineTune = 0;  // 1/256 semitone
  int32_t reverbSend = 0;
  float pan = 0.5f;
  int32_t keyToHold = 0;
  int32_t keyToDecay = 0;
  float delay = 0.0f, attack = 0.0f, hold = 0.0f;
  float decay = 0.0f;     // seconds per 100 dB
  float sustain = 100.0f;
  float release = 0.0f;   // seconds per 100 dB
  float attenuation = 0.0f;  // steps of 0.375 dB
  float vibratoDelay = 0.0f, vibratoRate = 0.0f, vibratoDepth = 0.0f;
  uint32_t rootKey = 128;  // 128 and above: the sample's
  int8_t keyLow = 0, keyHigh = 127, velocityLow = 0, velocityHigh = 127;
  uint32_t sample = 0;
  float priority = 0.5f;
  float pitchDelay = 0.0f, pitchAttack = 0.0f, pitchHold = 0.0f, pitchDecay = 0.0f, pitchSustain = 0.0f;
  float pitchRelease = 0.0f, pitchDepth = 0.0f;
};

struct MusicZoneDef {
  int8_t keyLow = 0, keyHigh = 127, velocityLow = 0, velocityHigh = 127;
  uint32_t instrument = 0;
};

struct MusicProgramDef {
  uint32_t bank = 0;
  uint32_t program = 0;
  std::vector<MusicZoneDef> zones;
};

struct MusicSampleDef {
  std::string name;  // up to 23 characters
  int32_t rate = 48000;
  int32_t tuning = 60 << 8;  // root key << 8 | fine tune
  std::vector<uint8_t> adpcm;
};

struct MusicSequenceDef {
  uint32_t id = 0;
  uint32_t tempo = 500000;  // microseconds per beat
  uint16_t ticksPerBeat = 480;
  std::vector<MusicTrackWriter> tracks;
};

struct MusicFileDef {
  uint32_t version = 276;
  int32_t reverbDepth = -1;  // -1 leaves the reverb as it is
  int32_t reverbMode = -1;
  std::vector<MusicSequenceDef> sequences;
  std::vector<uint32_t> labels;  // byte positions inside tracks
  std::vector<std::vector<MusicLayerDef>> instruments;
  std::vector<MusicProgramDef> programs;
  std::vector<MusicSampleDef> samples;
};

// The file image.
std::vector<uint8_t> WriteMusicImage(const MusicFileDef& music);
// The samples' ADPCM data in sample-table order.
std::vector<uint8_t> MusicSampleData(const MusicFileDef& music);
// The "musicbnk" chunk body: image size, image, data size, data.
std::vector<uint8_t> WriteMusicBankBody(const MusicFileDef& music);
ChunkFileResource MusicBankResource(const std::string& name, const MusicFileDef& music);

// The "sound" definition of a music asset: type "music", the bank's name
// and, when given, the group.
KeywordList MusicKeywords(const std::string& bank, const std::string& group = "");
std::vector<uint8_t> WriteMusicDefinition(const std::string& bank, SymbolNames& names, const std::string& group = "");
ChunkFileResource MusicSoundResource(const std::string& name, const std::string& bank, const std::string& group = "");

// A looping theme: one instrument on a looping sine tone of `hz` at `rate`
// samples a second (tuned so that every key sounds at its own pitch), and
// sequence 1 of one track that plays `keys`, one a beat at `tempo`
// microseconds a beat, over and over.
MusicFileDef LoopingTheme(double hz, int32_t rate, uint32_t tempo, const std::vector<int>& keys);

// The image offsets of the writer's layout, for tests that damage a file:
// the first sequence header and the instrument records follow the tables.
uint32_t MusicTablesEnd(const MusicFileDef& music);

}  // namespace tools
