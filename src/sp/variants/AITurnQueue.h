// The AI's turn queue: creatures that want a turn (to react to a grenade,
// for one) queue up, and the frame update gives one of them its turn each
// frame, in the order they queued, with message 0x70085.
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/WeakRef.h"
#include "sp/ai/AIMessages.h"

namespace vrk {
class Creature;
}

namespace sp {

class AITurnQueue {
 public:
  static constexpr uint32_t kMsgYourTurn = aimsg::kGrenadeTurn;

  // Does nothing when the queue exists.
  static void Create();
  static void Destroy();
  static AITurnQueue* Get() { return s_instance; }

  void Push(vrk::Creature* creature);
  // Takes the first entry off; its creature, when it still exists, gets its
  // turn. A creature deleted before its turn is dropped without a message.
  void Update();
  int GetCount() const { return static_cast<int>(queue_.size()); }

 private:
  static AITurnQueue* s_instance;
  vrk::List<vrk::WeakRef> queue_{vrk::kMemStlList};
};

// The single-player gameplay services of each frame (the scaled step).
void UpdateCampaignGameplay(float scaledDt);

}  // namespace sp
