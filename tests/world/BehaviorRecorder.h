// Behaviours that record what reaches them, for the behaviour and dispatch
// tests. Each is configured through its parameters (a tag, what it answers,
// whether it starts inactive, and an optional action run when a message
// arrives) and writes every call into one log, so that a test can compare
// who received what in which order.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/EeRunner.h"
#include "CreatureWorld.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/StateStream.h"

namespace behavior_test {

struct RecorderParams {
  char tag = '?';
  bool answer = false;
  bool inactive = false;
  // Run inside HandleMessage before answering; may send messages, change
  // states or destroy behaviours.
  std::function<void(vrk::Behavior& self, const vrk::CreatureMessage& message)> onMessage;
};

// The calls of one test: "M:init", "A:msg:70001", "B:shutdown", "A:delete".
inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// The message deliveries of the log only, as a string of tags ("BAM").
inline std::string Receivers() {
  std::string out;
  for (const std::string& entry : Log()) {
    if (entry.find(":msg:") != std::string::npos) out += entry[0];
  }
  return out;
}

class Recorder : public vrk::Behavior {
 public:
  ~Recorder() override { Log().push_back(std::string(1, tag_) + ":delete"); }
  vrk::String GetTypeName() const override { return vrk::String("recorder"); }
  void Initialise(const void* parameters) override {
    if (parameters != nullptr) params_ = *static_cast<const RecorderParams*>(parameters);
    tag_ = params_.tag;
    if (params_.inactive) SetInactive();
    Log().push_back(std::string(1, tag_) + ":init");
    ownerAtInit_ = GetOwner();
    wasMainAtInit_ = GetOwner() != nullptr && GetOwner()->GetMainBehavior() == this;
  }
  void RestoreState(const void*, vrk::StateReader&) override { Log().push_back(std::string(1, tag_) + ":restore"); }
  void Shutdown() override {
    Log().push_back(std::string(1, tag_) + (IsDying() ? ":shutdown" : ":shutdown-alive"));
  }
  bool HandleMessage(const vrk::CreatureMessage& message) override {
    char id[16];
    std::snprintf(id, sizeof id, "%X", message.GetId());
    Log().push_back(std::string(1, tag_) + ":msg:" + id);
    if (params_.onMessage) params_.onMessage(*this, message);
    return params_.answer;
  }

  char tag_ = '?';
  RecorderParams params_;
  vrk::Creature* ownerAtInit_ = nullptr;
  bool wasMainAtInit_ = false;
};

inline vrk::Behavior* MakeRecorder(vrk::Creature*) { return new Recorder; }

// A creature whose main behaviour is a Recorder made from main (no main
// behaviour when main is null). With defer, the creature is left
// uninitialised.
inline vrk::Creature* Spawn(const RecorderParams* main, bool defer = false, const char* name = "subject") {
  vrk::CreatureSetup setup;
  setup.name = vrk::Symbol(name);
  setup.mainBehavior = main ? &MakeRecorder : nullptr;
  setup.parameters = main;
  vrk::Creature::s_deferInitialisation = defer;
  auto* creature = new vrk::Creature(setup);
  vrk::Creature::s_deferInitialisation = false;
  return creature;
}

// Creature lists and a frame counter of the test's own; every creature a
// test makes is destroyed when it ends. Bodies run on an EE thread.
class CreatureTest : public testing::Test {
 protected:
  void SetUp() override {
    console::test::RunOnEe([this] {
      worldtest::EnterCreatureWorld(&frame_);
      Log().clear();
    });
  }
  void TearDown() override {
    console::test::RunOnEe([] {
      worldtest::LeaveCreatureWorld();
      Log().clear();
      Log().shrink_to_fit();
    });
  }
  uint32_t frame_ = 50;
};

}  // namespace behavior_test
