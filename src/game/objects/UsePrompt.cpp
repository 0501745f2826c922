#include "game/objects/UsePrompt.h"

#include "game/objects/GameMessages.h"

namespace game {

void UsePrompt::Reset() {
  button = -1;
  mode = -1;
  range = -1.0f;
  angle = -1.0f;
  height = -1.0f;
}

void UsePrompt::LoadText(const char* textId) { text = textId != nullptr ? vrk::Symbol(textId) : vrk::Symbol(); }

bool AnswerUseInformation(const UsePrompt& prompt, const vrk::CreatureMessage& message) {
  auto* query = message.Payload<UseInformationQuery>();
  if (query == nullptr) return true;
  if (auto* answer = static_cast<UsePrompt*>(query->prompt.get())) *answer = prompt;
  return true;
}

}  // namespace game
