#include "world/creatures/CreatureModel.h"

namespace vrk {

CreatureModel::CreatureModel(ModelSetInst* modelSet, RenderObject* renderObject, AnimController* controller,
                             float radius)
    : modelSet_(modelSet), renderObject_(renderObject), controller_(controller), radius_(radius) {}

CreatureModel::~CreatureModel() {
  delete controller_;
  delete modelSet_;
}

CreatureModel* CreatureModel::Of(const Creature* creature) {
  // Key 8 may hold the render component instead.
  return creature ? dynamic_cast<CreatureModel*>(creature->GetComponent(kComponentModel)) : nullptr;
}

ModelSetInst* GetModelSetInst(const Creature* creature) {
  CreatureModel* m = CreatureModel::Of(creature);
  return m ? m->GetModelSet() : nullptr;
}

RenderObject* GetRenderObject(const Creature* creature) {
  CreatureModel* m = CreatureModel::Of(creature);
  return m ? m->GetRenderObject() : nullptr;
}

AnimController* GetAnimController(const Creature* creature) {
  CreatureModel* m = CreatureModel::Of(creature);
  return m ? m->GetController() : nullptr;
}

void GiveAnimController(Creature& creature, AnimClass* cls) {
  if (cls == nullptr || creature.GetComponent(kComponentModel) != nullptr) return;
  creature.SetComponent(kComponentModel, new CreatureModel(nullptr, nullptr, new AnimController(cls), 0.0f));
}

}  // namespace vrk
