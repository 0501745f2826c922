// The particle-effect manager: the effect factories by name and the running
// effects, updated with the game's scaled step and drawn in the draw pass.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"

class PS2RenderDevice;

namespace vrk {

class EffectManager : public Singleton<EffectManager> {
 public:
  static constexpr MemCategory kCategory = kMemEffect;

  // Enters a loaded factory under its name (a counted reference); null
  // removes the entry.
  void SetFactory(const Symbol& name, RefObject* factory);
  // A counted reference to the factory of that name in out; null for the
  // empty symbol, an unknown name or no manager.
  static RefObject* FindFactory(RefPtr<RefObject>& out, const Symbol& name);

  static void Update(float dt);
  static void PrepareDraw();
  static void Draw(PS2RenderDevice* device);

  float GetTime() const { return time_; }
  uint32_t GetDrawCount() const { return draws_; }

 private:
  Map<Symbol, RefPtr<RefObject>, SymbolIndexLess> factories_{kMemStlMap};
  float time_ = 0.0f;
  uint32_t draws_ = 0;
};

}  // namespace vrk
