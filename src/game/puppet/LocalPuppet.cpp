#include "game/puppet/LocalPuppet.h"

#include "collision/CollisionRegistration.h"
#include "foundation/String.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerData.h"
#include "game/objects/TeamGame.h"
#include "game/player/PlayerInventory.h"
#include "game/player/PlayerThirdPerson.h"
#include "game/puppet/PlayerPuppet.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureProcess.h"

namespace game {

namespace {

PuppetModelSource s_source = nullptr;

vrk::Vector3 Xyz(const vrk::Vector4& v) { return vrk::Vector3(v.x, v.y, v.z); }

// The player's third-person body: the local puppet, hidden while the
// player is out of the world.
class LocalPuppetBody : public ThirdPersonBody {
 public:
  void Update(PlayerBehavior& player, float dt) override {
    const PlayerBiomods& biomods = player.Data().biomods;
    PuppetPowers powers;
    powers.storm = biomods.IsActive(kBiomodElectricalStorm);
    powers.slowTime = biomods.IsActive(kBiomodSlowTime);
    powers.forceField = biomods.IsActive(kBiomodForceField);
    powers.cloaked = biomods.IsActive(kBiomodInvisibility) || player.Data().hunterTokenHolder != 0;
    puppet.Update(player, powers, !outOfWorld && IsPuppetVisible(player), dt);
  }
  vrk::Creature* GetBody() const override { return puppet.Get() != nullptr ? puppet.Get()->GetBody() : nullptr; }
  void SetOutOfWorld(bool out) override {
    outOfWorld = out;
    if (PlayerPuppet* p = puppet.Get(); p != nullptr && out) p->SetHidden(true);
  }

  LocalPuppet puppet;
  bool outOfWorld = false;
};

std::unique_ptr<ThirdPersonBody> MakeLocalPuppetBody(PlayerBehavior& player) {
  auto body = std::make_unique<LocalPuppetBody>();
  if (!body->puppet.Create(player, LocalTeam(), IsPuppetVisible(player))) return nullptr;
  return body;
}

}  // namespace

void SetPuppetModelSource(PuppetModelSource source) { s_source = source; }
PuppetModelSource GetPuppetModelSource() { return s_source; }

LocalPuppet::~LocalPuppet() { Destroy(); }

bool LocalPuppet::Create(PlayerBehavior& player, int32_t team, bool visible) {
  Destroy();
  PuppetModel model;
  vrk::Creature* owner = player.GetOwner();
  if (owner == nullptr || s_source == nullptr || !s_source(team, model) || model.bodyClass == nullptr) return false;
  const PuppetTune* tune = CheckPuppetTune(model.descriptor, model.extent, "local puppet");
  if (tune == nullptr) return false;
  vrk::Creature* body = vrk::CreateCreature(model.bodyClass, Xyz(owner->GetPosition()), Xyz(owner->GetOrientation()),
                                            vrk::Vector3::kOne, nullptr, vrk::String(), nullptr, owner);
  if (body == nullptr) return false;
  // The body is for the eye only: it moves with the player, which collides
  // as itself, and must neither stop it nor take its shots.
  vrk::RemoveObjectCollision(body);
  body_ = body->GetWeakRef();
  puppet_ = std::make_unique<PlayerPuppet>(body, tune, true);
  puppet_->SetHidden(!visible);
  return true;
}

void LocalPuppet::Destroy() {
  puppet_.reset();
  vrk::QueueCreatureDeletion(body_.Get<vrk::Creature>());
  body_.Reset();
}

void LocalPuppet::Update(PlayerBehavior& player, const PuppetPowers& powers, bool visible, float dt) {
  vrk::Creature* owner = player.GetOwner();
  if (!puppet_ || owner == nullptr) return;
  PlayerData& data = player.Data();
  puppet_->SetHidden(!visible);
  puppet_->SetStormOn(powers.storm);
  puppet_->SetSlowTimeOn(powers.slowTime);
  puppet_->SetTintOn(powers.forceField);
  if (puppet_->IsCloaked() != powers.cloaked) puppet_->SetCloaked(powers.cloaked);
  puppet_->SetHeldObject(data.heldObject.Get<vrk::Creature>());
  const InventoryWeapon* weapon = GetSelectedPrimary(data.inventory);
  puppet_->SetWeapon(weapon != nullptr ? data.inventory.primary.selected : 0);
  puppet_->UpdateNormal(owner->GetPosition(), owner->GetOrientation(), dt, data.viewPitch);
  puppet_->SetPuppetState(PuppetBodyState(player), PuppetUpperPose(data));
  if (vrk::Creature* body = body_.Get<vrk::Creature>()) body->UpdateTransform();
}

PuppetCodes LocalPuppetCodes(PlayerBehavior& player) {
  PuppetCodes codes;
  codes.movement = static_cast<uint8_t>(PuppetBodyState(player) & 0x0F);
  codes.pose = static_cast<uint8_t>(PuppetUpperPose(player.Data()) & 0x0F);
  return codes;
}

void InstallLocalPuppet() { SetThirdPersonBodyFactory(&MakeLocalPuppetBody); }

}  // namespace game
