// The pads with a window (SDL2): the keyboard is the pad in port 0, and the
// first two game controllers (SDL's game-controller mapping) are the pads in
// ports 0 and 1; the keyboard and the first controller share port 0. The
// window's thread pumps SDL's events, so it drives this source: Start once
// SDL is up, Handle for each event, Tick on each turn of its loop. Rumble
// goes to a controller that has motors.
//
// Keyboard: arrows d-pad; W A S D left stick; I J K L right stick; Space
// cross; F circle; R triangle; C square; Q L1; 1 L2; E R1; 3 R2; Z L3; X R3;
// Enter start; Backspace select.
#pragma once
#include <SDL.h>

#include <mutex>

#include "console/host/Pads.h"

namespace console::host {

class SdlPads final : public PadSource {
 public:
  PadReading Read(int port, uint64_t frame) override;
  void SetMotors(int port, bool small, uint8_t big) override;

  // The window's thread.
  void Start();
  void Handle(const SDL_Event& event);
  void Tick();

 private:
  PadReading Sample(int port) const;
  void SendRumble(int port);

  std::mutex mu_;
  bool started_ = false;
  PadReading latest_[kPadPorts];
  struct Motor {
    bool small = false;
    uint8_t big = 0;
    bool dirty = false;
    uint32_t sentAt = 0;
  } motors_[kPadPorts];
  SDL_GameController* controllers_[kPadPorts] = {};
};

}  // namespace console::host
