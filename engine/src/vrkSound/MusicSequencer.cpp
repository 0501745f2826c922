#include "vrkSound/MusicSequencer.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "foundation/DebugOutput.h"
#include "vrkSound/MusicScript.h"
#include "vrkSound/MusicVoice.h"
#include "vrkSound/ps2/Spu2CommandQueue.h"

namespace vrk {
namespace {

constexpr const char* kSource = "engine/src/vrkSound/musmidi";
constexpr uint32_t kMagic = 0x614D5351;  // "QSMa"
constexpr uint32_t kNoValue = 128;

MidiSong g_songRecords[kMusicSongPoolSize];
MidiTrack g_trackRecords[kMusicTrackPoolSize];
MidiSong* g_freeSongs = nullptr;
MidiTrack* g_freeTracks = nullptr;
uint8_t g_variables[kMusicVariables];
bool g_paused = false;

template <class T>
uint32_t CountFree(const T* head) {
  uint32_t n = 0;
  for (; head != nullptr; head = head->poolLink) ++n;
  return n;
}

MidiTrack* TakeTrack() {
  MidiTrack* track = g_freeTracks;
  if (track != nullptr) g_freeTracks = track->poolLink;
  return track;
}

void GiveTrack(MidiTrack* track) {
  track->poolLink = g_freeTracks;
  g_freeTracks = track;
}

void ResetTrack(MidiTrack& track) {
  track.flags = MidiTrack::kActive;
  track.curLevel = -1;
  track.statusChannel = 0;
  track.statusType = 0;
  track.tickTotal = 0;
  track.position = 0;
}

void ResetScript(MidiSong& song) {
  song.script = MusicScriptState{song.songSlot, 0, song.sequenceId, 0, 0, 0};
}

void ResetFades(MidiSong& song) {
  song.volumeFade = SongFade{0, 0.0f, 0.0f, 1.0f};
  song.panFade = SongFade{0, 0.0f, 0.0f, 0.5f};
}

// A track that reads past the music file's end stops there.
void EndTrackAtFileEnd(MidiTrack& track) {
  ReportError("MUSIC: a track reads past the end of its music file; it ends there\n");
  track.flags &= ~MidiTrack::kActive;
}

bool ReadByte(const MusicSlot& slot, MidiTrack& track, uint64_t& position, uint32_t& out) {
  if (position >= track.length) {
    EndTrackAtFileEnd(track);
    return false;
  }
  out = slot.header[track.data + position];
  ++position;
  return true;
}

bool ReadQuantity(const MusicSlot& slot, MidiTrack& track, uint64_t& position, uint64_t& out) {
  out = 0;
  uint32_t byte = 0;
  do {
    if (!ReadByte(slot, track, position, byte)) return false;
    out = (out << 7) | (byte & 0x7F);
  } while ((byte & 0x80) != 0);
  return true;
}

uint8_t FinalKey(const MidiChannel& channel, uint32_t key) {
  if ((channel.flags & MidiChannel::kTransposeOff) == 0) key += static_cast<uint32_t>(channel.transpose);
  return static_cast<uint8_t>(key);
}

void ControlChange(MidiSong& song, MidiTrack& track, int index, uint32_t controller, uint32_t value,
                   uint64_t after) {
  MidiChannel& channel = song.channels[index];
  if (controller < 128) channel.controllers[controller] = static_cast<uint8_t>(value);
  switch (controller) {
    case 6:
      if (channel.controllers[101] == 0 && channel.controllers[100] == 0) {
        channel.bendRange = static_cast<int32_t>(value) * 256;
        MarkChannelPitch(channel);
      }
      break;
    case 7:
    case 10:
      MarkChannelLevel(channel);
      break;
    case 20:
      PushTrackLoop(track, static_cast<int32_t>(value), after);
      break;
    case 21:
      EndTrackLoop(track);
      break;
    default:
      break;
  }
}

// Reads and acts on one event at the track's read position (past its delta).
void PlayEvent(MidiSong& song, MidiTrack& track) {
  const MusicSlot& slot = *song.slot;
  uint64_t at = track.position;
  uint32_t status = 0;
  if (!ReadByte(slot, track, at, status)) return;
  if ((status & 0x80) != 0) {
    track.statusType = status >> 4;
    track.statusChannel = status & 15;
  } else {
    --at;  // a data byte under the running status
  }
  const int index = static_cast<int>(track.statusChannel);
  MidiChannel& channel = song.channels[index];
  uint32_t a = 0;
  uint32_t b = 0;
  auto two = [&] { return ReadByte(slot, track, at, a) && ReadByte(slot, track, at, b); };
  switch (track.statusType) {
    case 0x8:
      if (!two()) return;
      MusicNoteOff(&song, index, FinalKey(channel, a));
      break;
    case 0x9:
      if (!two()) return;
      if (b == 0) MusicNoteOff(&song, index, FinalKey(channel, a));
      else if ((channel.flags & MidiChannel::kMuted) == 0) MusicNoteOn(&song, index, FinalKey(channel, a), static_cast<int>(b & 0xFF));
      break;
    case 0xA:
      if (!two()) return;
      for (MusicVoice* v = channel.voices; v != nullptr; v = v->next) {
        if (v->key == a) {
          v->keyPressure = static_cast<uint8_t>(b);
          break;
        }
      }
      break;
    case 0xB:
      if (!two()) return;
      track.position = at;
      ControlChange(song, track, index, a, b, at);
      if ((track.flags & MidiTrack::kJumped) == 0) track.position = at;
      return;
    case 0xC:
      if (!ReadByte(slot, track, at, a)) return;
      channel.program = static_cast<uint8_t>(a);
      break;
    case 0xD:
      if (!ReadByte(slot, track, at, a)) return;
      channel.pressure = static_cast<uint8_t>(a);
      break;
    case 0xE:
      if (!two()) return;
      channel.pitchBend = static_cast<int32_t>(a + b * 128) - 8192;
      MarkChannelPitch(channel);
      break;
    case 0xF:
      if (track.statusChannel == 15) {
        track.position = at;
        if (RunMusicCommand(slot.header + track.data + at, track.length - at, song, track) == 0) EndTrackAtFileEnd(track);
        return;
      }
      if (track.statusChannel == 0) {
        uint64_t skip = 0;
        if (!ReadQuantity(slot, track, at, skip)) return;
        if (skip > track.length - at) {
          EndTrackAtFileEnd(track);
          return;
        }
        at += skip;
      }
      break;
    default:
      break;  // nothing is consumed
  }
  track.position = at;
}

void AdvanceSlot(MusicSlot& slot) {
  for (MidiSong* song : slot.songs) {
    if (song == nullptr || song->playing == 0) continue;
    // Below 1000 us a beat the whole milliseconds are 0: such songs run at
    // 1 ms a beat rather than divide by zero.
    const uint32_t tempo = song->tempo != 0 ? song->tempo : 1;
    const float beats = slot.timeStep * 1000.0f / static_cast<float>(tempo);
    float f = song->beatFrac + beats;
    if (!(f >= 0.0f) || f >= 4294967296.0f) {
      MusicAssertFailed(kSource, __LINE__, "song->beatFrac >= 0.f");
      f = 0.0f;
    }
    const uint32_t n = static_cast<uint32_t>(f);
    song->wholeBeats += n;
    song->beatFrac = f - static_cast<float>(n);
    song->currentTick = static_cast<uint64_t>(song->wholeBeats) * song->ticksPerBeat +
                        static_cast<uint64_t>(song->beatFrac * static_cast<float>(song->ticksPerBeat));
    StepSongFades(*song, slot.timeStep);
    for (uint32_t t = 0; t < song->trackCount && t < kMusicMaxTracks; ++t)
      if (song->tracks[t] != nullptr) PlayTrackEvents(*song, *song->tracks[t]);
  }
  const MidiSong* first = slot.songs[0];
  if (first != nullptr && first->playing != 0 &&
      (first->tracks[0] == nullptr || (first->tracks[0]->flags & MidiTrack::kActive) == 0))
    StopMusicSlot(&slot);
}

bool StepFade(float& value, float& timeLeft, float rate, float dt) {
  if (dt > timeLeft) {
    value += rate * timeLeft;
    return false;
  }
  timeLeft -= dt;
  value += rate * dt;
  return true;
}

uint8_t ControllerValue(float value) {
  const int32_t v = std::isnan(value) ? 0 : static_cast<int32_t>(std::fmin(std::fmax(value, 0.0f), 255.0f));
  return static_cast<uint8_t>(v);
}

void StepChannelFade(MidiChannel& channel, MidiChannel::Fade& fade, uint32_t flag, int controller, float dt) {
  if ((channel.flags & flag) == 0) return;
  if (!StepFade(fade.value, fade.timeLeft, fade.rate, dt)) channel.flags &= ~flag;
  channel.controllers[controller] = ControllerValue(fade.value);
  MarkChannelLevel(channel);
}

}  // namespace

void InitMusicPools() {
  g_freeSongs = nullptr;
  g_freeTracks = nullptr;
  for (uint32_t i = kMusicSongPoolSize; i-- > 0;) {
    std::memset(&g_songRecords[i], 0, sizeof g_songRecords[i]);
    g_songRecords[i].poolLink = g_freeSongs;
    g_freeSongs = &g_songRecords[i];
  }
  for (uint32_t i = kMusicTrackPoolSize; i-- > 0;) {
    g_trackRecords[i] = MidiTrack{};
    GiveTrack(&g_trackRecords[i]);
  }
}

void ShutdownMusicPools() {
  g_freeSongs = nullptr;
  g_freeTracks = nullptr;
}

uint32_t FreeMusicSongs() { return CountFree(g_freeSongs); }
uint32_t FreeMusicTracks() { return CountFree(g_freeTracks); }

void ResetChannel(MidiChannel& channel, uint32_t volumeType) {
  MusicVoice* voices = channel.voices;
  std::memset(&channel, 0, sizeof channel);
  std::memset(channel.controllers, kNoValue, sizeof channel.controllers);
  channel.controllers[0] = 0;
  channel.controllers[7] = 127;
  channel.controllers[10] = 64;
  channel.bendRange = 512;
  channel.volumeType = volumeType;
  channel.voices = voices;
}

MidiSong* LoadSequence(MusicSlot* slot, uint32_t sequenceId, uint32_t songSlot) {
  if (slot == nullptr || slot->taken == 0 || songSlot >= kMusicSongSlots) return nullptr;
  uint32_t i = 0;
  while (i < slot->sequenceCount && MusicSequenceId(*slot, i) != sequenceId) ++i;
  if (i == slot->sequenceCount) return nullptr;
  const uint32_t at = MusicSequenceOffset(*slot, i);
  if (MusicWord(*slot, at) != kMagic) return nullptr;
  const uint32_t trackCount = MusicWord(*slot, at + 12) & 0xFFFF;
  // Both pools are checked before anything changes.
  MidiSong* song = slot->songs[songSlot];
  if (song == nullptr && g_freeSongs == nullptr) {
    MusicAssertFailed(kSource, __LINE__, "newSong != NULL");
    return nullptr;
  }
  uint32_t needed = 0;
  for (uint32_t t = 0; t < trackCount; ++t)
    if (song == nullptr || song->tracks[t] == nullptr) ++needed;
  if (needed > FreeMusicTracks()) {
    MusicAssertFailed(kSource, __LINE__, "trackPtr != NULL");
    return nullptr;
  }
  if (song == nullptr) {
    song = g_freeSongs;
    g_freeSongs = song->poolLink;
    std::memset(song, 0, sizeof *song);
    song->songSlot = songSlot;
    slot->songs[songSlot] = song;
  }
  song->slot = slot;
  for (MidiChannel& channel : song->channels) {
    // A reused song's voices end here: the zeroed channels no longer list them.
    StopChannelVoices(channel);
    std::memset(&channel, 0, sizeof channel);
    ResetChannel(channel, slot->defaultVolumeType);
  }
  song->magic = kMagic;
  song->tempoMicros = MusicWord(*slot, at + 4);
  song->ticksPerBeat = static_cast<uint16_t>(MusicWord(*slot, at + 8));
  song->unused0 = static_cast<uint16_t>(MusicWord(*slot, at + 8) >> 16);
  song->trackCount = static_cast<uint16_t>(trackCount);
  song->unused1 = static_cast<uint16_t>(MusicWord(*slot, at + 12) >> 16);
  song->tempo = song->tempoMicros / 1000;
  for (uint32_t t = 0; t < trackCount; ++t) {
    if (song->tracks[t] == nullptr) song->tracks[t] = TakeTrack();
    MidiTrack& track = *song->tracks[t];
    ResetTrack(track);
    track.startOffset = 0;
    track.data = at + MusicWord(*slot, at + kMusicSequenceHeaderBytes + 4 * t);
    track.length = slot->imageSize - track.data;
  }
  song->sequenceId = sequenceId;
  ResetScript(*song);
  ResetFades(*song);
  song->volume = 1.0f;
  song->pan = 0.5f;
  song->playing = 0;
  return song;
}

void ResetSong(MidiSong* song) {
  if (song == nullptr) return;
  song->playing = 0;
  const uint32_t volumeType = song->slot != nullptr ? song->slot->defaultVolumeType : 0;
  for (MidiChannel& channel : song->channels) {
    StopChannelVoices(channel);
    ResetChannel(channel, volumeType);
  }
  song->currentTick = 0;
  song->wholeBeats = 0;
  song->beatFrac = 0.0f;
  ResetFades(*song);
  ResetScript(*song);
  for (uint32_t t = 0; t < song->trackCount && t < kMusicMaxTracks; ++t)
    if (song->tracks[t] != nullptr) ResetTrack(*song->tracks[t]);
}

void PlaySong(MidiSong* song) {
  if (song == nullptr || song->playing != 0) return;
  song->playing = 1;
  song->script.muteHold = 0;
  song->script.pendingMute = 0;
  song->script.pendingUnmute = 0;
}

void PauseSong(MidiSong* song) {
  if (song == nullptr || song->playing == 0) return;
  song->playing = 0;
  for (MidiChannel& channel : song->channels) ReleaseChannelVoices(channel);
}

void FreeSong(MusicSlot* slot, MidiSong* song) {
  if (slot == nullptr || song == nullptr) return;
  for (MidiSong*& held : slot->songs) {
    if (held != song) continue;
    for (MidiChannel& channel : song->channels) StopChannelVoices(channel);
    for (MidiTrack*& track : song->tracks) {
      if (track != nullptr) GiveTrack(track);
      track = nullptr;
    }
    song->playing = 0;
    song->poolLink = g_freeSongs;
    g_freeSongs = song;
    held = nullptr;
    return;
  }
}

void StartMusicSlot(MusicSlot* slot) {
  if (slot == nullptr) return;
  if (slot->header != nullptr && slot->taken != 0) {
    const int32_t depth = static_cast<int32_t>(MusicWord(*slot, 12));
    const int32_t mode = static_cast<int32_t>(MusicWord(*slot, 16));
    if (mode != -1) SND_SetReverbType(0, mode);
    if (depth != -1) SND_SetReverbDepth(0, depth);
    if (slot->sequenceCount != 0) {
      MidiSong* song = LoadSequence(slot, MusicSequenceId(*slot, 0), 0);
      ResetSong(song);
      PlaySong(song);
    }
  }
  slot->playing = 1;
}

void StopMusicSlot(MusicSlot* slot) {
  if (slot == nullptr) return;
  if (slot->taken != 0)
    for (MidiSong* song : slot->songs)
      if (song != nullptr && song->playing != 0) ResetSong(song);
  slot->playing = 0;
}

void MusicUpdate(float dt) {
  if (g_paused) return;
  for (int i = 0; i < kMusicSlots; ++i) {
    MusicSlot& slot = *GetMusicSlot(i);
    slot.timeStep = slot.taken != 0 ? dt : 0.0f;
  }
  AdvanceMusicVoiceClocks();
  for (int i = 0; i < kMusicSlots; ++i) {
    MusicSlot& slot = *GetMusicSlot(i);
    if (slot.taken != 0) AdvanceSlot(slot);
  }
  UpdateMusicVoices();
  for (int i = 0; i < kMusicSlots; ++i) GetMusicSlot(i)->timeStep = 0.0f;
}

void PauseMusic() {
  g_paused = true;
  PauseMusicVoices();
}

void ResumeMusic() {
  g_paused = false;
  // Paused voices sit at pitch 0 until their pitch is sent again.
  for (int i = 0; i < kMusicSlots; ++i) {
    MusicSlot& slot = *GetMusicSlot(i);
    if (slot.taken == 0) continue;
    for (MidiSong* song : slot.songs)
      if (song != nullptr)
        for (MidiChannel& channel : song->channels) MarkChannelPitch(channel);
  }
}

bool IsMusicPaused() { return g_paused; }

uint8_t* MusicVariables() { return g_variables; }

void PlayTrackEvents(MidiSong& song, MidiTrack& track) {
  if ((track.flags & MidiTrack::kActive) == 0 || song.slot == nullptr || song.slot->header == nullptr) return;
  const MusicSlot& slot = *song.slot;
  uint64_t at = track.position;
  uint64_t delta = 0;
  if (!ReadQuantity(slot, track, at, delta)) return;
  while ((track.flags & (MidiTrack::kActive | MidiTrack::kJumped)) == MidiTrack::kActive && song.playing != 0 &&
         song.currentTick >= track.tickTotal + delta + track.startOffset) {
    track.tickTotal += delta;
    track.position = at;
    PlayEvent(song, track);
    if ((track.flags & MidiTrack::kActive) == 0) break;
    at = track.position;
    if (!ReadQuantity(slot, track, at, delta)) break;
  }
  track.flags &= ~MidiTrack::kJumped;
}

void JumpTrack(MidiTrack& track, uint64_t position) {
  track.position = position;
  track.flags |= MidiTrack::kJumped;
}

void PushTrackLoop(MidiTrack& track, int32_t count, uint64_t returnPosition) {
  if (track.curLevel + 1 >= kMusicMaxNestedLoops) {
    MusicAssertFailed("engine/src/vrkSound/musscript", __LINE__, "curLevel < MUSSCRIPT_MaxNestedLoops");
    return;
  }
  ++track.curLevel;
  MidiTrack::Loop& loop = track.loops[track.curLevel];
  loop.position = static_cast<uint32_t>(returnPosition);
  loop.count = count == 0 ? -1 : count;
}

void EndTrackLoop(MidiTrack& track) {
  if (track.curLevel < 0) return;
  MidiTrack::Loop& loop = track.loops[track.curLevel];
  if (loop.count != -1 && --loop.count == 0) {
    --track.curLevel;
    return;
  }
  JumpTrack(track, loop.position);
}

void StepSongFades(MidiSong& song, float dt) {
  bool stepped = false;
  for (SongFade* fade : {&song.volumeFade, &song.panFade}) {
    if (fade->running == 0) continue;
    if (!StepFade(fade->level, fade->timeLeft, fade->rate, dt)) fade->running = 0;
    stepped = true;
  }
  if (stepped) MarkSongLevels(song);
  for (MidiChannel& channel : song.channels) {
    StepChannelFade(channel, channel.volumeFade, MidiChannel::kVolumeFade, 7, dt);
    StepChannelFade(channel, channel.panFade, MidiChannel::kPanFade, 10, dt);
  }
}

}  // namespace vrk
