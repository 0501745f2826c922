// A pad source for tests: what each port holds is set directly, and the motor
// settings sent to the pads are recorded. Install it with
// console::pad::SetPadSource and remove it again (null) when done.
#pragma once
#include <cstdint>
#include <vector>

#include "console/host/Pads.h"

namespace console::test {

class FakePads final : public host::PadSource {
 public:
  struct MotorCall {
    int port;
    bool small;
    uint8_t big;
  };

  host::PadReading Read(int port, uint64_t) override {
    return port >= 0 && port < host::kPadPorts ? ports[port] : host::PadReading{};
  }
  void SetMotors(int port, bool small, uint8_t big) override { motors.push_back({port, small, big}); }

  // Port 0 (or another) holds an analog pad at rest.
  void Plug(int port = 0) {
    ports[port] = host::PadReading{};
    ports[port].connected = true;
  }
  void Unplug(int port = 0) { ports[port] = host::PadReading{}; }
  // A digital button channel down or up, with its pressure.
  void Press(int channel, bool down, int port = 0) {
    ports[port].channels[channel] = down ? 0xFF : 0;
    const int p = host::PressureChannelOf(channel);
    if (p >= 0) ports[port].channels[p] = down ? 0xFF : 0;
  }
  void Stick(int xChannel, int x, int y, int port = 0) {
    ports[port].channels[xChannel] = static_cast<uint8_t>(x);
    ports[port].channels[xChannel + 1] = static_cast<uint8_t>(y);
  }

  host::PadReading ports[host::kPadPorts];
  std::vector<MotorCall> motors;
};

}  // namespace console::test
