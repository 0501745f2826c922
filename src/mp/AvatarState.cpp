#include "mp/AvatarState.h"

#include "anim/AnimClass.h"
#include "anim/AnimController.h"
#include "foundation/DebugOutput.h"
#include "game/puppet/AnimationNames.h"
#include "game/puppet/PlayerPuppet.h"
#include "game/puppet/PuppetTune.h"
#include "mp/PlayerSpawn.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureFactory.h"
#include "world/regions/LevelRecordChecks.h"

AvatarAnimation DecodeAvatarAnimation(uint8_t code) {
  AvatarAnimation out;
  out.state = code & 0x0F;
  out.pose = static_cast<int8_t>(code) >> 4;  // the high four bits, signed
  if (out.state >= game::kPuppetBodyStateCount) out.state = game::kPuppetIdle;
  if (out.pose < 0 || out.pose >= game::kPuppetPoseCount) out.pose = 0;
  return out;
}

AvatarState::AvatarState(vrk::Creature* avatar, Kit::DOHandle player) : avatar_(avatar), player_(player) {}

AvatarState::~AvatarState() = default;

void AvatarState::SetClan(int32_t clan) {
  puppet_.reset();
  puppetClass_ = vrk::RefPtr<vrk::RefObject>();
  vrk::CreatureFactory* factory = PlayerState::GetPuppetClass(clan);
  if (avatar_ == nullptr || factory == nullptr) return;
  const game::PuppetTune* tune = game::CheckPuppetTune(vrk::CreatureClass::GetData(factory),
                                                       vrk::RecordExtent(factory->GetTuneRecord()), "playeravatar");
  if (tune == nullptr) return;
  puppetClass_ = vrk::RefPtr<vrk::RefObject>(factory);
  puppet_ = std::make_unique<game::PlayerPuppet>(avatar_, tune, false);
}

void AvatarState::Update(int32_t weapon, uint8_t code, const vrk::Vector4& position, const vrk::Vector4& orientation,
                         float pitch, float dt) {
  if (!puppet_) return;
  const AvatarAnimation animation = DecodeAvatarAnimation(code);
  puppet_->SetWeapon(weapon);
  // Placed first: the lower body's choice reads the direction and the turn
  // the placement measured.
  puppet_->UpdateNormal(position, orientation, dt, pitch);
  puppet_->SetPuppetState(animation.state, animation.pose);
  ReportStarted();
}

void AvatarState::ReportStarted() {
  vrk::AnimController* controller = vrk::GetAnimController(avatar_);
  if (controller == nullptr || controller->GetClass() == nullptr) return;
  const int32_t index = controller->GetLayerAnimation(0);
  if (index < 0 || index >= 64 || (started_ & (uint64_t{1} << index)) != 0) return;
  started_ |= uint64_t{1} << index;
  const vrk::Symbol name = controller->GetClass()->GetName(index);
  vrk::GetDebugStream().Printf("AvatarState: %08x starts \"%s\"\n", player_.GetValue(),
                               name.GetText() != nullptr ? name.GetText() : "");
}
