// Solid pieces of the collision world for the app tests: each a stored
// model of a box's faces (the tools' writer) given one static collision
// instance, owned by a collideable of its own or by the object given. The
// instances stand where the owner's part matrix puts them (identity for a
// collideable of its own), so the box is given in world units.
#pragma once
#include <cstdint>
#include <vector>

#include "collision/Collideable.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionRegistration.h"
#include "foundation/ResourceInput.h"
#include "tools/CollisionModelWriter.h"

namespace apptest {

class SolidWorld {
 public:
  SolidWorld() = default;
  SolidWorld(const SolidWorld&) = delete;
  SolidWorld& operator=(const SolidWorld&) = delete;
  ~SolidWorld() { Clear(); }

  // Takes every piece out of the world; the collision system must still be
  // there.
  void Clear() {
    for (vrk::Collideable* c : owned_) vrk::DeleteCollideable(c);
    for (vrk::Collideable* c : borrowed_) vrk::RemoveObjectCollision(c);
    for (vrk::CollisionModel* m : models_) vrk::DeleteCollisionModel(m);
    owned_.clear();
    borrowed_.clear();
    models_.clear();
  }

  // The box min..max with the given category (the static bit added).
  vrk::Collideable* AddBox(const int16_t (&min)[3], const int16_t (&max)[3], uint32_t category,
                           vrk::Collideable* owner = nullptr) {
    tools::ResourceWriter out;
    tools::WriteCollisionModelRecords(out, {tools::CollisionModelRecord::SolidBox(min, max)});
    vrk::MemoryInputStream in(out.Data().data(), static_cast<uint32_t>(out.Size()));
    vrk::CollisionModel* model = vrk::ReadCollisionModels(in, nullptr);
    models_.push_back(model);
    if (owner == nullptr) {
      owner = new vrk::Collideable;
      owned_.push_back(owner);
    } else {
      borrowed_.push_back(owner);
    }
    vrk::AddObjectCollisionWithFlags(owner, model, category | vrk::kCollStatic, 0, nullptr, 0);
    return owner;
  }
  // A floor: the slab |x|, |y| <= 100 whose top is at height z.
  vrk::Collideable* AddFloor(int16_t z, uint32_t category, vrk::Collideable* owner = nullptr) {
    const int16_t lo[3] = {-100, -100, static_cast<int16_t>(z - 1)}, hi[3] = {100, 100, z};
    return AddBox(lo, hi, category, owner);
  }

 private:
  std::vector<vrk::Collideable*> owned_;
  std::vector<vrk::Collideable*> borrowed_;
  std::vector<vrk::CollisionModel*> models_;
};

}  // namespace apptest
