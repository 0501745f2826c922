// The sound group helper: made by name from the behaviour registry, it sets
// the volume factor of each listed sound group as it starts, skipping
// entries without a name and leaving groups of volume 1.0 untouched (not
// even made), and swallows only the process message.
#include <gtest/gtest.h>

#include <string>

#include "BehaviorRecorder.h"
#include "platform/StreamManager.h"
#include "vrkSound/SoundEmitter.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/SoundNode.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/cells/SoundGroupHelper.h"

namespace {

using vrk::Symbol;

class SoundGroupHelperTest : public behavior_test::CreatureTest {
 protected:
  void SetUp() override {
    CreatureTest::SetUp();
    console::test::RunOnEe([this] {
      ownStreams_ = GetStreamManager() == nullptr;
      if (ownStreams_) CreateStreamManager();
      vrk::CreateSoundManager();
      vrk::BehaviorRegistry::Create();
      vrk::RegisterEngineBehaviors();
    });
  }
  void TearDown() override {
    console::test::RunOnEe([this] {
      vrk::BehaviorRegistry::Destroy();
      vrk::DestroySoundManager();
      if (ownStreams_) DestroyStreamManager();
    });
    CreatureTest::TearDown();
  }

  static vrk::Behavior* Start(vrk::Creature* creature, const vrk::SoundGroupHelperParams* params) {
    return vrk::CreateBehaviorByName(creature, Symbol("soundgrouphelper"), params, nullptr, nullptr, nullptr);
  }

  bool ownStreams_ = false;
};

TEST_F(SoundGroupHelperTest, SetsTheVolumeOfEachListedGroupThatIsNotAtFull) {
  console::test::RunOnEe([] {
    vrk::Creature* creature = behavior_test::Spawn(nullptr);
    // Class data lives in EE memory, names too.
    char windName[] = "ambient/wind", radioName[] = "radio", voName[] = "vo";
    const vrk::SoundGroupVolume entries[] = {{windName, 0.5f}, {nullptr, 0.25f}, {radioName, 1.0f}, {voName, 0.0f}};
    vrk::SoundGroupHelperParams params;
    params.count = 4;
    params.entries = entries;
    vrk::Behavior* helper = Start(creature, &params);
    ASSERT_NE(dynamic_cast<vrk::SoundGroupHelper*>(helper), nullptr);
    EXPECT_EQ(static_cast<vrk::SoundGroupHelper*>(helper)->GetParams(), &params);

    vrk::SoundManager* manager = vrk::GetSoundManager();
    vrk::SoundEmitter* mix = vrk::GetSoundEmitter();
    vrk::SoundGroup* wind = manager->FindGroup(Symbol("ambient/wind"));
    ASSERT_NE(wind, nullptr) << "a group the tree lacked is made";
    EXPECT_EQ(mix->GetVectorParam(wind, vrk::SoundGroupHelper::kVolumeParam), 0.5f);
    EXPECT_TRUE(mix->IsVectorParamSet(wind, vrk::SoundGroupHelper::kVolumeParam));
    vrk::SoundGroup* voice = manager->FindGroup(Symbol("vo"));
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(mix->GetVectorParam(voice, vrk::SoundGroupHelper::kVolumeParam), 0.0f);
    EXPECT_EQ(manager->FindGroup(Symbol("radio")), nullptr) << "volume 1.0: not made, not touched";

    EXPECT_TRUE(helper->HandleMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0)));
    EXPECT_FALSE(helper->HandleMessage(vrk::CreatureMessage(vrk::kMsgProcess + 1, 0)));
    delete creature;
  });
}

TEST_F(SoundGroupHelperTest, EmptyOrMissingBlocksSetNothing) {
  console::test::RunOnEe([] {
    vrk::Creature* creature = behavior_test::Spawn(nullptr);
    char quiet[] = "quiet";
    const vrk::SoundGroupVolume entries[] = {{quiet, 0.5f}};
    vrk::SoundGroupHelperParams none;
    none.count = 0;
    none.entries = entries;
    vrk::SoundGroupHelperParams negative;
    negative.count = -3;
    negative.entries = entries;
    vrk::SoundGroupHelperParams noEntries;
    noEntries.count = 1;
    // Level data whose table runs outside memory is reported, not read.
    vrk::SoundGroupHelperParams outside;
    outside.count = 1 << 20;
    outside.entries = console::Ptr32<const vrk::SoundGroupVolume>::FromRaw(0xFFFFFF00u);
    testing::internal::CaptureStderr();
    for (const vrk::SoundGroupHelperParams* params : {&none, &negative, &noEntries, &outside,
                                                      static_cast<vrk::SoundGroupHelperParams*>(nullptr)}) {
      ASSERT_NE(Start(creature, params), nullptr);
      EXPECT_EQ(vrk::GetSoundManager()->FindGroup(Symbol("quiet")), nullptr);
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("soundgrouphelper: 1048576 group volumes at 0xffffff00 lie outside memory"), std::string::npos)
        << errors;
    delete creature;
  });
}

}  // namespace
