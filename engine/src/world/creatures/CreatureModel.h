// The drawn side of a creature: its model-set instance, its render object,
// its animation controller and the radius of its model, kept as the
// creature's render component (key 8). Creatures without a model have none.
#pragma once
#include "anim/AnimController.h"
#include "foundation/RefObject.h"
#include "render/device/RenderObject.h"
#include "world/creatures/Creature.h"
#include "world/models/ModelSetInst.h"

namespace vrk {

inline constexpr int32_t kComponentModel = 8;

class CreatureModel : public CreatureComponent {
 public:
  // Owns modelSet and controller (either may be null); holds renderObject.
  CreatureModel(ModelSetInst* modelSet, RenderObject* renderObject, AnimController* controller, float radius);
  ~CreatureModel() override;

  ModelSetInst* GetModelSet() const { return modelSet_; }
  RenderObject* GetRenderObject() const { return renderObject_.Get(); }
  AnimController* GetController() const { return controller_; }
  float GetRadius() const { return radius_; }

  // The creature's model component, or null.
  static CreatureModel* Of(const Creature* creature);

 private:
  ModelSetInst* modelSet_;
  RefPtr<RenderObject> renderObject_;
  AnimController* controller_;
  float radius_;
};

// The parts of a creature's model, or null when it (or the creature) has
// none.
ModelSetInst* GetModelSetInst(const Creature* creature);
RenderObject* GetRenderObject(const Creature* creature);
AnimController* GetAnimController(const Creature* creature);
// Gives a creature without a model component an animation controller of
// cls (when there is one): a model without a skeleton plays its class's
// animations there.
void GiveAnimController(Creature& creature, AnimClass* cls);

}  // namespace vrk
