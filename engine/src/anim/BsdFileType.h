// The "bsdfile" type: the animation data files.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

namespace vrk {

class BsdFileType : public Singleton<BsdFileType> {
 public:
  static constexpr MemCategory kCategory = kMemVrkAnim;
};

inline void CreateBsdFileType() { BsdFileType::Create(); }
inline void DestroyBsdFileType() { BsdFileType::Destroy(); }

}  // namespace vrk
