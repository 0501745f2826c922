// The player's networked state as it travels between stations: the values
// of its DOPlayer's data sets in one fixed record. Positions go as three
// signed 16-bit integers and angles as signed bytes (angle x 40.743664);
// both are rounded half away from zero. A record received from another
// station is decoded with its values checked.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Vector.h"

namespace game {

// Player states of the DOPlayer.
enum class NetPlayerState : uint8_t {
  kAlive = 0,
  kInVehicle = 1,
  kDead = 2,
};
inline constexpr uint8_t kNetPlayerStateCount = 3;

// Biomod flags byte: one bit per active power.
enum NetBiomodFlag : uint8_t {
  kNetHunterToken = 1,
  kNetInvisibility = 2,
  kNetForceField = 4,
  kNetSlowTime = 8,
  kNetElectricalStorm = 16,
  kNetVision = 32,
};
inline constexpr uint8_t kNetBiomodMask = 63;

// Radians to the signed-byte steps of the network (256 steps a turn).
inline constexpr float kNetAngleScale = 40.743664f;

// A coordinate clamped into the int16 range, then rounded half away from
// zero (NaN goes as 0).
int16_t NetCoordinate(float value);
std::array<int16_t, 3> NetPosition(const vrk::Vector4& position);
// An angle wrapped into a half-open turn around 0 before it becomes signed
// byte steps: +pi and -pi both go as -128.
int8_t NetAngle(float radians);
float AngleFromNet(int8_t steps);

struct PlayerNetState {
  std::array<int16_t, 3> position = {0, 0, 0};
  std::array<int8_t, 3> rotation = {0, 0, 0};
  int8_t aimTilt = 0;
  // The puppet's codes: the movement code in the low 4 bits, the pose code
  // in the high 4 bits.
  uint8_t animation = 0;
  uint8_t biomodFlags = 0;
  int32_t weapon = 0;
  NetPlayerState state = NetPlayerState::kAlive;
  uint8_t seatFlag = 0;
  uint32_t vehicleHandle = 0;
  uint8_t herfActive = 0;
  std::array<int16_t, 3> herfTarget = {0, 0, 0};
  uint8_t multitoolActive = 0;
  std::array<int16_t, 3> multitoolTarget = {0, 0, 0};

  uint8_t MovementCode() const { return animation & 0x0F; }
  uint8_t PoseCode() const { return animation >> 4; }
  void SetAnimation(uint8_t movement, uint8_t pose) {
    animation = static_cast<uint8_t>((movement & 0x0F) | ((pose & 0x0F) << 4));
  }
  bool operator==(const PlayerNetState&) const = default;
};

// Bytes of an encoded record (little-endian fields, in declaration order,
// no padding).
inline constexpr size_t kPlayerNetStateSize = 36;
std::array<uint8_t, kPlayerNetStateSize> EncodePlayerNetState(const PlayerNetState& state);

// A received record; none (with the reason in error) for a wrong size, an
// unknown player state, flag bytes other than 0 or 1, biomod bits that
// name no power, or a vehicle handle without the in-vehicle state.
std::optional<PlayerNetState> DecodePlayerNetState(const uint8_t* data, size_t size, std::string* error);

}  // namespace game
