// The signal face ("signalface"): an invisible rectangle in a level that
// calls its creature's script when the player touches it. It sleeps until
// a contact with the player arrives, runs the script's touch handler (and,
// the first time in the game, its first-touch handler), and goes back to
// sleep once the script has nothing left to do.
#pragma once
#include <cstdint>

#include "world/creatures/Behavior.h"

namespace vrk {
class CollisionModel;
}

namespace game {

struct SignalFaceParameters {
  float width = 0.0f;
  float height = 0.0f;
};
static_assert(sizeof(SignalFaceParameters) == 8);

class SignalFace : public vrk::Behavior {
 public:
  static constexpr uint32_t kCategory = 0x200;
  // The face script's handlers, in the order of its type's entries.
  static constexpr int32_t kTouchHandler = 0;
  static constexpr int32_t kFirstTouchHandler = 1;

  ~SignalFace() override;
  vrk::String GetTypeName() const override;  // "signalface"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  // Size from the parameters, the touched byte from the saved state.
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  void Shutdown() override;
  void SaveState(vrk::StateWriter& writer) override;

  bool WasTouched() const { return touched_ != 0; }
  const vrk::CollisionModel* GetFace() const { return face_; }

 private:
  void BuildFace();
  void Touch(const vrk::CreatureMessage& message);
  void SleepWhenIdle();

  float width_ = 0.0f;
  float height_ = 0.0f;
  vrk::CollisionModel* face_ = nullptr;
  uint8_t touched_ = 0;
};

vrk::Behavior* SignalFaceFactory(vrk::Creature* owner);

}  // namespace game
