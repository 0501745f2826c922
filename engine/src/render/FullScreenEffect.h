// Full-screen effects: colour transforms applied over the whole frame with a
// weight. Code requests an effect for the current frame with
// FullScreenEffectManager::AddActive; the frame's requests are cleared at the
// start of each update (ClearActive) and drawn by the draw pass.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"

namespace vrk {

// One effect: three colour tables of 256 entries (red, green, blue), the
// identity for a default effect.
class FullScreenEffect : public RefObject {
 public:
  static constexpr int32_t kTableSize = 256;

  // A default effect: identity colour tables.
  explicit FullScreenEffect(const Symbol& name);

  const Symbol& GetName() const { return name_; }
  const uint8_t* GetTable(int32_t channel) const { return tables_[channel]; }

 private:
  Symbol name_;
  uint8_t tables_[3][kTableSize];
};

class FullScreenEffectManager {
 public:
  static constexpr int32_t kMaxActive = 16;

  struct Active {
    RefPtr<FullScreenEffect> effect;
    float weight = 0.0f;
  };

  static void Create();
  // Releases the cached effects and the frame's requests, then deletes it.
  static void Destroy();
  // The global manager, or null.
  static FullScreenEffectManager* Get() { return s_instance; }

  // The effect of that name ('\' read as '/'): the cached one, else a new
  // default effect (category "Effect") that is cached under the name. Never
  // null while the manager exists; null without a manager.
  static FullScreenEffect* GetEffect(const Symbol& name);
  // Requests effect for this frame with weight. A weight <= 0 (or NaN) is
  // ignored; a second request for the same effect adds to its weight; at
  // most kMaxActive effects per frame.
  static void AddActive(FullScreenEffect* effect, float weight);
  // Forgets the frame's requests.
  static void ClearActive();

  int32_t GetActiveCount() const { return activeCount_; }
  const Active& GetActive(int32_t i) const { return active_[i]; }
  // The weight requested this frame for effect (0 when none).
  float GetActiveWeight(const FullScreenEffect* effect) const;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  FullScreenEffectManager() = default;
  ~FullScreenEffectManager();

  static FullScreenEffectManager* s_instance;

  Map<Symbol, RefPtr<FullScreenEffect>, SymbolIndexLess> effects_{kMemVrkSys};
  Active active_[kMaxActive];
  int32_t activeCount_ = 0;
};

}  // namespace vrk
