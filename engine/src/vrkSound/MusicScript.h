// The script commands embedded in music tracks (status 0xFF: command number,
// argument length L, L argument bytes): song and channel control, mutes with
// hold, fades, loops, jumps through the file's label table and arithmetic on
// the 256 music variables. Every command checks what the data names against
// the file, the pools and the tables, and refuses what lies outside them.
#pragma once
#include <cstdint>

namespace vrk {

struct MidiSong;
struct MidiTrack;

// Runs the command whose number is at `data` (available bytes from there to
// the end of the music file) for the issuing song and track, whose read
// position is at the command byte. Returns L + 2, the bytes it took; 0 when
// the command runs past the end of the file (the track is then ended).
uint32_t RunMusicCommand(const uint8_t* data, uint64_t available, MidiSong& song, MidiTrack& track);

// Mutes and unmutes of a channel that respect the song's mute hold.
void MuteMusicChannel(MidiSong* song, uint32_t channel);
void UnmuteMusicChannel(MidiSong* song, uint32_t channel);

}  // namespace vrk
