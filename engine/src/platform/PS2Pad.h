// The console's DualShock 2 pads as controller devices. PS2PadSystem loads
// the pad driver on the IOP, starts the pad library and owns one PS2PadPort
// (the library's socket with its DMA buffer, the button profile and the
// actuator bytes) and one PS2Pad per port in use.
//
// A pad reads as connected only while its port is stable and it reports both
// sticks (analog mode); otherwise every button reads up, axes and pressures 0.
// Sticks have a round dead zone of radius 40 (of 128) and reach full
// deflection at radius 127, keeping their direction.
#pragma once
#include <cstdint>

#include "platform/ControllerDevice.h"

class PS2PadPort : public InputHeapObject {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemVrkInput;
  static constexpr int32_t kBufferSize = 256;
  static constexpr int32_t kBufferAlignment = 64;
  // Flag bits.
  static constexpr int32_t kOpen = 1;
  static constexpr int32_t kNoLink = 2;
  static constexpr int32_t kError = 4;
  static constexpr int32_t kStable = 8;

  explicit PS2PadPort(int32_t port);
  // Closes the socket and frees the buffer.
  ~PS2PadPort();

  // Opens the pad library's socket for the port (when not open); open when
  // the socket number is not negative.
  void Open();
  void Close();
  // Follows the port's state; while stable reads the profile when the state
  // changed and sends the actuator bytes when they changed.
  void UpdateState(bool smallMotor, float bigMotor);
  // The latest pad data (32 channel bytes); false when none could be read.
  bool Read(uint8_t* data);

  bool IsOpen() const { return (flags_ & kOpen) != 0; }
  bool IsStable() const { return (flags_ & kStable) != 0; }
  int32_t GetPort() const { return port_; }
  int32_t GetSocket() const { return socket_; }
  int32_t GetFlags() const { return flags_; }
  // Whether the profile reports channel c.
  bool ReportsChannel(int channel) const;
  const uint8_t* GetProfile() const { return profile_; }
  const uint8_t* GetActuator() const { return actuator_; }

 private:
  int32_t port_;
  int32_t socket_ = -1;
  int32_t flags_ = 0;
  uint8_t* buffer_ = nullptr;
  uint8_t profile_[4] = {};
  uint8_t actuator_[2] = {};
};

class PS2Pad : public ControllerDevice, public InputHeapObject {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemVrkInput;
  static constexpr int32_t kDataSize = 32;
  // Dead zone and full-deflection radii of the sticks.
  static constexpr float kDeadZone = 40.0f;
  static constexpr float kDeflectionScale = 0.011494253f;  // 1 / 87
  // An axis above this counts as input.
  static constexpr float kInputThreshold = 0.125f;

  // The pad library's channel of each game button, and its pressure channel
  // (-1: none).
  static const int kDigitalChannel[kNumButtons];
  static const int kPressureChannel[kNumButtons];

  explicit PS2Pad(PS2PadPort* port);

  // Once a frame: the port's state and motors, then the pad's data.
  void Update();
  // Motor requests, sent on the next Update; only index 0 exists.
  void SetSmallMotor(int index, bool on);
  void SetBigMotor(int index, float level);

  bool IsConnected() override { return connected_; }
  bool IsAnyButtonDown() override;
  bool IsAnyInput() override;
  bool IsButtonDown(int button) override { return IsButton(button) && down_[button]; }
  bool IsButtonChanged(int button) override { return IsButton(button) && changed_[button]; }
  float GetAxis(int axis) override { return IsAxis(axis) ? axes_[axis] : 0.0f; }
  float GetPressure(int button) override { return IsButton(button) ? pressures_[button] : 0.0f; }

  bool GetSmallMotor() const { return smallMotor_; }
  float GetBigMotor() const { return bigMotor_; }
  PS2PadPort* GetPort() const { return port_; }

  // One stick from its two channel values (0 ... 255): the dead zone and
  // scaling above.
  static void StickAxes(int x, int y, float* outX, float* outY);

 private:
  PS2PadPort* port_;
  uint8_t data_[kDataSize] = {};
  bool connected_ = false;
  float axes_[kNumAxes] = {};
  float pressures_[kNumButtons] = {};
  bool down_[kNumButtons] = {};
  bool previous_[kNumButtons] = {};
  bool changed_[kNumButtons] = {};
  bool smallMotor_ = false;
  float bigMotor_ = 0.0f;
};

class PS2PadSystem : public InputHeapObject {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemVrkInput;

  // Loads "DS2U_S1.IRX" (mode 0) or "DS2U_D.IRX" (other modes) from the
  // module directory (a failure ends the program), starts the pad library and
  // opens port 0 with pad 0; mode 1 also port 1 with pad 1.
  explicit PS2PadSystem(int32_t mode);
  // Pads and ports (closed), the pad library, then the driver module.
  ~PS2PadSystem();

  // Updates pad 0 and pad 1.
  void Update();
  // Pad 0 or 1; null when absent.
  PS2Pad* GetPad(int index) const;
  int32_t GetMode() const { return mode_; }

 private:
  PS2PadPort* port0_ = nullptr;
  PS2PadPort* port1_ = nullptr;
  PS2Pad* pad0_ = nullptr;
  PS2Pad* pad1_ = nullptr;
  int32_t mode_;
};
