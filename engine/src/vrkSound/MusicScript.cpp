#include "vrkSound/MusicScript.h"

#include <algorithm>
#include <cstring>

#include "foundation/DebugOutput.h"
#include "vrkSound/MusicSequencer.h"
#include "vrkSound/MusicVoice.h"

namespace vrk {
namespace {

constexpr const char* kSource = "engine/src/vrkSound/musscript";
constexpr uint32_t kOwnSongSlot = 127;

// What one command sees.
struct Attributes {
  MusicSlot* slot;
  MidiSong* song;    // the issuing song
  MidiTrack* track;  // the issuing track
  MusicScriptState* state;
  MidiSong* selectedSlot;   // the song in the selected song slot, or null
  MidiChannel* channel;     // its selected channel, or null
  uint8_t args[256];
  uint32_t length;
};

uint8_t* Var() { return MusicVariables(); }

MidiSong* SongInSlot(const MusicSlot& slot, uint32_t songSlot) {
  return songSlot < kMusicSongSlots ? slot.songs[songSlot] : nullptr;
}

void JumpToLabel(Attributes& at, uint32_t label) {
  if (label >= at.slot->labelCount) {
    ReportError("MUSIC: a jump to label %u, beyond the %u labels of %s, is refused\n", label, at.slot->labelCount,
                at.slot->name);
    return;
  }
  JumpTrack(*at.track, MusicWord(*at.slot, at.slot->labelTable + 4 * label));
}

void ChannelFade(MidiSong* song, MidiChannel* channel, uint32_t beats, uint32_t target, bool volume) {
  if (song == nullptr || channel == nullptr || song->playing == 0 || song->tempo == 0 || beats == 0) return;
  const float time = static_cast<float>(beats) * static_cast<float>(song->tempo) * 0.001f;
  MidiChannel::Fade& fade = volume ? channel->volumeFade : channel->panFade;
  fade.value = channel->controllers[volume ? 7 : 10];
  fade.timeLeft = time;
  fade.rate = (static_cast<float>(target) - fade.value) / time;
  channel->flags |= volume ? MidiChannel::kVolumeFade : MidiChannel::kPanFade;
}

void SlotFade(MidiSong& song, uint32_t beats, uint32_t target, bool volume) {
  SongFade& fade = volume ? song.volumeFade : song.panFade;
  const float level = static_cast<float>(target) * 0.007874016f;
  const float time = static_cast<float>(beats) * static_cast<float>(song.tempo) * 0.001f;
  if (!(time > 0.0f)) {
    // A zero duration (or a song at 0 ms a beat) sets the level at once.
    fade.level = level;
    fade.running = 0;
    MarkSongLevels(song);
    return;
  }
  fade.timeLeft = time;
  fade.rate = (level - fade.level) / time;
  fade.running = 1;
}

uint32_t Mask(const Attributes& at) { return at.args[0] | (static_cast<uint32_t>(at.args[1]) << 8); }

void UpdateMute(MidiSong& song, uint32_t mask) {
  MusicScriptState& s = song.script;
  s.muteHold &= ~mask;
  for (uint32_t n = 0; n < kMusicChannels; ++n) {
    if ((s.pendingUnmute & (1u << n)) != 0) UnmuteMusicChannel(&song, n);
    if ((s.pendingMute & (1u << n)) != 0) MuteMusicChannel(&song, n);
  }
  s.pendingMute &= ~mask;
  s.pendingUnmute &= ~mask;
}

bool Compare(uint8_t command, uint8_t value, uint8_t operand) {
  switch (command) {
    case 57: return value == operand;
    case 58: return value != operand;
    case 59: return value < operand;
    case 60: return value > operand;
    case 61: return value <= operand;
    case 62: return value >= operand;
    case 63: return (value & operand) != 0;
    default: return (value & operand) == 0;
  }
}

// The commands that need the song in the selected song slot.
void RunOnSelectedSong(uint8_t command, Attributes& at) {
  MidiSong& song = *at.selectedSlot;
  const uint8_t a = at.args[0];
  const uint8_t b = at.args[1];
  const uint8_t c = at.args[2];
  switch (command) {
    case 5: song.tempo = ((static_cast<uint32_t>(a) << 16) | (b << 8) | c) / 1000; break;
    case 6: {
      uint32_t i = 0;
      while (i < at.slot->sequenceCount && MusicSequenceId(*at.slot, i) != a) ++i;
      if (i == at.slot->sequenceCount) {
        MusicAssertFailed(kSource, __LINE__, "i < musSong->header->numSequences");
        break;
      }
      song.tempo = MusicWord(*at.slot, MusicSequenceOffset(*at.slot, i) + 4) / 1000;
      break;
    }
    case 7:
      if (a == 0) {
        ReportError("MUSIC: a tempo change to 0 percent is refused\n");
        break;
      }
      song.tempo = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{song.tempo} * 100 / a, UINT32_MAX));
      break;
    case 8: case 11: PlaySong(&song); break;
    case 9: ResetSong(&song); break;
    case 10: PauseSong(&song); break;
    case 14:
      song.volume = static_cast<float>(a) / 127.0f;
      MarkSongLevels(song);
      break;
    case 15: song.pan = static_cast<float>(a) / 127.0f; break;
    case 18: MuteMusicChannel(&song, at.state->selectedChannel); break;
    case 19: UnmuteMusicChannel(&song, at.state->selectedChannel); break;
    case 20: case 21: case 75: {
      const uint32_t mask = Mask(at);
      for (uint32_t n = 0; n < kMusicChannels; ++n) {
        const bool set = (mask & (1u << n)) != 0;
        if (set && command != 21) MuteMusicChannel(&song, n);
        else if (set || command == 75) UnmuteMusicChannel(&song, n);
      }
      break;
    }
    case 22: ChannelFade(&song, at.channel, a, b, true); break;
    case 23: ChannelFade(&song, at.channel, a, b, false); break;
    case 24: SlotFade(song, a, b, true); break;
    case 25: SlotFade(song, a, b, false); break;
    case 35: {
      const uint64_t micros = uint64_t{song.tempo} * 1000;
      Var()[a] = static_cast<uint8_t>(micros);
      Var()[b] = static_cast<uint8_t>(micros >> 8);
      Var()[c] = static_cast<uint8_t>(micros >> 16);
      break;
    }
    case 37: Var()[a] = static_cast<uint8_t>(static_cast<int32_t>(std::clamp(song.volume * 127.0f, 0.0f, 255.0f))); break;
    case 38: Var()[a] = static_cast<uint8_t>(static_cast<int32_t>(std::clamp(song.pan * 127.0f, 0.0f, 255.0f))); break;
    case 41: {
      uint32_t muted = 0;
      for (uint32_t n = 0; n < kMusicChannels; ++n)
        if ((song.channels[n].flags & MidiChannel::kMuted) != 0) muted |= 1u << n;
      Var()[a] = static_cast<uint8_t>(muted);
      Var()[b] = static_cast<uint8_t>(muted >> 8);
      break;
    }
    case 77: UpdateMute(song, Mask(at)); break;
    case 78: case 79: {
      const uint32_t mask = Mask(at);
      for (uint32_t n = 0; n < kMusicChannels; ++n) {
        if ((mask & (1u << n)) == 0) continue;
        song.channels[n].volumeType = command == 78 ? 0 : 1;
        MarkChannelLevel(song.channels[n]);
      }
      break;
    }
    default: break;
  }
}

