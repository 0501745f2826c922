// The use prompt of a usable object: the text the HUD shows when the player
// looks at it and the limits of its use (button, mode, range, angle,
// height; -1 means unset). Usable objects answer the use-information query
// by copying theirs into the asker's prompt.
#pragma once
#include <cstdint>

#include "foundation/Symbol.h"
#include "world/creatures/CreatureMessage.h"

namespace game {

struct UsePrompt {
  vrk::Symbol text;  // the text id the HUD shows
  int32_t button = -1;
  int32_t mode = -1;
  float range = -1.0f;
  float angle = -1.0f;
  float height = -1.0f;

  // Every limit back to -1.
  void Reset();
  // Sets the text from a text id of the object's tune (none for null).
  void LoadText(const char* textId);
};

// Answers a use-information query (0x70037) with the prompt: its text and
// limits are copied into the asker's prompt when there is one. Handled.
bool AnswerUseInformation(const UsePrompt& prompt, const vrk::CreatureMessage& message);

}  // namespace game
