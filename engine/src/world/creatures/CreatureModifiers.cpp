#include "world/creatures/CreatureModifiers.h"

#include <cstring>

#include "world/creatures/Creature.h"

namespace vrk {

float s_modifierScale = 1.0f;

TimedModifier::TimedModifier(int32_t kind, Creature* creature, int32_t count, const int32_t* words) : kind_(kind) {
  if (creature) creature_ = creature->GetWeakRef();
  const int32_t kept = count < kMaxWords ? count : kMaxWords;
  for (int32_t i = 0; words && i < kept; ++i) words_.Add(words[i]);
}

float TimedModifier::GetFloat(int32_t i) const {
  const int32_t w = GetWord(i);
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

void TimedModifier::TakeParameters(const TimedModifier& other) {
  words_ = other.words_;
  creature_ = other.creature_;
  elapsed_ = 0.0f;
}

bool TimedModifier::ReadsScale(int32_t kind) {
  return kind == 1 || kind == 3 || kind == 5 || kind == 6 || kind == 8;
}

void TimedModifier::Update(float dt) { elapsed_ += ReadsScale(kind_) ? dt * s_modifierScale : dt; }

namespace {

// The installed modifiers by target; the default target is the null
// reference.
struct Installed {
  WeakRef target;
  bool defaultTarget = false;
  TimedModifier* modifier = nullptr;
};

Array<Installed>& Modifiers() {
  static Array<Installed> s_modifiers(kMemGame);
  return s_modifiers;
}

// The entry of target; entries whose creature died are dropped on the way.
Installed* FindEntry(Creature* target) {
  Array<Installed>& all = Modifiers();
  for (int i = 0; i < all.GetCount();) {
    Installed& e = all[i];
    if (!e.defaultTarget && e.target.Get<Creature>() == nullptr) {
      delete e.modifier;
      all.Erase(&e);
      continue;
    }
    if (target == nullptr ? e.defaultTarget : e.target.Get<Creature>() == target) return &e;
    ++i;
  }
  return nullptr;
}

}  // namespace

void SetCreatureModifier(TimedModifier* modifier, Creature* target) {
  Installed* e = FindEntry(target);
  if (modifier == nullptr) {
    if (e) {
      delete e->modifier;
      Modifiers().Erase(e);
    }
    return;
  }
  if (e && e->modifier->GetKind() == modifier->GetKind()) {
    e->modifier->TakeParameters(*modifier);
    delete modifier;
    return;
  }
  if (e) {
    delete e->modifier;
    e->modifier = modifier;
    return;
  }
  Installed fresh;
  fresh.defaultTarget = target == nullptr;
  if (target) fresh.target = target->GetWeakRef();
  fresh.modifier = modifier;
  Modifiers().Add(fresh);
}

TimedModifier* GetCreatureModifier(Creature* target) {
  Installed* e = FindEntry(target);
  return e ? e->modifier : nullptr;
}

void ClearCreatureModifiers() {
  for (Installed& e : Modifiers()) delete e.modifier;
  Modifiers().Clear();
}

void UpdateCreatureModifiers(float dt) {
  for (Installed& e : Modifiers()) e.modifier->Update(dt);
}

ModifierManager& ModifierManager::Get() {
  static ModifierManager s_manager;
  return s_manager;
}

void ModifierManager::Command(int32_t count, const int32_t* words) {
  commandCount_ = count;
  words_.Clear();
  const int32_t kept = count < TimedModifier::kMaxWords ? count : TimedModifier::kMaxWords;
  for (int32_t i = 0; words && i < kept; ++i) words_.Add(words[i]);
}

void ModifierManager::Reset() {
  commandCount_ = 0;
  words_.Clear();
}

}  // namespace vrk
