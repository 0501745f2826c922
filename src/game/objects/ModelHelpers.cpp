#include "game/objects/ModelHelpers.h"

#include "foundation/Symbol.h"
#include "game/objects/GameMessages.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"

namespace game {

namespace {

// Asks the player for those models (null: the default); true when the
// player took the request.
bool AskPlayer(const void* models) {
  AttachedModels request;
  request.models = models;
  return SendGameMessage(vrk::GetPlayerCreature(), request);
}

}  // namespace

// The helper runs every frame until the player has taken the request.
void ChangeModelHelper::Initialise(const void* parameters) {
  model_ = parameters;
  requested_ = false;
  if (vrk::Creature* owner = GetOwner()) owner->ForceProcessFrameDt();
}

bool ChangeModelHelper::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != vrk::kMsgProcess) return false;
  TryRequest();
  return true;
}

// Nothing until there is a player; once it accepts, processing stops.
void ChangeModelHelper::TryRequest() {
  if (model_ == nullptr || requested_ || !AskPlayer(model_)) return;
  requested_ = true;
  if (vrk::Creature* owner = GetOwner()) owner->DisableMessageHook(vrk::Symbol("process_msg"));
}

void ChangeModelHelper::Shutdown() {
  if (requested_) AskPlayer(nullptr);
}

vrk::Behavior* ChangeModelHelperFactory(vrk::Creature*) { return new ChangeModelHelper; }

}  // namespace game
