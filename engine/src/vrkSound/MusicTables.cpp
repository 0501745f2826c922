#include "vrkSound/MusicTables.h"

#include <cmath>

namespace vrk {
namespace {

float g_coarse[kCoarsePitchEntries];
float g_fine[kFinePitchEntries];
bool g_built = false;

}  // namespace

void InitMusicTables() {
  if (g_built) return;
  for (int i = 0; i < kCoarsePitchEntries; ++i) g_coarse[i] = std::exp2(static_cast<float>(i - 60) / 12.0f);
  for (int j = 0; j < kFinePitchEntries; ++j) g_fine[j] = std::exp2(static_cast<float>(j) / 3072.0f);
  g_built = true;
}

float CoarsePitch(int i) {
  InitMusicTables();
  return i >= 0 && i < kCoarsePitchEntries ? g_coarse[i] : 0.0f;
}

float FinePitch(int j) {
  InitMusicTables();
  return j >= 0 && j < kFinePitchEntries ? g_fine[j] : 0.0f;
}

}  // namespace vrk