// The commands on the selected channel (ignored without one).
void RunOnChannel(uint8_t command, Attributes& at) {
  MidiChannel& channel = *at.channel;
  const uint8_t a = at.args[0];
  switch (command) {
    case 16: channel.controllers[7] = a; MarkChannelLevel(channel); break;
    case 17: channel.controllers[10] = a; break;
    case 26: channel.program = a; break;
    case 28: channel.transpose = static_cast<int8_t>(a); break;
    case 29: channel.flags |= MidiChannel::kTransposeOff; break;
    case 30: channel.flags &= ~MidiChannel::kTransposeOff; break;
    case 39: Var()[a] = channel.controllers[7]; break;
    case 40: Var()[a] = channel.controllers[10]; break;
    case 44: Var()[a] = channel.program; break;
    default: break;
  }
}

bool IsSelectedSongCommand(uint8_t c) {
  return (c >= 5 && c <= 11) || c == 14 || c == 15 || (c >= 18 && c <= 25) || c == 35 ||
         c == 37 || c == 38 || c == 41 || c == 75 || c == 77 || c == 78 || c == 79;
}

bool IsChannelCommand(uint8_t c) {
  return c == 16 || c == 17 || c == 26 || c == 28 || c == 29 || c == 30 || c == 39 || c == 40 || c == 44;
}

