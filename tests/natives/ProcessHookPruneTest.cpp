// Every 60th frame the process pass takes the process hook from creatures
// that their script marked (state bit 29) and whose script object runs
// nothing; other creatures and other frames are left alone.
#include <gtest/gtest.h>

#include "CreatureTestSupport.h"

namespace {

using vrk::Creature;
using vrk::Symbol;

const char* const kIdle = R"(
package idle
import native
class sleeper extends basecreaturescript
end
)";

class ProcessHookPruneTest : public creature_test::CreatureScripts {};

TEST_F(ProcessHookPruneTest, IdleMarkedCreaturesLoseTheProcessHookOnEverySixtiethFrame) {
  Load(kIdle);
  struct Case {
    uint32_t frame;  // the frame the pass runs in
    bool pruned;
  } cases[] = {{119, false}, {120, true}, {121, false}, {180, true}, {1, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << k.frame);
    Creature* marked = Spawn("marked", Class("idle", "sleeper"));
    Creature* unmarked = Spawn("unmarked", Class("idle", "sleeper"));
    Creature* scriptless = Spawn("scriptless", nullptr);
    ASSERT_NE(marked->GetScriptObject(), nullptr);
    ASSERT_EQ(marked->GetScriptObject()->GetExec(), nullptr);
    for (Creature* c : {marked, scriptless}) c->SetFlagWordBits(uint64_t{Creature::kScriptMark} << 32);
    frame_ = k.frame - 1;
    Frame(0.1f);
    EXPECT_EQ(vrk::GetProcessList().Contains(marked), !k.pruned);
    EXPECT_EQ((marked->GetStateWord() & Creature::kProcessHookDisabled) != 0, k.pruned);
    EXPECT_TRUE(vrk::GetProcessList().Contains(unmarked));
    EXPECT_TRUE(vrk::GetProcessList().Contains(scriptless));
    vrk::DestroyAllCreatures();
  }
}

}  // namespace
