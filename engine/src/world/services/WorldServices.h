// The three world-service objects that start-up creates; each carries a
// callback that the world calls (the game sets the second one's to an
// operation that does nothing).
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

namespace vrk {

class WorldServices : public Singleton<WorldServices> {
 public:
  static constexpr MemCategory kCategory = kMemGame;
  static constexpr int kCount = 3;
  using Callback = void (*)();

  void SetCallback(int i, Callback callback) {
    if (i >= 0 && i < kCount) callbacks_[i] = callback;
  }
  Callback GetCallback(int i) const { return i >= 0 && i < kCount ? callbacks_[i] : nullptr; }
  // Calls service i's callback when it has one.
  void Call(int i) const {
    if (Callback callback = GetCallback(i)) callback();
  }

 private:
  Callback callbacks_[kCount] = {};
};

inline void CreateWorldServices() { WorldServices::Create(); }
inline void DestroyWorldServices() { WorldServices::Destroy(); }

}  // namespace vrk
