// The "cretrfac" type: the creature factories that creatures are made from.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

namespace vrk {

class CreatureFactoryType : public Singleton<CreatureFactoryType> {
 public:
  static constexpr MemCategory kCategory = kMemCreatureFactories;
};

}  // namespace vrk
