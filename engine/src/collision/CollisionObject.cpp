#include "collision/CollisionObject.h"

#include "collision/CollisionSystem.h"

namespace vrk {

namespace {

// The box of an object's collision model; it keeps the model (which
// outlives the object's collision) so that it can follow the object.
class ObjectBox : public BoxCollideable {
 public:
  ObjectBox(const void* owner, const CollisionModel& model, const Vector3& min, const Vector3& max)
      : BoxCollideable(owner, 0, min, max), model_(&model) {}
  const CollisionModel& GetModel() const { return *model_; }

 private:
  console::Ptr32<const CollisionModel> model_;
};

}  // namespace

CollisionObject::~CollisionObject() {
  RemoveObjectCollision(this);
  HandleData::ObjectDied(handle_);
}

bool AddObjectCollision(CollisionObject* object, const CollisionModel* model, const Matrix& matrix, bool dynamic) {
  CollisionSystem* system = CollisionSystem::Get();
  if (object == nullptr || model == nullptr || system == nullptr) return false;
  if (object->collideable_.get() != nullptr) return object->IsCollisionRegistered();
  Vector3 min;
  Vector3 max;
  model->GetWorldBox(matrix, min, max);
  auto* box = new ObjectBox(object, *model, min, max);
  if (box == nullptr) return false;
  object->collideable_ = box;
  system->Register(box);
  object->collisionFlags_ = static_cast<uint8_t>((object->collisionFlags_ & ~CollisionObject::kDisabled) |
                                                 CollisionObject::kRegistered |
                                                 (dynamic ? CollisionObject::kDynamic : 0));
  return true;
}

void RemoveObjectCollision(CollisionObject* object) {
  if (object == nullptr) return;
  BoxCollideable* box = object->collideable_.get();
  object->collideable_ = nullptr;
  object->collisionFlags_ &= static_cast<uint8_t>(
      ~(CollisionObject::kRegistered | CollisionObject::kDynamic | CollisionObject::kDisabled));
  if (box == nullptr) return;
  if (CollisionSystem* system = CollisionSystem::Get()) system->Remove(box);
  DeleteCollideable(box);
}

void DisableObjectCollision(CollisionObject* object) {
  if (object == nullptr || object->collideable_.get() == nullptr) return;
  object->collisionFlags_ |= CollisionObject::kDisabled;
  if (CollisionSystem* system = CollisionSystem::Get()) system->Remove(object->collideable_.get());
}

void EnableObjectCollision(CollisionObject* object) {
  if (object == nullptr || (object->collisionFlags_ & CollisionObject::kDisabled) == 0) return;
  object->collisionFlags_ &= static_cast<uint8_t>(~CollisionObject::kDisabled);
  if (CollisionSystem* system = CollisionSystem::Get()) system->Register(object->collideable_.get());
}

void UpdateObjectCollision(CollisionObject* object, const Matrix& matrix) {
  if (object == nullptr || (object->collisionFlags_ & CollisionObject::kDynamic) == 0) return;
  auto* box = static_cast<ObjectBox*>(object->collideable_.get());
  if (box == nullptr) return;
  Vector3 min;
  Vector3 max;
  box->GetModel().GetWorldBox(matrix, min, max);
  if (CollisionSystem* system = CollisionSystem::Get()) {
    system->UpdateBox(box, min, max);
  } else {
    box->SetBox(min, max);
  }
}

}  // namespace vrk
