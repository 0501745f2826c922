// The music code's lookup tables, which sound effects share: pitch as a
// coarse step of whole semitones and a fine step of 1/256 semitone, the
// attenuation of a MIDI value, a sine table for vibrato and panning, and the
// amplitude of a level on the 0-100 scale in steps of 0.1.
#pragma once
#include <cstdint>

namespace vrk {

inline constexpr int kCoarsePitchEntries = 120;
inline constexpr int kFinePitchEntries = 256;
inline constexpr int kLevelEntries = 128;
inline constexpr int kSineEntries = 513;  // a quarter period is 128 entries
inline constexpr int kDecibelEntries = 1010;

// Builds the tables (once; later calls do nothing).
void InitMusicTables();
// 2^((i - 60) / 12) for i in 0 ... 119.
float CoarsePitch(int i);
// 2^(j / 3072) for j in 0 ... 255.
float FinePitch(int j);
// The attenuation in dB of MIDI value v (velocity or volume), at most 96;
// v is limited to 0 ... 127.
float MusicLevel(int v);
// sin(k / 128 x pi / 2), k limited to 0 ... 512.
float MusicSine(int k);
// The amplitude of level k / 10 on the 0-100 scale (100 is 1.0); k limited
// to 0 ... 1009.
float MusicDecibel(int k);

}  // namespace vrk
