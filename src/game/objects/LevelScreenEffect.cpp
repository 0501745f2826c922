#include "game/objects/LevelScreenEffect.h"

#include "foundation/DebugOutput.h"
#include "foundation/Symbol.h"
#include "render/screen/FullScreenEffect.h"
#include "world/environment/LevelScreenEffect.h"

namespace game {

namespace {

constexpr const char* kReader = "level screen effect";
GameTypeQuery g_gameType = nullptr;

}  // namespace

void InstallGameTypeQuery(GameTypeQuery query) { g_gameType = query; }
GameTypeQuery GetGameTypeQuery() { return g_gameType; }

int32_t CurrentGameType() { return g_gameType != nullptr ? g_gameType() : 0; }

// Only the entry of the current game type is read; a game type past the
// table sets nothing.
void LevelScreenEffect::Initialise(const void* parameters) {
  const int32_t type = CurrentGameType();
  if (parameters == nullptr) return;
  if (type < 0 || type >= kLevelScreenEffectGameTypes) {
    vrk::ReportError("%s: game type %d has no entry\n", kReader, static_cast<int>(type));
    return;
  }
  const auto* entry = vrk::CheckedRecord<LevelScreenEffectEntry>(
      static_cast<const LevelScreenEffectEntry*>(parameters) + type, GetParametersExtent(), kReader);
  if (entry == nullptr) return;
  const char* path = vrk::CheckedText(entry->path, GetParametersExtent(), kReader);
  if (path == nullptr) return;
  if (vrk::FullScreenEffect* effect = vrk::FullScreenEffectManager::GetEffect(vrk::Symbol(path)))
    vrk::SetLevelScreenEffect(effect, entry->weight);
}

void LevelScreenEffect::Shutdown() { vrk::SetLevelScreenEffect(nullptr, 0.0f); }

vrk::Behavior* LevelScreenEffectFactory(vrk::Creature*) { return new LevelScreenEffect; }

}  // namespace game
