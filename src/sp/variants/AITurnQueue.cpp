#include "sp/variants/AITurnQueue.h"

#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"

namespace sp {

AITurnQueue* AITurnQueue::s_instance = nullptr;

void AITurnQueue::Create() {
  if (s_instance == nullptr) s_instance = new AITurnQueue();
}

void AITurnQueue::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

void AITurnQueue::Push(vrk::Creature* creature) {
  if (creature != nullptr) queue_.push_back(creature->GetWeakRef());
}

void AITurnQueue::Update() {
  if (queue_.empty()) return;
  vrk::WeakRef first = queue_.front();
  queue_.pop_front();
  if (vrk::Creature* creature = first.Get<vrk::Creature>()) {
    uint32_t payload = 0;
    creature->SendMessage(vrk::CreatureMessage(kMsgYourTurn, vrk::CreatureMessage::kModeTargeted, &payload));
  }
}

void UpdateCampaignGameplay(float) {
  if (AITurnQueue* queue = AITurnQueue::Get()) queue->Update();
}

}  // namespace sp
