// The creature lists for a test: entered with a frame counter of the test's
// own, left with every creature the test made destroyed. Both run on an EE
// thread.
#pragma once
#include <cstdint>

#include "world/creatures/CreatureLists.h"

namespace worldtest {

inline void EnterCreatureWorld(uint32_t* frame) {
  vrk::ClearCreatureLists();
  vrk::InstallCreatureFrameCounter(frame);
}

inline void LeaveCreatureWorld() {
  vrk::DestroyAllCreatures();
  vrk::DeletePendingCreatures();
  vrk::ClearCreatureLists();
  vrk::InstallCreatureFrameCounter(nullptr);
}

}  // namespace worldtest
