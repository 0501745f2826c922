// The collision side of a world object (a creature, a placed model): the
// 16-bit handle through which it is referenced weakly (0 until first
// needed), a flag byte whose bit 0 says that its collideables are
// registered with the collision system, and the collideable made for its
// collision model. The object's address is the owner of that collideable,
// so queries can be told to ignore the object.
#pragma once
#include <cstdint>

#include "collision/Collideable.h"
#include "collision/CollisionModel.h"
#include "console/core/Address.h"
#include "foundation/HandleData.h"
#include "foundation/Matrix.h"

namespace vrk {

class CollisionObject {
 public:
  // Flag byte bits.
  static constexpr uint8_t kRegistered = 0x01;  // collideables registered
  static constexpr uint8_t kDynamic = 0x02;     // the collideable follows the object
  static constexpr uint8_t kDisabled = 0x04;    // taken out of the queries for now

  CollisionObject() = default;
  CollisionObject(const CollisionObject&) = delete;
  CollisionObject& operator=(const CollisionObject&) = delete;
  // Unregisters and deletes the collideable, then lets the handle die: weak
  // references read null from then on.
  virtual ~CollisionObject();

  Handle GetHandle() const { return handle_; }
  Handle& HandleField() { return handle_; }
  uint8_t GetCollisionFlags() const { return collisionFlags_; }
  bool IsCollisionRegistered() const { return (collisionFlags_ & kRegistered) != 0; }
  // The collideable made for the collision model, or null.
  const BoxCollideable* GetCollideable() const { return collideable_.get(); }

 private:
  friend bool AddObjectCollision(CollisionObject*, const CollisionModel*, const Matrix&, bool);
  friend void RemoveObjectCollision(CollisionObject*);
  friend void DisableObjectCollision(CollisionObject*);
  friend void EnableObjectCollision(CollisionObject*);
  friend void UpdateObjectCollision(CollisionObject*, const Matrix&);

  Handle handle_ = 0;
  uint8_t collisionFlags_ = 0;
  uint8_t spare_ = 0;
  console::Ptr32<BoxCollideable> collideable_;
};

// Makes the object's collideable for model placed at matrix and registers
// it with the global collision system; a dynamic one follows the object's
// later moves (UpdateObjectCollision), a static one stays. An object that
// already has collision keeps it. False without a model or a collision
// system, or when the collideable cannot be had.
bool AddObjectCollision(CollisionObject* object, const CollisionModel* model, const Matrix& matrix, bool dynamic);
// Unregisters and deletes the object's collideable and clears bit 0.
void RemoveObjectCollision(CollisionObject* object);
// Takes the object's collideable out of the queries and puts it back; the
// object stays registered in between.
void DisableObjectCollision(CollisionObject* object);
void EnableObjectCollision(CollisionObject* object);
// Moves a dynamic object's collideable to the model placed at matrix.
void UpdateObjectCollision(CollisionObject* object, const Matrix& matrix);

}  // namespace vrk
