#include "game/vehicles/drive/WalkerMover.h"

#include <algorithm>
#include <cmath>

#include "foundation/DebugOutput.h"

namespace vrk::drive {

namespace {
constexpr float kGravity = 588.0f;
constexpr const char* kAnimations[] = {"idle",         "walk_forward",  "walk_backward",
                                       "run_forward",  "run_backward",  "death_walker_for_player"};
}  // namespace

const WalkerRecord* CheckWalkerRecord(const void* p, const RecordExtent& extent, const char* reader) {
  const auto* r = CheckedRecord<WalkerRecord>(p, extent, reader);
  if (r == nullptr) return nullptr;
  bool ok = std::isfinite(r->turnRate) && std::isfinite(r->walkSpeed) && std::isfinite(r->runThreshold) &&
            std::isfinite(r->terminalFall);
  if (!ok) ReportError("%s: a walker speed is not a finite number\n", reader);
  if (ok && r->terminalFall > 0.0f) {
    ReportError("%s: terminal fall speed %g is not downwards\n", reader, static_cast<double>(r->terminalFall));
    ok = false;
  }
  ok = ok && NameFits(r->landSound, extent, reader) && NameFits(r->occupiedLoop, extent, reader) &&
       NameFits(r->occupySound, extent, reader) && NameFits(r->vacateSound, extent, reader);
  return ok ? r : nullptr;
}

const char* WalkerAnimation(int state) { return state >= 0 && state <= 5 ? kAnimations[state] : nullptr; }

WalkerMover::WalkerMover(WalkerHost& host, const WalkerRecord& record, const Vector3& position, float heading)
    : host_(host), record_(record), position_(position), heading_(heading) {}

void WalkerMover::SetState(int state) {
  if (state == state_ || WalkerAnimation(state) == nullptr) return;
  state_ = state;
  host_.PlayAnimation(WalkerAnimation(state));
}

void WalkerMover::SetOccupied(bool occupied) {
  if (occupied == occupied_) return;
  occupied_ = occupied;
  const auto& sound = occupied ? record_.occupySound : record_.vacateSound;
  if (sound.raw() != 0) host_.PlaySound(sound.get());
  host_.SetOccupiedLoop(record_.occupiedLoop.raw() ? record_.occupiedLoop.get() : nullptr, occupied);
}

void WalkerMover::Enter() {
  driven_ = true;
  SetState(kWalkerIdle);
}

void WalkerMover::Update(float dt, bool driven, float turnAxis, float moveAxis) {
  time_ += dt;
  velocity_ = Vector3(0.0f, 0.0f, 0.0f);
  if (!falling_ && driven) {
    heading_ += -turnAxis * record_.turnRate * dt;
    const float speed = -moveAxis * record_.walkSpeed;
    velocity_.x = std::cos(heading_) * speed;
    velocity_.y = std::sin(heading_) * speed;
    position_.x += velocity_.x * dt;
    position_.y += velocity_.y * dt;
    int state = kWalkerIdle;
    if (moveAxis != 0.0f) {
      // A negative move axis walks forward (the speed is its negation).
      const bool forward = moveAxis < 0.0f;
      const bool run = std::fabs(moveAxis) > record_.runThreshold;
      state = forward ? (run ? kRunForward : kWalkForward) : (run ? kRunBackward : kWalkBackward);
    }
    SetState(state);
  }
  if (falling_) {
    velocity_.z = fallSpeed_;
    position_.z += fallSpeed_ * dt;
    fallSpeed_ = std::max(fallSpeed_ - kGravity * dt, record_.terminalFall);
  }
}

void WalkerMover::FollowGround() {
  Vector3 end;
  const Vector3 from(position_.x, position_.y, position_.z + 20.0f), to(position_.x, position_.y, position_.z - 10.0f);
  if (!host_.SweepGround(from, to, end)) {
    falling_ = true;
    return;
  }
  position_ = end;
  if (falling_ && record_.landSound.raw() != 0) host_.PlaySound(record_.landSound.get());
  falling_ = false;
  fallSpeed_ = 0.0f;
}

void WalkerMover::Follow(const Vector3& position, uint16_t heading, int state) {
  position_ = position;
  heading_ = static_cast<float>(heading) * kDoAngleUnit;
  SetState(state);
}

}  // namespace vrk::drive