void Run(uint8_t command, Attributes& at) {
  uint8_t* var = Var();
  const uint8_t a = at.args[0];
  const uint8_t b = at.args[1];
  const uint8_t c = at.args[2];
  MidiTrack& track = *at.track;
  if (IsSelectedSongCommand(command)) {
    if (at.selectedSlot != nullptr) RunOnSelectedSong(command, at);
    return;
  }
  if (IsChannelCommand(command)) {
    if (at.channel != nullptr) RunOnChannel(command, at);
    return;
  }
  switch (command) {
    case 0: at.state->selectedChannel = static_cast<uint32_t>(a) - 1; break;
    case 1: at.state->selectedSlot = a == kOwnSongSlot ? at.song->songSlot : a; break;
    case 2: {
      at.state->sequenceId = a;
      const uint32_t songSlot = at.state->selectedSlot;
      LoadSequence(at.slot, a, songSlot);
      MidiSong* loaded = SongInSlot(*at.slot, songSlot);
      if (loaded == nullptr) MusicAssertFailed(kSource, __LINE__, "attributes->selectedSlot != NULL");
      ResetSong(loaded);
      break;
    }
    case 34: var[a] = at.selectedSlot != nullptr ? static_cast<uint8_t>(at.selectedSlot->sequenceId) : 255; break;
    case 36: var[a] = at.selectedSlot != nullptr ? static_cast<uint8_t>(at.selectedSlot->playing) : 0; break;
    case 46: PushTrackLoop(track, a, track.position); break;
    case 47: EndTrackLoop(track); break;
    case 48:
      if (track.curLevel >= 0) {
        JumpTrack(track, a + 256u * b + 65536u * c);
        --track.curLevel;
      }
      break;
    case 50: case 72: JumpToLabel(at, a); break;
    case 51: var[b] = a; break;
    case 52: var[b] = var[a]; break;
    case 53: var[b] = static_cast<uint8_t>(var[b] + a); break;
    case 54: var[b] = static_cast<uint8_t>(var[b] - a); break;
    case 55: var[b] = static_cast<uint8_t>(var[b] | a); break;
    case 56: var[b] = static_cast<uint8_t>(var[b] & ~a); break;
    case 57: case 58: case 59: case 60: case 61: case 62: case 63: case 64:
      if (Compare(command, var[a], b)) JumpToLabel(at, c);
      break;
    case 65: track.flags |= MidiTrack::kVarArg0; break;
    case 66: track.flags |= MidiTrack::kVarArg1; break;
    case 67: track.flags |= MidiTrack::kVarArg2; break;
    case 68: track.flags &= ~MidiTrack::kActive; break;
    case 76: at.song->script.muteHold |= Mask(at); break;
    case 80: var[b] = static_cast<uint8_t>(var[b] * a); break;
    case 81:
      if (a == 0) ReportError("MUSIC: a division of a music variable by 0 is refused\n");
      else var[b] = static_cast<uint8_t>(var[b] / a);
      break;
    default: break;  // 96-105 (stream commands), 240 and 241: nothing
  }
}

bool HasHandler(uint8_t c) {
  return c <= 2 || (c >= 5 && c <= 11) || (c >= 14 && c <= 26) || (c >= 28 && c <= 30) || (c >= 34 && c <= 41) ||
         c == 44 || (c >= 46 && c <= 48) || (c >= 50 && c <= 68) || c == 72 || (c >= 75 && c <= 81) ||
         (c >= 96 && c <= 105) || c == 240 || c == 241;
}

}  // namespace

uint32_t RunMusicCommand(const uint8_t* data, uint64_t available, MidiSong& song, MidiTrack& track) {
  if (data == nullptr || available < 2 || available - 2 < data[1]) return 0;
  const uint8_t command = data[0];
  const uint32_t length = data[1];
  track.position += length + 2;
  if (!HasHandler(command) || song.slot == nullptr) return length + 2;
  Attributes at{};
  std::memcpy(at.args, data + 2, length);
  at.length = length;
  at.slot = song.slot;
  at.song = &song;
  at.track = &track;
  at.state = &song.script;
  at.selectedSlot = SongInSlot(*song.slot, song.script.selectedSlot);
  if (at.selectedSlot != nullptr && song.script.selectedChannel < kMusicChannels)
    at.channel = &at.selectedSlot->channels[song.script.selectedChannel];
  if (command < 65 || command > 67) {
    static constexpr uint32_t kFlags[3] = {MidiTrack::kVarArg0, MidiTrack::kVarArg1, MidiTrack::kVarArg2};
    for (int n = 0; n < 3; ++n) {
      if ((track.flags & kFlags[n]) == 0) continue;
      track.flags &= ~kFlags[n];
      at.args[n] = Var()[at.args[n]];
    }
  }
  Run(command, at);
  return length + 2;
}

void MuteMusicChannel(MidiSong* song, uint32_t channel) {
  if (song == nullptr || channel >= kMusicChannels) return;
  const uint32_t bit = 1u << channel;
  MusicScriptState& s = song->script;
  if ((s.muteHold & bit) != 0) {
    s.pendingMute |= bit;
    s.pendingUnmute &= ~bit;
    return;
  }
  song->channels[channel].flags |= MidiChannel::kMuted;
  ReleaseChannelVoices(song->channels[channel]);
}

void UnmuteMusicChannel(MidiSong* song, uint32_t channel) {
  if (song == nullptr || channel >= kMusicChannels) return;
  const uint32_t bit = 1u << channel;
  MusicScriptState& s = song->script;
  if ((s.muteHold & bit) != 0) {
    s.pendingUnmute |= bit;
    s.pendingMute &= ~bit;
    return;
  }
  song->channels[channel].flags &= ~MidiChannel::kMuted;
}

}  // namespace vrk
