// The walker's mover: under its driver it turns and walks along its heading,
// picking idle, walk or run animations by the stick; off the ground it falls
// up to its terminal speed, and it lands where a short sphere sweep finds
// ground. A duplica takes position, heading and state from the seat DO.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk::drive {

// The walker's move record (the seat record from +524).
struct WalkerRecord {
  float turnRate;        // +0 radians per second at full stick
  float walkSpeed;       // +4 at full stick
  float terminalFall;    // +8 negative
  float runThreshold;    // +0xC stick magnitude
  console::Ptr32<const char> landSound;      // +0x10
  console::Ptr32<const char> occupiedLoop;   // +0x14
  console::Ptr32<const char> occupySound;    // +0x18
  console::Ptr32<const char> vacateSound;    // +0x1C
};
static_assert(sizeof(WalkerRecord) == 32);

const WalkerRecord* CheckWalkerRecord(const void* p, const RecordExtent& extent, const char* reader);

enum WalkerState {
  kWalkerIdle = 0,
  kWalkForward = 1,
  kWalkBackward = 2,
  kRunForward = 3,
  kRunBackward = 4,
  kWalkerDeath = 5,
};

// The animation of a walker state; null outside 0 to 5.
const char* WalkerAnimation(int state);

class WalkerHost {
 public:
  virtual ~WalkerHost() = default;
  // Plays an animation after clearing the creature's filter bits 0x180.
  virtual void PlayAnimation(const char* name) = 0;
  virtual void PlaySound(const char* name) = 0;
  // The end point of a sphere sweep (radius 1, mask 0x440) that hit.
  virtual bool SweepGround(const Vector3& from, const Vector3& to, Vector3& end) = 0;
  // The occupied loop sound, started or stopped; it follows the walker.
  virtual void SetOccupiedLoop(const char* name, bool on) = 0;
};

// The three 16-bit position values and heading of the walker seat DO.
inline constexpr float kDoAngleUnit = 0.024543693f;  // 2pi / 256 radians
inline constexpr float kDoPitchUnit = 0.01840777f;

class WalkerMover {
 public:
  WalkerMover(WalkerHost& host, const WalkerRecord& record, const Vector3& position, float heading);

  // The master's update with the driver's turn (0x6A) and move (0x6B) axes.
  void Update(float dt, bool driven, float turnAxis, float moveAxis);
  // The end of the tick on every station: stand on the ground or fall.
  void FollowGround();
  // A duplica's state from its DO.
  void Follow(const Vector3& position, uint16_t heading, int state);
  void SetState(int state);
  // The seat's occupant entry in the vehicle DO, seen every frame: a change
  // plays the occupy or vacate sound and starts or stops the loop.
  void SetOccupied(bool occupied);
  // Entering takes player control from state 0; leaving releases it; the
  // vehicle's destruction plays the death state.
  void Enter();
  void Leave() { driven_ = false; }
  void Destroyed() { SetState(kWalkerDeath); }
  bool Driven() const { return driven_; }
  bool Occupied() const { return occupied_; }

  const Vector3& GetPosition() const { return position_; }
  float Heading() const { return heading_; }
  int State() const { return state_; }
  bool Falling() const { return falling_; }
  float FallSpeed() const { return fallSpeed_; }
  // How the last local update moved it: along its heading while driven on
  // the ground, down at its fall speed while falling; zero otherwise.
  const Vector3& GetVelocity() const { return velocity_; }

 private:
  WalkerHost& host_;
  const WalkerRecord& record_;
  Vector3 position_;
  float heading_;
  bool falling_ = false;
  float fallSpeed_ = 0.0f;
  Vector3 velocity_{0.0f, 0.0f, 0.0f};
  float time_ = 0.0f;
  int state_ = -1;
  bool driven_ = false;
  bool occupied_ = false;
};

}  // namespace vrk::drive
