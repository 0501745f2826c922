#include "vrkSound/MusicTables.h"

#include <cmath>

namespace vrk {
namespace {

float g_coarse[kCoarsePitchEntries];
float g_fine[kFinePitchEntries];
float g_level[kLevelEntries];
float g_sine[kSineEntries];
float g_decibel[kDecibelEntries];
bool g_built = false;

int Limit(int i, int entries) { return i < 0 ? 0 : (i >= entries ? entries - 1 : i); }

}  // namespace

void InitMusicTables() {
  if (g_built) return;
  for (int i = 0; i < kCoarsePitchEntries; ++i) g_coarse[i] = powf(2.0f, static_cast<float>(i - 60) / 12.0f);
  for (int j = 0; j < kFinePitchEntries; ++j) g_fine[j] = powf(2.0f, static_cast<float>(j) / 3072.0f);
  g_level[0] = 96.0f;
  for (int v = 1; v < kLevelEntries; ++v) {
    const float f = static_cast<float>(v);
    const float db = -log10f(f * f * 6.200012e-5f) * 0.20833334f;
    g_level[v] = (db < 1.0f ? db : 1.0f) * 96.0f;
  }
  const float quarter = 3.14159265358979f / 2.0f;
  for (int k = 0; k < kSineEntries; ++k) g_sine[k] = sinf(static_cast<float>(k) / 128.0f * quarter);
  for (int k = 0; k < kDecibelEntries; ++k) g_decibel[k] = powf(10.0f, static_cast<float>(k) * 0.1f * 0.05f - 5.0f);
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

float MusicLevel(int v) {
  InitMusicTables();
  return g_level[Limit(v, kLevelEntries)];
}

float MusicSine(int k) {
  InitMusicTables();
  return g_sine[Limit(k, kSineEntries)];
}

float MusicDecibel(int k) {
  InitMusicTables();
  return g_decibel[Limit(k, kDecibelEntries)];
}

}  // namespace vrk
