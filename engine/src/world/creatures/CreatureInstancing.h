// Creature instancing: draws many like creatures from shared render data.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

namespace vrk {

class CreatureInstancing : public Singleton<CreatureInstancing> {
 public:
  static constexpr MemCategory kCategory = kMemGame;

  float GetTime() const { return time_; }

 private:
  friend void UpdateCreatureInstancing(float dt);
  float time_ = 0.0f;
};

inline void CreateCreatureInstancing() { CreatureInstancing::Create(); }
inline void DestroyCreatureInstancing() { CreatureInstancing::Destroy(); }
inline void UpdateCreatureInstancing(float dt) {
  if (CreatureInstancing* instancing = CreatureInstancing::Get()) instancing->time_ += dt;
}

}  // namespace vrk
