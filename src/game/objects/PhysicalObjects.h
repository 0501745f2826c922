// Physical objects ("physob"): a creature moved by a mover (a rigid body,
// or a point mover when the parameters ask for one). The behaviour routes
// the engine's movement, push and process messages to the mover, sorts the
// object into a size class by its model's box (large objects block others),
// and stops processing once the object rests. Composite objects
// ("multiob") put a physical and a breakable object on one creature.
#pragma once
#include <cstdint>
#include <vector>

#include "console/core/Address.h"

#include "foundation/Vector.h"
#include "game/objects/UsePrompt.h"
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

// A composite object ("multiob"): adds a physical object and a breakable
// object to its creature as its parameters ask, hands every message to
// them, and answers the use-information query with its prompt.
struct MultiObParameters {
  int32_t addPhysOb;
  int32_t addDamageable;
  uint8_t physOb[60];      // MoverParameters
  uint8_t damageable[60];  // DamageableTune
  console::Ptr32<const char> promptText;
};
static_assert(sizeof(MultiObParameters) == 132);

class MultiOb : public vrk::Behavior {
 public:
  static constexpr uint32_t kCategory = 0x100000;
  static constexpr uint32_t kMaskBit = 0x100;

  vrk::String GetTypeName() const override;  // "multiob"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  void Shutdown() override;
  void SaveState(vrk::StateWriter& writer) override;

  // The behaviour added by the factory, or null.
  vrk::Behavior* Find(vrk::BehaviorFactory factory) const;
  const UsePrompt& GetPrompt() const { return prompt_; }

 private:
  void Add(vrk::BehaviorFactory factory, const void* parameters, const void* classData, vrk::StateReader& reader);
  void DestroyAdded();

  std::vector<console::Ptr32<vrk::Behavior>> added_;
  UsePrompt prompt_;
};

vrk::Behavior* MultiObFactory(vrk::Creature* owner);

}  // namespace game
