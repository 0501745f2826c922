// The "heightmpfsfx" type: full-screen effects driven by height maps.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

namespace vrk {

class HeightMapEffectType : public Singleton<HeightMapEffectType> {
 public:
  static constexpr MemCategory kCategory = kMemEffectHeightMp;
};

inline void CreateHeightMapEffectType() { HeightMapEffectType::Create(); }
inline void DestroyHeightMapEffectType() { HeightMapEffectType::Destroy(); }

}  // namespace vrk
