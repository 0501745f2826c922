// The game's blocking volumes (two managers: one for creatures, one for
// vehicles) and the three shared collision shapes made at start-up.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

class BlockingVolumeManager : public vrk::CategoryAllocated<BlockingVolumeManager> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
};

class GameCollisionShape : public vrk::CategoryAllocated<GameCollisionShape> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemCollNBody;
};
