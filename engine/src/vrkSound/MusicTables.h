// The music code's lookup tables that sound effects share: pitch as a
// coarse step of whole semitones and a fine step of 1/256 semitone.
#pragma once
#include <cstdint>

namespace vrk {

inline constexpr int kCoarsePitchEntries = 120;
inline constexpr int kFinePitchEntries = 256;

// Builds the tables (once; later calls do nothing).
void InitMusicTables();
// 2^((i - 60) / 12) for i in 0 ... 119.
float CoarsePitch(int i);
// 2^(j / 3072) for j in 0 ... 255.
float FinePitch(int j);

}  // namespace vrk
