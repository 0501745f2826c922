#include "world/creatures/CreatureGlow.h"

#include "foundation/WeakRef.h"
#include "render/effects/EffectManager.h"
#include "world/creatures/Creature.h"

namespace vrk {

namespace {

class CreatureGlowTarget : public GlowTarget {
 public:
  explicit CreatureGlowTarget(Creature* creature) : creature_(WeakRef::To(creature, creature->HandleField())) {}

  void SetGlowColour(int32_t anim, int32_t group, const Vector4& rgba) override {
    if (Creature* c = creature_.Get<Creature>()) c->SetRenderAnimColor(anim, rgba, group, -1);
  }
  void SetGlowPass(int32_t anim, int32_t group, bool on) override {
    if (Creature* c = creature_.Get<Creature>()) c->SetRenderAnimGlowPass(anim, on, group);
  }

 private:
  WeakRef creature_;
};

}  // namespace

GlowEffect* CreateCreatureGlow(Creature* creature) {
  if (creature == nullptr) return nullptr;
  return EffectManager::CreateGlow(new CreatureGlowTarget(creature));
}

}  // namespace vrk
