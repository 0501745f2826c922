// The AI's animation requests and head-look. Behaviours never play on the
// animation instance directly: they ask the core, which resolves a name in
// the creature's own animation set, in another class's ("base@class"), or
// from a creature that supplies it (a held weapon, asked with 0x3001C for
// the body-typed name "name::bodytype"), and remembers the name it last
// started on layer 0. Stopping the upper-body layer 3 fades it out.
#include <cstring>

#include "anim/AnimClass.h"
#include "anim/AnimLayerDriver.h"
#include "anim/AnimLayerPlayer.h"
#include "anim/AnimationInst.h"
#include "console/core/Wire.h"
#include "sp/ai/AICore.h"
#include "sp/ai/AIWeaponSet.h"
#include "sp/variants/AnimAdditions.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureFactory.h"
#include "world/creatures/CreatureScriptNatives.h"

namespace sp {

namespace {

// Bits 7 and 8 of the creature's second flag word, cleared before every
// animation the AI starts.
constexpr uint32_t kAnimationFlags = (1u << 7) | (1u << 8);
constexpr int32_t kUpperBodyLayer = 3;
constexpr float kBlendOutTime = 0.3f;

vrk::String FromSymbol(const vrk::Symbol& s) { return vrk::String(s); }

}  // namespace

bool AICore::PlayAnimation(const vrk::String& name, vrk::Creature* creature, AICore* holder, int32_t layer) {
  if (creature == nullptr) return false;
  vrk::AnimationInst* animation = creature->GetSkeletonInstance();
  if (animation == nullptr) return false;
  const int32_t at = name.Find("@");
  if (at < 0) {
    vrk::AnimClass* cls = animation->GetClass();
    const int32_t index = cls != nullptr ? cls->FindAnimation(vrk::Symbol(name.CStr())) : vrk::AnimClass::kNotFound;
    if (index < 0) return false;
    if (layer == 0 && holder != nullptr) holder->currentAnimation = vrk::Symbol(name.CStr());
    creature->ClearSecondFlagBits(kAnimationFlags);
    animation->PlayAnimationIndex(index, creature, layer);
    return true;
  }
  const vrk::String base = vrk::String::SubString(name, 0, static_cast<uint32_t>(at));
  const vrk::String className = vrk::String::SubString(name, static_cast<uint32_t>(at) + 1);
  vrk::CreatureFactory* factory = vrk::FindExistingCreatureFactory(vrk::Symbol(className.CStr()));
  vrk::AnimClass* cls = factory != nullptr ? factory->GetAnimClass() : nullptr;
  if (cls == nullptr) return false;
  const int32_t index = cls->FindAnimation(vrk::Symbol(base.CStr()));
  if (index < 0) return false;
  vrk::RefPtr<vrk::AnimationRef> ref(new vrk::AnimationRef(cls, index));
  if (!ref) return false;
  creature->ClearSecondFlagBits(kAnimationFlags);
  animation->PlayAnimationRef(ref, creature, layer);
  if (layer == 0 && holder != nullptr) holder->currentAnimation = vrk::Symbol(name.CStr());
  return true;
}

vrk::String AICore::QualifyName(const vrk::String& name) const {
  if (bodyType.IsEmpty()) return name;
  return name + "::" + FromSymbol(bodyType);
}

vrk::String AICore::ClassQualifiedName(const vrk::String& name, const vrk::Creature* supplier) {
  const vrk::CreatureFactory* factory = supplier != nullptr ? supplier->GetFactory() : nullptr;
  return name + "@" + (factory != nullptr ? FromSymbol(factory->GetClassName()) : vrk::String());
}

bool AICore::PlaySupplied(const vrk::String& name, vrk::Creature* creature, vrk::Creature* supplier, AICore* holder,
                          int32_t layer) {
  if (creature == nullptr || supplier == nullptr || name.Find("@") >= 0) return false;
  const vrk::String qualified = name.Find("::") >= 0 || holder == nullptr ? name : holder->QualifyName(name);
  vrk::AnimationRef* answer = vrk::RequestAnimation(supplier, qualified.CStr());
  if (answer == nullptr) return false;
  vrk::RefPtr<vrk::AnimationRef> ref(answer);
  answer->Release();  // the RefPtr holds it now
  vrk::AnimationInst* animation = creature->GetSkeletonInstance();
  if (animation == nullptr) return false;
  if (layer == 0 && holder != nullptr) holder->currentAnimation = vrk::Symbol(ClassQualifiedName(qualified, supplier).CStr());
  creature->ClearSecondFlagBits(kAnimationFlags);
  animation->PlayAnimationRef(ref, creature, layer);
  return true;
}

bool AICore::HasAnimation(const vrk::String& name) const {
  const vrk::AnimationInst* animation = GetAnimation();
  const vrk::AnimClass* cls = animation != nullptr ? animation->GetClass() : nullptr;
  return cls != nullptr && cls->FindAnimation(vrk::Symbol(name.CStr())) >= 0;
}

bool AICore::PlayLayerIndex(int32_t index, int32_t layer) {
  vrk::Creature* c = owner.get();
  vrk::AnimationInst* animation = GetAnimation();
  if (c == nullptr || animation == nullptr) return true;
  if (layer == 0) currentAnimation = vrk::Symbol();
  if (index < 0 && layer == kUpperBodyLayer) {
    const vrk::AnimLayerPlayer* player = animation->GetLayerPlayer(kUpperBodyLayer);
    if (player != nullptr && !player->IsFilterDriven()) {
      if (BlendOutFilter::Start(*animation, kUpperBodyLayer, kBlendOutTime) != nullptr) return true;
    } else if (player != nullptr) {
      const vrk::AnimFilterBase* filter = animation->GetFilterTable().GetFilter(kUpperBodyLayer);
      if (filter != nullptr && filter->GetKind() == 4 &&
          std::strcmp(filter->GetTypeName(), BlendOutFilter::kTypeName) == 0) {
        return true;  // already fading
      }
    }
  }
  c->ClearSecondFlagBits(kAnimationFlags);
  if (index < 0 && layer == 0) animation->PlayAnimationIndexUnguarded(index, c, layer);
  else animation->PlayAnimationIndex(index, c, layer);
  return true;
}

bool AICore::PlayNamed(const vrk::String& name, int32_t layer) { return PlayAnimation(name, owner.get(), this, layer); }

bool AICore::PlayFromSupplier(const vrk::String& name, vrk::Creature* supplier, int32_t layer) {
  return PlaySupplied(name, owner.get(), supplier, this, layer);
}

void AICore::PlayIfPresent(const vrk::String& name, int32_t layer) {
  if (HasAnimation(name)) PlayNamed(name, layer);
}

namespace {

// The weapon whose animations stand in for the body's, when the class plays
// weapon variants and the name may have one.
vrk::Creature* VariantSupplier(const AICore& core, const vrk::String& name, bool noVariant) {
  const uint8_t* range = core.Section(2);
  if (noVariant || range == nullptr || name.Find("@") >= 0) return nullptr;
  if (console::wire::GetI32(range + AIRangeOffset::kAnimationMode) != 1) return nullptr;
  const AIWeaponSet* set = core.weaponSet.get();
  return set != nullptr ? set->CurrentWeapon() : nullptr;
}

}  // namespace

bool AICore::PlayNamedWithVariant(const vrk::String& name, int32_t layer, bool noVariant) {
  if (vrk::Creature* weapon = VariantSupplier(*this, name, noVariant)) {
    if (PlayFromSupplier(name, weapon, layer)) return true;
  }
  return PlayNamed(name, layer);
}

void AICore::PlayUnlessCurrent(const vrk::String& name, bool noVariant) {
  vrk::Creature* weapon = VariantSupplier(*this, name, noVariant);
  const vrk::String stored = weapon != nullptr ? ClassQualifiedName(QualifyName(name), weapon) : name;
  if (vrk::Symbol(stored.CStr()) == currentAnimation) return;
  PlayNamedWithVariant(name, 0, noVariant);
}

// ---------------------------------------------------------------------------
// Head-look

void AICore::SetLookMode(int32_t mode) {
  if (headLook.lock != 0) return;
  headLook.mode = mode;
  if (mode == 0 && headLook.driver != nullptr) headLook.driver->ClearDirection();
}

void AICore::SetLookLimit(float angle) {
  if (headLook.lock != 0) return;
  headLook.limit = angle;
}

void AICore::SetLookBlendTime(float seconds) {
  if (headLook.driver == nullptr) return;
  headLook.blendTime = seconds;
  headLook.driver->SetTransitionTime(seconds);
}

void AICore::ClearLook() {
  if (headLook.driver != nullptr) headLook.driver->ClearDirection();
}

}  // namespace sp
