// A player creature for the tests: the "player" behaviour with the writer's
// default player tune (or the test's own) as its class data.
#pragma once
#include <cstdint>
#include <vector>

#include "GameFixture.h"
#include "game/player/PlayerBehavior.h"
#include "game/player/PlayerInput.h"
#include "tools/GameTuneWriter.h"
#include "world/creatures/Creature.h"

namespace gametest {

// Controls that play a list of frames, one per process step (the last one
// held).
class ScriptedControls : public game::PlayerControls {
 public:
  void SetControlScheme(int32_t set) override { scheme = set; }
  game::PlayerInputFrame ReadFrame() override {
    if (frames.empty()) return {};
    const game::PlayerInputFrame f = frames[std::min(next, frames.size() - 1)];
    ++next;
    return f;
  }
  std::vector<game::PlayerInputFrame> frames;
  size_t next = 0;
  int32_t scheme = -1;
};

class PlayerTest : public GameTest {
 protected:
  void Clear() override {
    game::SetPlayerControls(nullptr);
    tunes_.clear();
  }
  // A player at the position; null tune definition: the default one.
  game::PlayerBehavior* Spawn(const vrk::Vector4& position, const tools::PlayerTuneDefinition* tune = nullptr) {
    tunes_.push_back(LoadRecord(tools::PlayerTuneRecord(tune ? *tune : tools::DefaultPlayerTune())));
    vrk::TuneData* record = tunes_.back().Get();
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("player");
    setup.position = position;
    setup.mainBehavior = &game::PlayerBehaviorFactory;
    setup.classData = record->GetData();
    setup.classDataExtent = vrk::RecordExtent(record);
    auto* creature = new vrk::Creature(setup);
    return static_cast<game::PlayerBehavior*>(creature->GetMainBehavior());
  }
  static bool Step(game::PlayerBehavior* p, float dt) {
    float step = dt;
    const bool a = p->GetOwner()->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &step));
    p->GetOwner()->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, &step));
    return a;
  }
  // The players' tune records, held while the players live.
  std::vector<vrk::RefPtr<vrk::TuneData>> tunes_;
};

}  // namespace gametest
