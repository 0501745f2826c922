// What the tests of the detonation pack, the kicker, the hacking tool and
// the nano-boost share: a creature that logs the messages it gets (and
// answers the hack query), and a player with those weapons.
#pragma once
#include <cstdint>
#include <vector>

#include "WeaponFixture.h"
#include "game/objects/GameMessages.h"
#include "game/objects/MoverMessages.h"
#include "game/objects/PhysicalObjects.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/CreatureComponents.h"

namespace gametest {

// A path track the creature was sent.
struct LoggedTrack {
  std::vector<float> durations;
  std::vector<vrk::Vector4> values;
  int32_t mode = 0;
  int32_t renderAnim = 0;
};

class MessageLog : public vrk::Behavior {
 public:
  vrk::String GetTypeName() const override { return vrk::String("messagelog"); }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    ids.push_back(m.GetId());
    if (m.GetId() == vrk::kMsgPathTrack) return LogTrack(*m.Payload<const vrk::PathTrackPayload>());
    if (m.GetId() == game::ImpulseMessage::kId) {
      impulses.push_back(m.Payload<const game::ImpulseMessage>()->impulse);
      return handlesImpulse;
    }
    if (m.GetId() == game::MotionSet::kId) {
      moves.push_back(m.Payload<const game::MotionSet>()->position);
      return true;
    }
    if (m.GetId() == game::HackQuery::kId) {
      if (!answersHack) return false;
      m.Payload<game::HackQuery>()->hackTime = hackTime;
      return true;
    }
    return m.GetId() >= 0x70000;
  }
  int Count(uint32_t id) const {
    int n = 0;
    for (uint32_t i : ids) n += i == id ? 1 : 0;
    return n;
  }

  std::vector<uint32_t> ids;
  std::vector<LoggedTrack> tracks;
  std::vector<vrk::Vector4> impulses;
  std::vector<vrk::Vector4> moves;
  bool handlesImpulse = true;
  bool answersHack = false;
  float hackTime = 0.0f;

 private:
  bool LogTrack(const vrk::PathTrackPayload& p) {
    LoggedTrack t;
    for (const float& d : p.durations) t.durations.push_back(d);
    for (const vrk::Vector4& v : p.values) t.values.push_back(v);
    t.mode = p.mode;
    t.renderAnim = p.renderAnim;
    tracks.push_back(t);
    return true;
  }
};

inline vrk::Creature* NewLogged(const char* name, const vrk::Vector4& at) {
  vrk::CreatureSetup setup;
  setup.name = vrk::Symbol(name);
  setup.position = at;
  setup.mainBehavior = [](vrk::Creature*) -> vrk::Behavior* { return new MessageLog; };
  return new vrk::Creature(setup);
}

inline MessageLog& LogOf(vrk::Creature* c) { return *static_cast<MessageLog*>(c->GetMainBehavior()); }

// One press of a button this frame (the others up).
inline void Press(game::PlayerData& d, int button) {
  for (int b = 0; b < game::kPlayerButtonCount; ++b) {
    d.buttonPressed[b] = 0;
    d.buttonDown[b] = 0;
  }
  if (button < 0) return;
  d.buttonPressed[button] = 1;
  d.buttonDown[button] = 1;
  d.timeSincePressed[button] = 0.0f;
}

}  // namespace gametest
