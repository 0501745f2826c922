// Breakable panes ("window"): damage shows progressive cracks (frames of the
// model's render animation 1) and, once the health is used up, the window
// plays its break sound, scatters break effects over its box, tells the
// world and removes its creature. Impact damage breaks it at once; a
// negative health makes it unbreakable (cracks still show).
//
// Class record (20 bytes; names are EE addresses inside the record): break
// effect name, break effect count, break sound name, armour class, health.
// A record that does not fit is reported and the window then ignores hits.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Matrix.h"
#include "world/creatures/Behavior.h"

namespace game {

struct WindowTune {
  console::Ptr32<const char> breakEffect;
  int32_t breakEffectCount;
  console::Ptr32<const char> breakSound;
  int32_t armourClass;
  float health;  // negative: never breaks
};
static_assert(sizeof(WindowTune) == 20);

// The record, or null (reported) when it or a name does not fit, or the
// effect count is negative.
const WindowTune* CheckWindowTune(const void* record, const vrk::RecordExtent& extent, const char* reader);

class Window : public vrk::Behavior {
 public:
  static constexpr uint32_t kMsgBreak = 0x30002;
  static constexpr int32_t kCrackAnimation = 1;
  static constexpr int32_t kEventCategory = 20;
  static constexpr int32_t kEventKind = 32;
  // Break effects started at most, whatever the record asks.
  static constexpr int32_t kMaxBreakEffects = 64;

  vrk::String GetTypeName() const override;  // "window"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void Initialise(const void* parameters) override;
  void Shutdown() override;

  // Break sound, effects over the box, deletion, destroyed notice.
  void Break();

  int32_t GetCrackStage() const { return crackStage_; }
  bool IsBroken() const { return broken_; }
  float GetHealth() const { return health_; }

 private:
  void Damage(int32_t type, float amount);
  void Crack();
  bool AnswerPhysicalProperties(const vrk::CreatureMessage& message);

  int32_t crackStage_ = 0;
  bool broken_ = false;
  const WindowTune* tune_ = nullptr;
  float health_ = 0.0f;
  // Answers of the physical properties query live here, in EE memory.
  vrk::Matrix matrix_;
  vrk::Matrix zero_;
};

vrk::Behavior* WindowFactory(vrk::Creature* owner);
// Whether the creature's main behaviour is a window.
bool IsWindow(const vrk::Creature* creature);

}  // namespace game
