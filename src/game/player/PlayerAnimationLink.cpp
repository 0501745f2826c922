#include "game/player/PlayerAnimationLink.h"

#include "game/player/PlayerView.h"

namespace game {

namespace {
PlayerAnimationLink* s_link = nullptr;
}

void SetPlayerAnimationLink(PlayerAnimationLink* link) { s_link = link; }
PlayerAnimationLink* GetPlayerAnimationLink() { return s_link; }

bool PlayPlayerAnimation(vrk::Creature* creature, const char* name, int32_t layer) {
  return s_link != nullptr && creature != nullptr && s_link->Play(creature, vrk::Symbol(name), layer);
}

vrk::Symbol PlayerLayerName(vrk::Creature* creature, int32_t layer) {
  return s_link != nullptr && creature != nullptr ? s_link->LayerName(creature, layer) : vrk::Symbol();
}

vrk::Symbol PlayerLayerBaseName(vrk::Creature* creature, int32_t layer) {
  const vrk::Symbol full = PlayerLayerName(creature, layer);
  if (full.IsEmpty()) return full;
  return vrk::Symbol(CutAnimationName(full.GetText()));
}

bool PlayerLayerFinished(vrk::Creature* creature, int32_t layer) {
  return s_link != nullptr && creature != nullptr && s_link->LayerFinished(creature, layer);
}

bool PlayerHasAnimation(vrk::Creature* creature) {
  return s_link != nullptr && creature != nullptr && s_link->HasAnimation(creature);
}

void ReturnPlayerLayerToIdle(vrk::Creature* creature, int32_t layer) {
  if (s_link != nullptr && creature != nullptr) s_link->ReturnToIdle(creature, layer);
}

}  // namespace game
