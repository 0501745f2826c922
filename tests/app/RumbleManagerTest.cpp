// Rumble: effects from "rumbledatabase" played by name (in any case), aged by
// the game's scaled time and stopped after their duration, combined into the
// pad's motors, paused by the world's gate bits, disabled and enabled; and
// databases whose counts or pointers do not fit their block.
#include <cstring>

#include "ControllerTestRig.h"
#include "console/pad/Pads.h"
#include "platform/RumbleManager.h"
#include "platform/ValueGraph.h"
#include "platform/WorldGate.h"
#include "tools/RumbleDatabaseWriter.h"

namespace controllertest {
namespace {

using tools::RumbleEffectDefinition;

uint32_t g_gateBits = 0;
uint32_t TestGate() { return g_gateBits; }
float g_scale = 1.0f;
float TestScale(int32_t) { return g_scale; }

class RumbleManagerTest : public ControllerRig {
 protected:
  void Start(const std::vector<RumbleEffectDefinition>& effects) {
    StartInput();
    if (!effects.empty()) LoadRecord("rumbledatabase", tools::RumbleDatabaseRecord(effects));
    CreateRumbleManager();
    PlugAndSettle();
    vrk::SetWorldGateReader(TestGate);
    g_gateBits = 0;
  }
  void Stop() {
    vrk::SetWorldGateReader(nullptr);
    vrk::ValueGraph::SetTimeGroupScaleReader(nullptr);
    DestroyRumbleManager();
    StopInput();
  }
  static RumbleManager& R() { return *GetRumbleManager(); }
  // The motors the pad was asked for, and what reached the controller.
  static void ExpectMotors(bool small, float big) {
    EXPECT_EQ(Pad().GetSmallMotor(), small);
    EXPECT_FLOAT_EQ(Pad().GetBigMotor(), big);
    Poll();
    EXPECT_EQ(console::pad::LastMotors(0).small, small);
    EXPECT_EQ(console::pad::LastMotors(0).big, static_cast<uint8_t>(big * 255.0f));
  }
};

const std::vector<RumbleEffectDefinition> kEffects = {
    {"Hit", 0.5f, 1, 0.75f},
    {"soft", 1.0f, 1, 0.2f},
    {"hard", 1.0f, 0, 0.6f},
    {"engine", 0.0f, 0, 0.3f},
    {"blip", -1.0f, 1, 0.1f},
};

TEST_F(RumbleManagerTest, AnEffectDrivesTheMotorsForItsDurationThenStops) {
  RunOnEe([&] {
    Start(kEffects);
    EXPECT_EQ(R().GetEffectCount(), 5);
    ASSERT_NE(R().FindEffect("hit"), nullptr);
    EXPECT_EQ(R().FindEffect("HIT"), R().FindEffect("hit"));
    EXPECT_TRUE(R().Play("HIT", 0));
    R().Update(0.25f);
    ExpectMotors(true, 0.75f);
    R().Update(0.25f);  // 0.5 s: drives this frame, then its time is up
    ExpectMotors(true, 0.75f);
    EXPECT_TRUE(R().GetInstances(0).empty());
    R().Update(0.25f);
    ExpectMotors(false, 0.0f);
    Stop();
  });
}

TEST_F(RumbleManagerTest, PlayingAgainRestartsAndEffectsCombine) {
  RunOnEe([&] {
    Start(kEffects);
    R().Play("hit", 0);
    R().Update(0.25f);
    R().Play("hit", 0);
    ASSERT_EQ(R().GetInstances(0).size(), 1u);
    EXPECT_FLOAT_EQ(R().GetInstances(0).front().remaining, 0.5f);

    R().StopAll();
    EXPECT_FALSE(Pad().GetSmallMotor());
    R().Play("soft", 0);
    R().Play("hard", 0);
    R().Update(0.1f);
    ExpectMotors(true, 0.6f);
    EXPECT_TRUE(R().Stop("SOFT", 0));
    R().Update(0.1f);
    ExpectMotors(false, 0.6f);
    Stop();
  });
}

TEST_F(RumbleManagerTest, DurationsOfZeroAndBelowAndUnknownNames) {
  RunOnEe([&] {
    Start(kEffects);
    EXPECT_TRUE(R().Play("engine", 1));
    EXPECT_TRUE(R().Play("blip", 1));
    R().Update(100.0f);
    ASSERT_EQ(R().GetInstances(1).size(), 1u) << "a negative duration goes at the first update";
    EXPECT_EQ(R().GetInstances(1).front().effect, R().FindEffect("engine"));
    EXPECT_TRUE(R().Stop("engine", 1));
    EXPECT_TRUE(R().GetInstances(1).empty());
    EXPECT_FALSE(R().Play("nothing", 0));
    EXPECT_FALSE(R().Stop("nothing", 0));
    EXPECT_FALSE(R().Play("hit", 3));
    EXPECT_FALSE(R().Play("hit", -1));
    EXPECT_FALSE(R().Play(nullptr, 0));
    Stop();
  });
}

TEST_F(RumbleManagerTest, GateBitsAndTheTimeScaleGovernItsTime) {
  RunOnEe([&] {
    Start(kEffects);
    R().Play("hit", 0);
    R().Play("soft", 2);
    g_gateBits = 1u << 3;  // controllers 0 and 1 stand still
    R().Update(0.25f);
    EXPECT_FLOAT_EQ(R().GetInstances(0).front().remaining, 0.5f);
    EXPECT_FLOAT_EQ(R().GetInstances(2).front().remaining, 0.75f);
    ExpectMotors(true, 0.2f);  // only controller 2's list drove the pad
    g_gateBits = (1u << 3) | (1u << 4);
    R().Update(0.25f);
    ExpectMotors(false, 0.0f);  // every list idle: motors off
    EXPECT_FLOAT_EQ(R().GetInstances(2).front().remaining, 0.75f);

    g_gateBits = 0;
    g_scale = 0.5f;
    vrk::ValueGraph::SetTimeGroupScaleReader(TestScale);
    R().Update(0.25f);
    EXPECT_FLOAT_EQ(R().GetInstances(0).front().remaining, 0.375f);
    Stop();
  });
}

TEST_F(RumbleManagerTest, DisablingStopsTheMotorsAndKeepsTheInstances) {
  RunOnEe([&] {
    Start(kEffects);
    R().Play("hard", 0);
    R().Update(0.25f);
    ExpectMotors(false, 0.6f);
    R().Disable();
    R().Update(0.25f);
    ExpectMotors(false, 0.0f);
    ASSERT_EQ(R().GetInstances(0).size(), 1u);
    EXPECT_FLOAT_EQ(R().GetInstances(0).front().remaining, 0.75f) << "no time passes while disabled";
    R().Enable();
    R().Update(0.25f);
    ExpectMotors(false, 0.6f);
    EXPECT_FLOAT_EQ(R().GetInstances(0).front().remaining, 0.5f);
    Stop();
  });
}

TEST_F(RumbleManagerTest, WithoutADatabaseThereAreNoEffects) {
  RunOnEe([&] {
    Start({});
    EXPECT_EQ(R().GetEffectCount(), 0);
    EXPECT_FALSE(R().Play("hit", 0));
    R().Update(0.1f);
    ExpectMotors(false, 0.0f);
    Stop();
  });
}

TEST_F(RumbleManagerTest, UnusedEntriesAreSkippedAndALaterNameWins) {
  RunOnEe([&] {
    Start({{"boom", 1.0f, 0, 0.5f}, {"", 1.0f, 1, 1.0f}, {"BOOM", 2.0f, 1, 0.25f}});
    EXPECT_EQ(R().GetEffectCount(), 1);
    const auto* boom = static_cast<const PS2RumbleEffect*>(R().FindEffect("boom"));
    ASSERT_NE(boom, nullptr);
    EXPECT_FLOAT_EQ(boom->GetDuration(), 2.0f);
    EXPECT_TRUE(boom->GetSmallMotor());
    EXPECT_EQ(boom->GetName(), vrk::Symbol("boom"));
    Stop();
  });
}

// A word of a written database replaced by hand (and its fix-up dropped, so
// that the loader leaves the raw word in place).
void PutWord(tools::TuneRecord& r, uint32_t at, uint32_t value) {
  std::memcpy(r.data.data() + at, &value, 4);
  std::erase_if(r.relocations, [at](const tools::TuneRelocation& x) { return x.slot == at; });
}

// Each fault is reported and what it touches is skipped; the good definition
// beside it stays. The writer's layout: header (8 bytes), the definitions
// (24 bytes each) at 8, then each one's parameters and name.
TEST_F(RumbleManagerTest, DatabasesThatDoNotFitTheirBlockAreReported) {
  constexpr uint32_t kSecond = 8 + 24;
  struct Case {
    const char* what;
    uint32_t at, value;
    int effects;
    const char* report;
  };
  const Case cases[] = {
      {"count larger than the block", 4, 1000, 0, "claims 1000 definitions"},
      {"negative count", 4, static_cast<uint32_t>(-2), 0, "claims -2"},
      {"array pointer not an address of the block", 0, 0x40, 0, "do not lie inside"},
      {"name outside the block", kSecond, 0x7FFFFFF0u, 1, "definition 1"},
      {"parameters outside the block", kSecond + 8, 12, 1, "\"second\""},
      {"duration not a number", kSecond + 4, 0x7FC00000u, 1, "\"second\""},
  };
  for (const Case& c : cases) {
    RunOnEe([&] {
      StartInput();
      tools::TuneRecord record = tools::RumbleDatabaseRecord({{"first", 1, 1, 1}, {"second", 1, 1, 1}});
      PutWord(record, c.at, c.value);
      LoadRecord("rumbledatabase", record);
      testing::internal::CaptureStderr();
      CreateRumbleManager();
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find(c.report), std::string::npos) << c.what << ": " << err;
      EXPECT_EQ(R().GetEffectCount(), c.effects) << c.what;
      if (c.effects == 1) {
        EXPECT_NE(R().FindEffect("first"), nullptr) << c.what;
      }
      DestroyRumbleManager();
      StopInput();
    });
  }
}

TEST_F(RumbleManagerTest, ANameRunningOffTheBlockIsRefused) {
  RunOnEe([&] {
    StartInput();
    tools::TuneRecord record = tools::RumbleDatabaseRecord({{"tail", 1, 1, 1}});
    ASSERT_EQ(record.data.back(), 0);
    record.data.pop_back();  // the name's NUL is gone: it ends with the block
    LoadRecord("rumbledatabase", record);
    testing::internal::CaptureStderr();
    CreateRumbleManager();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("names no text inside the record"), std::string::npos) << err;
    EXPECT_EQ(R().GetEffectCount(), 0);
    DestroyRumbleManager();
    StopInput();
  });
}

}  // namespace
}  // namespace controllertest
