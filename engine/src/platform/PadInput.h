// PadInput: the holder of the pad system and of the playback that may stand in
// for the live pad. The controller manager reads GetDevice each frame; rumble
// drives GetPad.
#pragma once
#include <cstdint>

#include "platform/ControllerDevice.h"

class PS2Pad;
class PS2PadSystem;
class PS2ControllerPlaybackStream;

class PadInput {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemVrkInput;

  // Creates the holder and the pad system (the game passes mode 0).
  static void Create(int32_t mode);
  // Stops any playback and deletes the pad system.
  static void Destroy();
  static bool Exists();

  // Updates the pads; advances a playing playback by one record and drops it
  // when it has ended (the live pad is current again).
  static void Poll();
  // The playback while one plays, else pad 0 (null before Create).
  static ControllerDevice* GetDevice();
  static PS2Pad* GetPad();
  static PS2PadSystem* GetPadSystem();

  // Starts a playback of the file when none plays (start-up passes option
  // "playbackfile" when it is not empty).
  static void StartPlayback(const char* fileName);
  static void StopPlayback();
  static PS2ControllerPlaybackStream* GetPlayback();
};
