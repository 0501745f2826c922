// Ice-pick barbs ("icepickbarb"): what a thrown ice pick leaves where it
// sticks. Unless the local player takes it at once it is an inert, usable
// object; taken, it plays "deploy", then "idle" with a looping effect. Told
// to pop out, it flings a debris object away and removes itself.
//
// Class record (84 bytes; names are EE addresses inside the record): idle
// effect, debris class, use prompt text id, sticky record (72 bytes, for
// the child sticky behaviour). Saved state: none (a barb lives on the
// station that made it).
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "game/objects/UsePrompt.h"
#include "world/creatures/Behavior.h"

namespace vrk {
class EffectInstance;
}

namespace game {

struct IcePickBarbParams {
  console::Ptr32<const char> idleEffect;
  console::Ptr32<const char> debrisClass;
  console::Ptr32<const char> promptText;
  uint32_t sticky[18];
};
static_assert(sizeof(IcePickBarbParams) == 84);

// The record, or null (reported) when it or a name does not fit.
const IcePickBarbParams* CheckIcePickBarbParams(const void* record, const vrk::RecordExtent& extent,
                                                const char* reader);

class IcePickBarb : public vrk::Behavior {
 public:
  enum State : int32_t { kInert = 0, kDeploying = 1, kIdle = 2 };
  // Second-flag bits cleared while the barb animates.
  static constexpr uint32_t kAnimBounds = (1u << 7) | (1u << 8);
  static constexpr int32_t kUseKind = 2;

  vrk::String GetTypeName() const override;  // "icepickbarb"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  int32_t GetState() const { return state_; }
  vrk::Behavior* GetSticky() const { return sticky_.get(); }

 private:
  bool HandleOwn(const vrk::CreatureMessage& message);
  void Update(float dt);
  void PopOut();
  bool PlayAnimation(const char* name);
  bool AnswerUse(const vrk::CreatureMessage& message);

  const IcePickBarbParams* params_ = nullptr;
  vrk::WeakRef host_;
  vrk::Vector4 stuckDirection_;
  int32_t state_ = kInert;
  vrk::EffectInstance* idle_ = nullptr;
  UsePrompt prompt_;
  // The child sticky that keeps the barb on its host.
  console::Ptr32<vrk::Behavior> sticky_;
};

vrk::Behavior* IcePickBarbFactory(vrk::Creature* owner);

}  // namespace game
