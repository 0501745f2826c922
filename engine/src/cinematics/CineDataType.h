// The "cinedata" type: the cinematics' data.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

namespace vrk {

class CineDataType : public Singleton<CineDataType> {
 public:
  static constexpr MemCategory kCategory = kMemGGCommon;
};

inline void CreateCineDataType() { CineDataType::Create(); }
inline void DestroyCineDataType() { CineDataType::Destroy(); }

}  // namespace vrk
