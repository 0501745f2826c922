#include "game/player/PlayerNetState.h"

#include <cmath>

namespace game {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
// Weapon ids fit the fire word's 13 bits.
constexpr int32_t kMaxWeaponId = 0x1FFF;

class Writer {
 public:
  explicit Writer(uint8_t* out) : out_(out) {}
  void U8(uint8_t v) { out_[at_++] = v; }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void Triple(const std::array<int16_t, 3>& v) {
    for (int16_t c : v) U16(static_cast<uint16_t>(c));
  }

 private:
  uint8_t* out_;
  size_t at_ = 0;
};

class Reader {
 public:
  explicit Reader(const uint8_t* in) : in_(in) {}
  uint8_t U8() { return in_[at_++]; }
  uint16_t U16() {
    const uint16_t lo = U8();
    return static_cast<uint16_t>(lo | (U8() << 8));
  }
  uint32_t U32() {
    const uint32_t lo = U16();
    return lo | (static_cast<uint32_t>(U16()) << 16);
  }
  std::array<int16_t, 3> Triple() {
    std::array<int16_t, 3> v{};
    for (int16_t& c : v) c = static_cast<int16_t>(U16());
    return v;
  }

 private:
  const uint8_t* in_;
  size_t at_ = 0;
};

bool Fail(std::string* error, const char* why) {
  if (error != nullptr) *error = why;
  return false;
}

bool Check(const PlayerNetState& s, std::string* error) {
  if (static_cast<uint8_t>(s.state) >= kNetPlayerStateCount) return Fail(error, "unknown player state");
  if (s.seatFlag > 1 || s.herfActive > 1 || s.multitoolActive > 1) return Fail(error, "flag byte other than 0 or 1");
  if ((s.biomodFlags & ~kNetBiomodMask) != 0) return Fail(error, "biomod flag that names no power");
  if (s.weapon < 0 || s.weapon > kMaxWeaponId) return Fail(error, "weapon id out of range");
  const bool seated = s.state == NetPlayerState::kInVehicle;
  if (!seated && (s.vehicleHandle != 0 || s.seatFlag != 0)) return Fail(error, "vehicle fields outside a vehicle");
  return true;
}

}  // namespace

int16_t NetCoordinate(float value) {
  if (std::isnan(value)) return 0;
  const float clamped = std::fmin(std::fmax(value, -32768.0f), 32767.0f);
  return static_cast<int16_t>(std::round(clamped));
}

std::array<int16_t, 3> NetPosition(const vrk::Vector4& p) {
  return {NetCoordinate(p.x), NetCoordinate(p.y), NetCoordinate(p.z)};
}

int8_t NetAngle(float radians) {
  if (!std::isfinite(radians)) return 0;
  // Into [-pi, pi) first, so that the product lies in [-128, 128].
  float wrapped = std::fmod(radians + kPi, kTwoPi);
  if (wrapped < 0.0f) wrapped += kTwoPi;
  wrapped -= kPi;
  // Rounding may reach +128 (just under +pi), which is the same angle as
  // -128: wrap the steps too.
  const long steps = std::lround(wrapped * kNetAngleScale);
  return static_cast<int8_t>(static_cast<uint8_t>(steps & 0xFF));
}

float AngleFromNet(int8_t steps) { return static_cast<float>(steps) / kNetAngleScale; }

std::array<uint8_t, kPlayerNetStateSize> EncodePlayerNetState(const PlayerNetState& s) {
  std::array<uint8_t, kPlayerNetStateSize> out{};
  Writer w(out.data());
  w.Triple(s.position);
  for (int8_t r : s.rotation) w.U8(static_cast<uint8_t>(r));
  w.U8(static_cast<uint8_t>(s.aimTilt));
  w.U8(s.animation);
  w.U8(s.biomodFlags);
  w.U32(static_cast<uint32_t>(s.weapon));
  w.U8(static_cast<uint8_t>(s.state));
  w.U8(s.seatFlag);
  w.U32(s.vehicleHandle);
  w.U8(s.herfActive);
  w.Triple(s.herfTarget);
  w.U8(s.multitoolActive);
  w.Triple(s.multitoolTarget);
  return out;
}

std::optional<PlayerNetState> DecodePlayerNetState(const uint8_t* data, size_t size, std::string* error) {
  if (data == nullptr || size != kPlayerNetStateSize) {
    Fail(error, "player state record of the wrong size");
    return std::nullopt;
  }
  Reader r(data);
  PlayerNetState s;
  s.position = r.Triple();
  for (int8_t& v : s.rotation) v = static_cast<int8_t>(r.U8());
  s.aimTilt = static_cast<int8_t>(r.U8());
  s.animation = r.U8();
  s.biomodFlags = r.U8();
  s.weapon = static_cast<int32_t>(r.U32());
  s.state = static_cast<NetPlayerState>(r.U8());
  s.seatFlag = r.U8();
  s.vehicleHandle = r.U32();
  s.herfActive = r.U8();
  s.herfTarget = r.Triple();
  s.multitoolActive = r.U8();
  s.multitoolTarget = r.Triple();
  if (!Check(s, error)) return std::nullopt;
  return s;
}

}  // namespace game
