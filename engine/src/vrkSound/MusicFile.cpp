#include "vrkSound/MusicFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/DebugOutput.h"
#include "vrkSound/MusicSequencer.h"
#include "vrkSound/MusicTables.h"
#include "vrkSound/MusicVoice.h"
#include "vrkSound/ps2/SampleUpload.h"
#include "vrkSound/ps2/SoundDriverLink.h"
#include "vrkSound/ps2/SpuRam.h"
#include "vrkSound/ps2/Voices.h"

namespace vrk {
namespace {

MusicSlot g_slots[kMusicSlots];
// The SPU RAM address of the sample being uploaded; 0 when none.
uint32_t g_uploadAddress = 0;

uint32_t Word(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

float Float(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

bool Fits(uint64_t offset, uint64_t bytes, uint32_t size) { return offset <= size && bytes <= size - offset; }

// Every table, record and track start the player reads lies in the image.
bool CheckImage(const uint8_t* image, uint32_t size, const char* name) {
  auto refuse = [name](const char* what) {
    ReportError("MUSIC: the music file %s is damaged: %s\n", name, what);
    return false;
  };
  if (image == nullptr || size < kMusicHeaderBytes) return refuse("the header is cut short");
  const uint64_t sequences = Word(image + 24);
  const uint64_t samples = Word(image + 48);
  const uint64_t instruments = Word(image + 52);
  const uint64_t programs = Word(image + 56);
  if (samples > kMusicMaxSamples) return refuse("too many samples");
  const uint64_t tables = 8 * sequences + 4 * instruments + 4 * programs + kMusicSampleRecordBytes * samples;
  if (!Fits(kMusicHeaderBytes, tables, size)) return refuse("its tables run past its end");
  if (Word(image + 44) > size) return refuse("the label table lies outside it");
  const uint8_t* entry = image + kMusicHeaderBytes;
  for (uint64_t i = 0; i < sequences; ++i, entry += 8) {
    const uint32_t at = Word(entry + 4);
    if (!Fits(at, kMusicSequenceHeaderBytes, size)) return refuse("a sequence lies outside it");
    uint32_t tracks = image[at + 12] | (image[at + 13] << 8);
    if (tracks > kMusicMaxTracks) return refuse("a sequence has more than 32 tracks");
    if (!Fits(at + kMusicSequenceHeaderBytes, 4ull * tracks, size)) return refuse("a track table runs past its end");
    for (uint32_t t = 0; t < tracks; ++t)
      if (!Fits(static_cast<uint64_t>(at) + Word(image + at + kMusicSequenceHeaderBytes + 4 * t), 1, size))
        return refuse("a track lies outside it");
  }
  for (uint64_t i = 0; i < instruments; ++i, entry += 4) {
    const uint32_t at = Word(entry);
    if (!Fits(at, kMusicInstrumentHeaderBytes, size) ||
        !Fits(at + kMusicInstrumentHeaderBytes, uint64_t{kMusicLayerBytes} * Word(image + at + 20), size))
      return refuse("an instrument runs past its end");
  }
  for (uint64_t i = 0; i < programs; ++i, entry += 4) {
    const uint32_t at = Word(entry);
    if (!Fits(at, kMusicProgramHeaderBytes, size) ||
        !Fits(at + kMusicProgramHeaderBytes, uint64_t{kMusicZoneBytes} * Word(image + at + 28), size))
      return refuse("a program runs past its end");
  }
  return true;
}

// Starts the upload of the slot's current sample: SPU RAM and a driver
// sample for it, or no handle when memory runs out.
void BeginSample(MusicSlot& slot, const MusicSampleInfo& sample) {
  const uint32_t index = slot.currentSample;
  slot.handles[index] = nullptr;
  // Without a running driver nothing reaches SPU RAM.
  g_uploadAddress = SND_IsInitialised() ? SND_AllocSRAM(static_cast<int>(std::min<uint32_t>(sample.size, INT32_MAX))) : 0;
  if (g_uploadAddress == 0) {
    // Formatted and dropped, as the driver's own messages are.
    char text[160];
    std::snprintf(text, sizeof text, "Out of soundmemory loading %s (music, sample %u of %u)!", sample.name,
                  index + 1, slot.sampleCount);
    return;
  }
  SndSample* handle = SND_NewSample(g_uploadAddress, static_cast<int>(sample.size), 0);
  if (handle == nullptr) {
    SND_FreeSRAM(g_uploadAddress);
    g_uploadAddress = 0;
    return;
  }
  slot.handles[index] = handle;
  SND_SetSampleSramKind(handle, kSramSoundFont);
}

// Sample data is staged and sent in large pieces: the driver writes whole
// 16-byte lines, so a piece that ends inside a line would write past the
// bytes given, and a stream of small uploads floods the link.
constexpr uint32_t kStageBytes = 32768;
uint8_t g_stage[kStageBytes];
uint32_t g_stageFill = 0;
uint32_t g_stageOffset = 0;  // the sample offset of the stage's first byte

void FlushStage() {
  if (g_uploadAddress != 0 && g_stageFill != 0)
    SND_UploadSoundData(g_uploadAddress + g_stageOffset, g_stage, static_cast<int>(g_stageFill));
  g_stageOffset += g_stageFill;
  g_stageFill = 0;
}

void Stage(const uint8_t* data, uint32_t n) {
  while (n != 0) {
    const uint32_t take = std::min(n, kStageBytes - g_stageFill);
    std::memcpy(g_stage + g_stageFill, data, take);
    g_stageFill += take;
    data += take;
    n -= take;
    if (g_stageFill == kStageBytes) FlushStage();
  }
}

void ResetStage() {
  g_stageFill = 0;
  g_stageOffset = 0;
}

}  // namespace

void MusicAssertFailed(const char* source, int line, const char* expression) {
  ReportError("%s(%d): Assertion '%s' failed.\n", source, line, expression);
}

void MusicInit() {
  for (MusicSlot& slot : g_slots) std::memset(&slot, 0, sizeof slot);
  g_uploadAddress = 0;
  ResetStage();
  std::memset(MusicVariables(), 0, kMusicVariables);
  InitMusicPools();
  InitMusicVoicesAndTables();
  ResumeMusic();
}

void MusicShutdown() { ShutdownMusicPools(); }

void InitMusicVoicesAndTables() {
  ResetMusicVoices();
  InitMusicTables();
}

MusicSlot* GetMusicSlot(int32_t index) { return index >= 0 && index < kMusicSlots ? &g_slots[index] : nullptr; }

int32_t FindFreeMusicSlot() {
  for (int32_t i = 0; i < kMusicSlots; ++i)
    if (g_slots[i].taken == 0) return i;
  return -1;
}

MusicSlot* LoadMusicSlot(int32_t index, const uint8_t* image, uint32_t size, const char* name) {
  MusicSlot* slot = GetMusicSlot(index);
  if (slot == nullptr || slot->taken != 0) {
    ReportError("MUSIC: Slot allready taken!\n");
    return nullptr;
  }
  if (name == nullptr) name = "";
  if (!CheckImage(image, size, name)) return nullptr;
  std::memset(slot, 0, sizeof *slot);
  slot->header = image;
  slot->imageSize = size;
  if (Word(image + 8) != kMusicFileVersion)
    ReportError("The musicfile %s has an incorrect version! (rebuild music)\n", name);
  slot->sequenceCount = Word(image + 24);
  slot->labelTable = Word(image + 44);
  slot->labelCount = (size - slot->labelTable) / 4;
  slot->sampleCount = Word(image + 48);
  slot->instrumentCount = Word(image + 52);
  slot->programCount = Word(image + 56);
  slot->instrumentTable = kMusicHeaderBytes + 8 * slot->sequenceCount;
  slot->programTable = slot->instrumentTable + 4 * slot->instrumentCount;
  slot->sampleRecords = slot->programTable + 4 * slot->programCount;
  std::strncpy(slot->name, name, kMusicNameChars);
  slot->taken = 1;
  return slot;
}

uint32_t UploadMusicSamples(MusicSlot* slot, const uint8_t* data, uint32_t length) {
  if (slot == nullptr || data == nullptr) return length;
  uint32_t left = length;
  while (left != 0 && slot->currentSample < slot->sampleCount) {
    MusicSampleInfo sample;
    ReadMusicSample(*slot, slot->currentSample, sample);
    if (slot->uploaded == 0 && sample.size != 0) BeginSample(*slot, sample);
    const uint32_t n = std::min(left, sample.size - slot->uploaded);
    if (g_uploadAddress != 0) Stage(data, n);
    data += n;
    left -= n;
    slot->uploaded += n;
    if (slot->uploaded >= sample.size) {
      FlushStage();
      ResetStage();
      g_uploadAddress = 0;
      slot->uploaded = 0;
      ++slot->currentSample;
    }
  }
  return length;
}

void UnloadMusicSlot(MusicSlot* slot) {
  if (slot == nullptr || slot->taken == 0) return;
  slot->taken = 0;
  if (slot->playing != 0) StopMusicSlot(slot);
  for (MidiSong* song : slot->songs)
    if (song != nullptr) FreeSong(slot, song);
  ReleaseMusicSlotSounds(slot);
  if (slot->uploaded != 0) {
    ResetStage();
    g_uploadAddress = 0;
  }
  slot->header = nullptr;
  slot->imageSize = 0;
}

void ReleaseMusicSlotSounds(MusicSlot* slot) {
  if (slot == nullptr) return;
  StopMusicVoicesOfSlot(slot);
  for (uint32_t i = 0; i < slot->sampleCount && i < kMusicMaxSamples; ++i) {
    if (slot->handles[i] == nullptr) continue;
    SND_DumpSample(slot->handles[i]);
    slot->handles[i] = nullptr;
  }
}

uint32_t MusicWord(const MusicSlot& slot, uint32_t offset) {
  return slot.header != nullptr && Fits(offset, 4, slot.imageSize) ? Word(slot.header + offset) : 0;
}

uint32_t MusicSequenceId(const MusicSlot& slot, uint32_t i) { return MusicWord(slot, kMusicHeaderBytes + 8 * i); }
uint32_t MusicSequenceOffset(const MusicSlot& slot, uint32_t i) {
  return MusicWord(slot, kMusicHeaderBytes + 8 * i + 4);
}
uint32_t MusicProgramOffset(const MusicSlot& slot, uint32_t i) { return MusicWord(slot, slot.programTable + 4 * i); }
uint32_t MusicInstrumentOffset(const MusicSlot& slot, uint32_t i) {
  return MusicWord(slot, slot.instrumentTable + 4 * i);
}

MusicLayer ReadMusicLayer(const MusicSlot& slot, uint32_t offset) {
  MusicLayer l{};
  if (slot.header == nullptr || !Fits(offset, kMusicLayerBytes, slot.imageSize)) return l;
  const uint8_t* p = slot.header + offset;
  auto i32 = [p](int at) { return static_cast<int32_t>(Word(p + at)); };
  auto f32 = [p](int at) { return Float(p + at); };
  l.fineTune = i32(0);
  l.reverbSend = i32(4);
  l.pan = f32(8);
  l.keyToHold = i32(12);
  l.keyToDecay = i32(16);
  l.delay = f32(20);
  l.attack = f32(24);
  l.hold = f32(28);
  l.decay = f32(32);
  l.sustain = f32(36);
  l.release = f32(40);
  l.attenuation = f32(44);
  l.vibratoDelay = f32(48);
  l.vibratoRate = f32(52);
  l.vibratoDepth = f32(56);
  l.rootKey = Word(p + 60);
  l.keyLow = static_cast<int8_t>(p[64]);
  l.keyHigh = static_cast<int8_t>(p[65]);
  l.velocityLow = static_cast<int8_t>(p[66]);
  l.velocityHigh = static_cast<int8_t>(p[67]);
  l.sample = Word(p + 68);
  l.priority = f32(72);
  l.pitchDelay = f32(76);
  l.pitchAttack = f32(80);
  l.pitchHold = f32(84);
  l.pitchDecay = f32(88);
  l.pitchSustain = f32(92);
  l.pitchRelease = f32(96);
  l.pitchDepth = f32(100);
  return l;
}

bool ReadMusicSample(const MusicSlot& slot, uint32_t i, MusicSampleInfo& out) {
  out = MusicSampleInfo{};
  if (slot.header == nullptr || i >= slot.sampleCount) return false;
  const uint8_t* p = slot.header + slot.sampleRecords + kMusicSampleRecordBytes * i;
  std::memcpy(out.name, p, sizeof out.name);
  out.name[sizeof out.name - 1] = 0;
  out.size = Word(p + 28) * 2;
  out.rate = static_cast<int32_t>(Word(p + 36));
  out.tuning = static_cast<int32_t>(Word(p + 40));
  return true;
}

}  // namespace vrk
