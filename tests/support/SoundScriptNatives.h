// The script assembler's text of the "soundscript" native class: its
// natives in their binding order, for tests and fuzz targets that load sound
// scripts.
#pragma once

namespace support {

inline constexpr const char* kSoundScriptNatives = R"(
package native
class soundscript native 0 0
  native GetLayerCount() -> int
  native IsScriptRunning() -> bool
  native IsLayerPlaying(int layer) -> bool
  native WaitAllLayers()
  native WaitLayer(int layer)
  native PlayLayerAndWait(int layer)
  native PlayLayer(int layer)
  native StopLayer(int layer)
  native ReleaseFinishedLayers()
  native FadeVolume(float target, float time)
  native FadePitch(float target, float time)
  native FadeLayerVolume(int layer, float target, float time)
  native FadeLayerPitch(int layer, float target, float time)
  native FadeVolumeAndWait(float target, float time)
  native FadePitchAndWait(float target, float time)
  native FadeLayerVolumeAndWait(int layer, float target, float time)
  native FadeLayerPitchAndWait(int layer, float target, float time)
  native SetSoundVar(int variable, int value)
  native GetListenerDistance() -> float
end
)";

}  // namespace support
