// A timer that runs out calls the timer event of its creature script,
// with the timer value as the argument, through the creature scripts'
// cached event slot.
#include <gtest/gtest.h>

#include "CreatureTestSupport.h"
#include "support/EeRunner.h"
#include "world/scripts/ScriptHandles.h"
#include "world/scripts/ScriptTimer.h"

namespace {

const char* const kTimed = R"(
package tim
import native
class Timed extends basecreaturescript
  state idle
  var int fired
  var int arg
  decl ontimer(int value) slot 0
  func timer0(int value) slot 0
    lea.i fired
    imm 1
    st
    lea.i arg
    ldl value
    st
    ret
  end
  dispatch 1
  impl 0 0 timer0
end
)";

class ScriptHandleTimerEventTest : public creature_test::CreatureScripts {};

TEST_F(ScriptHandleTimerEventTest, TheCreatureScriptHearsItsTimerOnTheThirdStep) {
  Load(kTimed);
  console::test::RunOnEe([&] {
    vrk::Creature* creature = Spawn("timed", Class("tim", "Timed"));
    vrk::ScriptObject* script = creature->GetScriptObject();
    ASSERT_NE(script, nullptr);
    vrk::g_creatureEventSlotTimer = 0;
    vrk::RefPtr<vrk::ScriptTimer> timer(new vrk::ScriptTimer());
    timer->SetTarget(script);
    vm_->AddUpdater(timer->Start(1.0f, false));
    for (int step = 1; step <= 2; ++step) {
      vrk::ScriptManager::Update(vm_.Get(), 0.4f);
      EXPECT_EQ(Var(script, "fired"), 0) << "step " << step;
    }
    vrk::ScriptManager::Update(vm_.Get(), 0.4f);
    EXPECT_EQ(Var(script, "fired"), 1);
    EXPECT_NE(Var(script, "arg"), 0) << "the address of a timer value";
    EXPECT_EQ(timer->GetRefCount(), 1) << "the event's reference was dropped";
    EXPECT_EQ(vm_->GetUpdaterCount(), 0);
  });
}

}  // namespace
