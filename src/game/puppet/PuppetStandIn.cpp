#include "game/puppet/PuppetStandIn.h"

#include <cmath>

#include "game/puppet/PlayerPuppet.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"

namespace game {

namespace {

constexpr float kTwoPi = 6.28318530717959f;
constexpr float kHalfPi = 1.57079632679490f;
constexpr const char* kReader = "puppetstandin";

}  // namespace

PuppetStandIn::PuppetStandIn() = default;
PuppetStandIn::~PuppetStandIn() = default;

void PuppetStandIn::RestoreState(const void*, vrk::StateReader&) {
  vrk::Creature* owner = GetOwner();
  const PuppetTune* tune = CheckPuppetTune(GetClassData(), GetClassDataExtent(), kReader);
  if (owner == nullptr || tune == nullptr || puppet_) return;
  centre_ = owner->GetPosition();
  puppet_ = std::make_unique<PlayerPuppet>(owner, tune, false);
  if (tune->weaponCount > 0) puppet_->SetWeapon(tune->weapons.get()[0].weaponId);
  owner->EnableMessageHook(vrk::Symbol("process_msg"));
}

bool PuppetStandIn::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != vrk::kMsgProcess) return false;
  Step(message.GetStep());
  return true;
}

// Even laps run round the centre, odd laps turn in place at its edge.
void PuppetStandIn::Step(float dt) {
  if (!puppet_) return;
  const float before = clock_;
  clock_ += dt;
  const int32_t lap = static_cast<int32_t>(clock_ / kLapSeconds);
  const bool running = (lap % 2) == 0;
  const float angle = kTwoPi * std::fmod(clock_, kLapSeconds) / kLapSeconds;
  vrk::Vector4 position = GetOwner()->GetPosition();
  vrk::Vector4 orientation = GetOwner()->GetOrientation();
  if (running) {
    position = vrk::Vector4(centre_.x + kRadius * std::cos(angle), centre_.y + kRadius * std::sin(angle), centre_.z,
                            1.0f);
    orientation.z = angle + kHalfPi;  // along the circle
  } else {
    orientation.z = angle;
  }
  puppet_->SetStormOn(!running);
  puppet_->SetSlowTimeOn(!running);
  puppet_->UpdateNormal(position, orientation, dt, 0.0f);
  const bool firing = static_cast<int32_t>(clock_) % 2 == 1;
  puppet_->SetPuppetState(running ? 2 : 0, firing ? 1 : 0);
  if (firing && static_cast<int32_t>(before) != static_cast<int32_t>(clock_)) puppet_->PlayShot(false);
}

vrk::Behavior* PuppetStandInFactory(vrk::Creature*) { return new PuppetStandIn; }

int RegisterPuppetStandIn() {
  return vrk::RegisterBehaviorFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol(kReader), &PuppetStandInFactory);
}

}  // namespace game
