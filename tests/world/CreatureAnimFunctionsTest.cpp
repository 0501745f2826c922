// The engine's animation functions on a creature whose class carries their
// arguments: states played on other layers, attachment entries removed
// (with the slot table once it is empty), and arguments that lie outside
// every class of the creature ignored.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "anim/AnimClass.h"
#include "anim/AnimLayerPlayer.h"
#include "anim/AnimManager.h"
#include "CellGroupStream.h"
#include "ClassFixtures.h"
#include "CreatureWorld.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "TestSounds.h"
#include "tools/AnimClassWriter.h"
#include "tools/AnimReelWriter.h"
#include "tools/RenderModelWriter.h"
#include "tools/TerrainModelWriter.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureAnimFunctions.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureEffects.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundInstance.h"
#include "vrkSound/SoundListener.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/EngineBehaviors.h"
#include "world/models/ModelManager.h"

namespace {

using console::test::RunOnEe;
using vrk::Symbol;

// The class's typed values: two argument records of PlayStateOnLayer
// (query, name, state, layer), then an attachment id.
constexpr int kPlayRecord = 0;
constexpr int kBadIndexRecord = 4;
constexpr int kIdValue = 8;  // followed by the sound: StartAttachedSound's record
constexpr int kSoundValue = 9;
constexpr int32_t kId = 7;

using testsupport::CountedSound;
testsupport::SoundCounts& g_counts = testsupport::CountedSounds();

vrk::Sound* g_bell = nullptr;
vrk::RefObject* FindBell(const Symbol& name) { return name == Symbol("bell") ? g_bell : nullptr; }

tools::AnimClassImage FunctionClass() {
  tools::AnimClassImage c = tools::LoopingReelClass("wave", "arm_wave", 2.0f);
  c.strings = std::string("nobody's\0", 9);
  const int32_t name = tools::TaggedRef(0);
  c.values = {{2, 0}, {3, name}, {2, 0}, {2, 2},   // state 0 on layer 2
              {2, 0}, {3, name}, {2, 9}, {2, 3},   // state 9: the class has none
              {2, kId}, {9, 0}};
  c.values[kSoundValue].name = "bell";
  return c;
}

class CreatureAnimFunctionsTest : public testing::Test {
 protected:
  // The model "arm", the reel "arm_wave" and the class "wave" with the
  // functions' values; a creature of the class "waver" using them.
  vrk::Creature* Load() {
    worldtest::EnterCreatureWorld(&frame_);
    CreateStreamManager();
    vrk::ModelManager::Create();
    vrk::CreateAnimManager(nullptr);
    worldtest::CreateClassTypes();
    vrk::RegisterEngineBehaviors();
    vrk::CreateSoundManager();
    vrk::AttachmentList::Create();
    bell_ = vrk::RefPtr<vrk::Sound>(new CountedSound("bell"));
    g_bell = bell_.Get();
    vrk::SetAnimSoundFinder(&FindBell);

    tools::CellGroupModel cooked;
    cooked.hasMesh = true;
    cooked.mesh = tools::WriteRenderModel(tools::TwoBoneStripModel(2.0f, 0.4f));
    cooked.bones = {tools::SkeletonBone("arm_root", 0, -1, {0, 0, 0}),
                    tools::SkeletonBone("arm_tip", 1, 0, {0, 2.0f, 0})};
    worldtest::Stream model(tools::WriteModelStream(cooked));
    loader_.held.emplace_back(vrk::ModelManager::Get()->Read(model.input, Symbol("arm")));

    tools::AnimReelImage reel;
    reel.frames = 2;
    reel.channels = {{1, 0, 2, tools::kReelUnc, tools::EncodeUncompressed({0.0f, 0.0f})}};
    std::vector<std::string> reelLocals;
    worldtest::Body reelBody(tools::WriteAnimReelBody(reel, 4, "", reelLocals), reelLocals);
    loader_.held.emplace_back(vrk::AnimManager::Get()->GetReelResource()->Read(reelBody.input, Symbol("arm_wave")));

    std::vector<std::string> classLocals;
    tools::ResourceWriter w;
    tools::AppendAnimClass(w, FunctionClass(), classLocals);
    worldtest::Body classBody(w.Data(), classLocals);
    loader_.held.emplace_back(vrk::AnimManager::Get()->GetClassResource()->Read(classBody.input, Symbol("wave")));

    tools::ClassTemplate t;
    t.modelSets = {{{"arm", 0.0f, 0}}};
    t.animClassNames = {"wave"};
    t.behaviorType = "dumbanimated";
    if (loader_.Class("waver", t) == nullptr) return nullptr;
    return vrk::CreateCreature("waver", vrk::Vector3(), vrk::Vector3(), vrk::Vector3::kOne, nullptr,
                               vrk::String("caller"), nullptr, nullptr);
  }
  void Unload() {
    worldtest::LeaveCreatureWorld();
    vrk::AttachmentList::Destroy();
    vrk::SetAnimSoundFinder(nullptr);
    g_bell = nullptr;
    bell_ = vrk::RefPtr<vrk::Sound>();
    vrk::DestroySoundManager();
    loader_.held.clear();
    worldtest::DestroyClassTypes();
    vrk::DestroyAnimManager();
    vrk::ModelManager::Destroy();
    DestroyStreamManager();
  }

