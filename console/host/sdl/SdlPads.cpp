#include "console/host/sdl/SdlPads.h"

#include <algorithm>
#include <cstdio>

namespace console::host {
namespace {

struct KeyButton {
  SDL_Scancode key;
  int channel;
};

constexpr KeyButton kKeys[] = {
    {SDL_SCANCODE_UP, kPadUp},           {SDL_SCANCODE_DOWN, kPadDown},
    {SDL_SCANCODE_LEFT, kPadLeft},       {SDL_SCANCODE_RIGHT, kPadRight},
    {SDL_SCANCODE_SPACE, kPadCross},     {SDL_SCANCODE_F, kPadCircle},
    {SDL_SCANCODE_R, kPadTriangle},      {SDL_SCANCODE_C, kPadSquare},
    {SDL_SCANCODE_Q, kPadL1},            {SDL_SCANCODE_1, kPadL2},
    {SDL_SCANCODE_E, kPadR1},            {SDL_SCANCODE_3, kPadR2},
    {SDL_SCANCODE_Z, kPadL3},            {SDL_SCANCODE_X, kPadR3},
    {SDL_SCANCODE_RETURN, kPadStart},    {SDL_SCANCODE_BACKSPACE, kPadSelect},
};

struct ControllerButton {
  SDL_GameControllerButton button;
  int channel;
};

constexpr ControllerButton kButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadUp},         {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadLeft},     {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadRight},
    {SDL_CONTROLLER_BUTTON_A, kPadCross},            {SDL_CONTROLLER_BUTTON_B, kPadCircle},
    {SDL_CONTROLLER_BUTTON_Y, kPadTriangle},         {SDL_CONTROLLER_BUTTON_X, kPadSquare},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadL1},    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadR1},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, kPadL3},       {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kPadR3},
    {SDL_CONTROLLER_BUTTON_START, kPadStart},        {SDL_CONTROLLER_BUTTON_BACK, kPadSelect},
};

// A trigger counts as pressed past a quarter of its travel.
constexpr int kTriggerDown = 8192;
// Rumble is sent for a second and renewed every half second while it runs.
constexpr uint32_t kRumbleMs = 1000;
constexpr uint32_t kRenewMs = 500;

uint8_t StickByte(Sint16 v) { return static_cast<uint8_t>((static_cast<int>(v) + 32768) >> 8); }

void Press(PadReading& r, int channel, uint8_t pressure) {
  r.channels[channel] = 0xFF;
  const int p = PressureChannelOf(channel);
  if (p >= 0) r.channels[p] = std::max(r.channels[p], pressure);
}

// A key pair moves one stick byte to its end.
void KeyStick(const Uint8* keys, SDL_Scancode low, SDL_Scancode high, uint8_t& value) {
  if (keys[low] && !keys[high]) value = 0;
  if (keys[high] && !keys[low]) value = 255;
}

}  // namespace

PadReading SdlPads::Read(int port, uint64_t) {
  if (port < 0 || port >= kPadPorts) return PadReading{};
  std::lock_guard<std::mutex> lock(mu_);
  return latest_[port];
}

void SdlPads::SetMotors(int port, bool small, uint8_t big) {
  if (port < 0 || port >= kPadPorts) return;
  std::lock_guard<std::mutex> lock(mu_);
  Motor& m = motors_[port];
  if (m.small != small || m.big != big) m.dirty = true;
  m.small = small;
  m.big = big;
}

void SdlPads::Start() {
  // Controllers already plugged in arrive as "added" events.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    std::fprintf(stderr, "console: no game controllers (%s); the keyboard is the pad\n", SDL_GetError());
  started_ = true;
}

void SdlPads::Handle(const SDL_Event& e) {
  if (e.type == SDL_CONTROLLERDEVICEADDED) {
    for (auto*& c : controllers_) {
      if (c) continue;
      c = SDL_GameControllerOpen(e.cdevice.which);
      break;
    }
  } else if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
    for (auto*& c : controllers_) {
      if (c && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == e.cdevice.which) {
        SDL_GameControllerClose(c);
        c = nullptr;
      }
    }
  }
}

PadReading SdlPads::Sample(int port) const {
  PadReading r;
  SDL_GameController* c = controllers_[port];
  // The keyboard is always the pad of port 0.
  r.connected = started_ && (port == 0 || c != nullptr);
  if (c) {
    for (const ControllerButton& b : kButtons)
      if (SDL_GameControllerGetButton(c, b.button)) Press(r, b.channel, 255);
    const Sint16 left = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    const Sint16 right = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    if (left > kTriggerDown) Press(r, kPadL2, static_cast<uint8_t>(left >> 7));
    if (right > kTriggerDown) Press(r, kPadR2, static_cast<uint8_t>(right >> 7));
    r.channels[kPadLeftX] = StickByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
    r.channels[kPadLeftY] = StickByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    r.channels[kPadRightX] = StickByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
    r.channels[kPadRightY] = StickByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
  }
  if (port == 0 && started_) {
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    for (const KeyButton& k : kKeys)
      if (keys[k.key]) Press(r, k.channel, 255);
    KeyStick(keys, SDL_SCANCODE_A, SDL_SCANCODE_D, r.channels[kPadLeftX]);
    KeyStick(keys, SDL_SCANCODE_W, SDL_SCANCODE_S, r.channels[kPadLeftY]);
    KeyStick(keys, SDL_SCANCODE_J, SDL_SCANCODE_L, r.channels[kPadRightX]);
    KeyStick(keys, SDL_SCANCODE_I, SDL_SCANCODE_K, r.channels[kPadRightY]);
  }
  return r;
}

void SdlPads::SendRumble(int port) {
  SDL_GameController* c = controllers_[port];
  Motor& m = motors_[port];
  const bool on = m.small || m.big != 0;
  const uint32_t now = SDL_GetTicks();
  if (!c || !(m.dirty || (on && now - m.sentAt >= kRenewMs))) return;
  // The big motor is the low-frequency one.
  SDL_GameControllerRumble(c, static_cast<Uint16>(m.big * 257), m.small ? 0xFFFF : 0, on ? kRumbleMs : 0);
  m.dirty = false;
  m.sentAt = now;
}

void SdlPads::Tick() {
  PadReading fresh[kPadPorts];
  for (int port = 0; port < kPadPorts; ++port) fresh[port] = Sample(port);
  std::lock_guard<std::mutex> lock(mu_);
  for (int port = 0; port < kPadPorts; ++port) {
    latest_[port] = fresh[port];
    SendRumble(port);
  }
}

}  // namespace console::host
