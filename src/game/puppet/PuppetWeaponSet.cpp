#include "game/puppet/PuppetWeaponSet.h"

#include <string>

#include "anim/AnimController.h"
#include "foundation/String.h"
#include "game/objects/GameMessages.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureProcess.h"
#include "world/models/ModelSetInst.h"

namespace game {

namespace {

vrk::Vector3 Xyz(const vrk::Vector4& v) { return vrk::Vector3(v.x, v.y, v.z); }

// The step a weapon's animation takes each frame: enough to pose it.
constexpr float kPoseStep = 0.001f;

}  // namespace

PuppetWeaponSet::PuppetWeaponSet(vrk::Creature* body, const PuppetTune& tune) {
  if (body == nullptr) return;
  for (int32_t i = 0; i < tune.weaponCount; ++i) {
    const PuppetWeaponEntry& e = tune.weapons.get()[i];
    const char* model = e.model.get();
    if (e.weaponId == 0 || model == nullptr) continue;
    const std::string name = std::string(model) + " from " + body->GetName().GetText();
    vrk::Creature* weapon = vrk::CreateCreature(model, Xyz(body->GetPosition()), vrk::Vector3(), vrk::Vector3::kOne,
                                                nullptr, vrk::String(name.c_str()), nullptr, body);
    if (weapon == nullptr) continue;
    Hold hold;
    hold.held = 1;
    hold.holder = body;
    weapon->SendMessage(vrk::CreatureMessage(Hold::kId, 1, &hold));
    if (const char* animation = e.animation.get()) {
      if (vrk::AnimController* c = vrk::GetAnimController(weapon)) c->PlayAnimation(vrk::Symbol(animation), weapon, 0);
    }
    Show(weapon, false);
    weapons_.push_back({e.weaponId, weapon->GetWeakRef()});
  }
}

PuppetWeaponSet::~PuppetWeaponSet() {
  for (Entry& e : weapons_) vrk::QueueCreatureDeletion(e.creature.Get<vrk::Creature>());
}

// A parked weapon is suspended: out of the world and out of every query.
void PuppetWeaponSet::Show(vrk::Creature* creature, bool shown) const {
  if (creature == nullptr) return;
  if (shown) {
    creature->Resume();
    creature->SetOutOfWorld(hidden_);
    SetCloakRenderFlag(creature, cloaked_);
  } else {
    creature->Suspend();
  }
}

vrk::Creature* PuppetWeaponSet::GetWeaponCreature(int32_t id) const {
  if (id == 0) return nullptr;
  for (const Entry& e : weapons_) {
    if (e.id == id) return e.creature.Get<vrk::Creature>();
  }
  return nullptr;
}

vrk::Creature* PuppetWeaponSet::GetWeaponCreature() const { return GetWeaponCreature(current_); }

void PuppetWeaponSet::SetWeapon(int32_t id) {
  if (id == current_) return;
  Show(GetWeaponCreature(), false);
  current_ = id;
  Show(GetWeaponCreature(), true);
}

void PuppetWeaponSet::SetHidden(bool hidden) {
  hidden_ = hidden;
  if (vrk::Creature* weapon = GetWeaponCreature()) weapon->SetOutOfWorld(hidden);
}

void PuppetWeaponSet::SetCloaked(bool cloaked) {
  cloaked_ = cloaked;
  SetCloakRenderFlag(GetWeaponCreature(), cloaked);
}

void SetCloakRenderFlag(vrk::Creature* creature, bool cloaked) {
  if (vrk::ModelSetInst* model = vrk::GetModelSetInst(creature)) model->SetPartsFlag(cloaked ? 1 : 0);
}

void PuppetWeaponSet::BroadcastTeam(int32_t team) {
  for (const Entry& e : weapons_) {
    Clan clan;
    clan.clan = team;
    SendGameMessage(e.creature.Get<vrk::Creature>(), clan);
  }
}

void PuppetWeaponSet::Update() {
  vrk::Creature* weapon = GetWeaponCreature();
  if (weapon == nullptr) return;
  float step = kPoseStep;
  weapon->AdvanceAnimation(&step);
  weapon->UpdateTransform();
}

}  // namespace game
