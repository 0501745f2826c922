// The "bsdfile " type (bone-dynamics tuning), made at start-up before chunk
// files are loaded and destroyed at shutdown.
#pragma once
#include "anim/BoneDynamics.h"

namespace vrk {

inline void CreateBsdFileType() { CreateBoneDynamicsResource(); }
inline void DestroyBsdFileType() { DestroyBoneDynamicsResource(); }

}  // namespace vrk