  worldtest::ClassLoader loader_;
  vrk::RefPtr<vrk::Sound> bell_;
  uint32_t frame_ = 0;
};

// A tracker that counts its deletions.
class Tracker : public vrk::RefObject {
 public:
  explicit Tracker(int* deaths) : deaths_(deaths) {}
  ~Tracker() override { ++*deaths_; }

 private:
  int* deaths_;
};

TEST_F(CreatureAnimFunctionsTest, ActionsAndEventsTakeTheirArgumentsFromTheCreaturesClass) {
  RunOnEe([this] {
    vrk::Creature* creature = Load();
    ASSERT_NE(creature, nullptr);
    vrk::AnimationInst* skeleton = creature->GetSkeletonInstance();
    ASSERT_NE(skeleton, nullptr);
    vrk::AnimLayerPlayer* player = skeleton->GetLayerPlayer(0);
    ASSERT_NE(player, nullptr);
    const vrk::AnimTypedValue* values = player->GetClassData()->values.Data();

    // No creature answers the linked query: the class's own state plays.
    vrk::PlayStateOnLayer(&values[kPlayRecord], player, creature);
    EXPECT_EQ(skeleton->GetLayerAnimationName(2), Symbol("wave"));
    vrk::PlayStateOnLayer(&values[kBadIndexRecord], player, creature);
    EXPECT_EQ(skeleton->GetLayerPlayer(3), nullptr) << "a state the class lacks plays nothing";

    // Entry 7 holds a sound and an effect; each removal ends its own, and
    // the table leaves the creature with the last one.
    int deaths = 0;
    vrk::AnimEventSlotTable* slots = vrk::GetAnimEventSlots(*creature, true);
    ASSERT_NE(slots, nullptr);
    slots->SetSound(kId, new Tracker(&deaths));
    slots->SetEffect(kId, new Tracker(&deaths));

    vrk::AnimTypedValue stray;  // outside every class of the creature
    stray.type = 2;
    stray.raw = kId;
    vrk::StopAttachedSound(&stray, creature, 0.0f, 0.1f);
    vrk::RemoveAttached(&stray, creature, 0.0f, 0.1f);
    EXPECT_EQ(deaths, 0) << "an argument outside the classes names nothing";

    vrk::StopAttachedSound(&values[kIdValue], creature, 0.0f, 0.1f);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(vrk::GetAnimEventSlots(*creature, false), slots) << "the effect entry is still taken";
    vrk::RemoveAttachment(&values[kIdValue], player, creature);  // the sound entry: gone already
    EXPECT_EQ(deaths, 1);
    vrk::RemoveAttachment2(&values[kIdValue], player, creature);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(vrk::GetAnimEventSlots(*creature, false), nullptr) << "an empty table leaves the creature";
    vrk::RemoveAttached(&values[kIdValue], creature, 0.0f, 0.1f);  // no table: nothing

    // Without a creature, or with values the functions cannot use, nothing
    // happens.
    vrk::SendNamedMessage(&values[kIdValue], creature, 0.0f, 0.1f);  // not a text
    vrk::PlaySoundEvent(&values[kIdValue], creature, 0.0f, 0.1f);    // not a sound
    vrk::SpawnAtCreature(&values[kIdValue], creature, 0.0f, 0.1f);   // not an effect
    vrk::StartAttachedSound(&values[kIdValue], nullptr, 0.0f, 0.1f);
    vrk::PlayStateOnLayer(&values[kPlayRecord], player, nullptr);
    EXPECT_EQ(vrk::GetAnimEventSlots(*creature, false), nullptr);
    Unload();
  });
}

TEST_F(CreatureAnimFunctionsTest, SoundsPlayNearbyAndStayAttachedByEntry) {
  RunOnEe([this] {
    g_counts = testsupport::SoundCounts();
    vrk::Creature* creature = Load();
    ASSERT_NE(creature, nullptr);
    const vrk::AnimTypedValue* values =
        creature->GetSkeletonInstance()->GetLayerPlayer(0)->GetClassData()->values.Data();
    ASSERT_EQ(values[kSoundValue].asset.Get(), g_bell);

    // The one listener is 3 from the creature.
    {
      vrk::SoundListener listener;
      vrk::Matrix at;
      vrk::Matrix::SetTranslation(at, vrk::Vector3(3, 0, 0));
      listener.SetTransform(at);
      vrk::PlaySoundNearby(&values[kSoundValue], creature, 0.0f, 0.1f);
      EXPECT_EQ(g_counts.made, 1) << "no distance set: every place is near";
      vrk::SetNearbySoundDistance(3.0f);
      vrk::PlaySoundNearby(&values[kSoundValue], creature, 0.0f, 0.1f);
      EXPECT_EQ(g_counts.made, 1) << "strictly nearer only";
      vrk::SetNearbySoundDistance(3.5f);
      vrk::PlaySoundNearby(&values[kSoundValue], creature, 0.0f, 0.1f);
      EXPECT_EQ(g_counts.made, 2);
      vrk::SoundListener second;
      vrk::PlaySoundNearby(&values[kSoundValue], creature, 0.0f, 0.1f);
      EXPECT_EQ(g_counts.made, 2) << "two listeners: nobody in particular hears it";
      vrk::SetNearbySoundDistance(FLT_MAX);
    }

    // An attached sound is started once per entry and kept while it is the
    // same sound; stopping it removes the entry and the table.
    const int before = g_counts.made;
    vrk::StartAttachedSound(&values[kIdValue], creature, 0.0f, 0.1f);
    EXPECT_EQ(g_counts.made, before + 1);
    vrk::StartAttachedSound(&values[kIdValue], creature, 0.1f, 0.2f);
    EXPECT_EQ(g_counts.made, before + 1) << "the entry already plays that sound";
    vrk::AnimEventSlotTable* slots = vrk::GetAnimEventSlots(*creature, false);
    ASSERT_NE(slots, nullptr);
    ASSERT_NE(slots->GetSoundEntry(kId), nullptr);
    const int playing = g_counts.playing;
    vrk::StopAttachedSound(&values[kIdValue], creature, 0.2f, 0.3f);
    EXPECT_EQ(g_counts.playing, playing - 1) << "the attached sound ends";
    EXPECT_EQ(vrk::GetAnimEventSlots(*creature, false), nullptr);
    Unload();
  });
}

}  // namespace
