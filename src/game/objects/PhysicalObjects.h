// Physical objects ("physob"): a creature moved by a mover (a rigid body,
// or a point mover when the parameters ask for one). The behaviour routes
// the engine's movement, push and process messages to the mover, sorts the
// object into a size class by its model's box (large objects block others),
// and stops processing once the object rests.
#pragma once
#include <cstdint>

#include "foundation/Vector.h"
#include "world/creatures/Behavior.h"

namespace game {

class Mover;
struct MoverParameters;

// Motion set (0x3001E): when the flag is set the object is placed at the
// position and rotation and set moving with the velocities.
struct MotionSet {
  static constexpr uint32_t kId = 0x3001E;
  static constexpr int32_t kMode = 0;
  uint8_t set = 0;
  vrk::Vector4 position;
  vrk::Vector4 rotation;
  vrk::Vector4 velocity;
  vrk::Vector4 angularVelocity;
};

// The size class of a model box's diagonal: below 36 small (0), below 76
// medium (1), else large (2).
int32_t SizeClassOfDiagonal(float diagonal);

class PhysOb : public vrk::Behavior {
 public:
  // Collision category bit of medium and large objects.
  static constexpr uint32_t kLargeCategory = 8;
  // Identity answer of a moving object.
  static constexpr int32_t kMovingIdentity = 30;

  ~PhysOb() override;
  vrk::String GetTypeName() const override;  // "physob"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  // Without parameters that pass their check the object has no mover and
  // answers nothing but its queries.
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  void Shutdown() override;
  void SaveState(vrk::StateWriter& writer) override;

  Mover* GetMover() const { return mover_; }
  int32_t GetSizeClass() const { return sizeClass_; }

 private:
  void SetMotion(const MotionSet& motion);
  void RestNotice(bool atRest);
  void ApplySizeClass();

  const MoverParameters* parameters_ = nullptr;
  Mover* mover_ = nullptr;
  int32_t sizeClass_ = 0;
};

vrk::Behavior* PhysObFactory(vrk::Creature* owner);

}  // namespace game
